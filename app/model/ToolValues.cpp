/*
 * Keeps two independent strengths in file-local variables; each setter stores its argument
 * unclamped and notifies nobody.
 */
#include "model/ToolValues.h"

namespace toolvalues {

namespace {
float theBrushStrength = 0.0f; // GUI thread only
// Plain int with no lock or atomic, so the same thread rule applies.
int theCleanStrength = 3;
} // namespace

float brushStrength()
{
    return theBrushStrength;
}

void setBrushStrength(float strength)
{
    theBrushStrength = strength;
}

int cleanStrength()
{
    return theCleanStrength;
}

void setCleanStrength(int strength)
{
    theCleanStrength = strength;
}

} // namespace toolvalues
