#pragma once

/// The tool values commands read when they are built, kept process-wide until the tools
/// that own them exist: the brush tools' "Strength" (0 while there is no panel) and the
/// Clean tool's "Strength" (3 until set). GUI thread.
namespace toolvalues {

float brushStrength();
void setBrushStrength(float strength);

int cleanStrength();
void setCleanStrength(int strength);

} // namespace toolvalues
