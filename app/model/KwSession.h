#pragma once

/// What the next engine session does with the user's edge-finding values, and the
/// process-wide choice for the next SvCmdBeginSession (which copies it when built).
class KwSession {
public:
    enum SettingsPreservation : int {
        KeepSettings = 0,  ///< a restored project: the current values stay
        ResetSettings = 1, ///< a new image, a new resolution, a plain reopening
    };

    static SettingsPreservation nextPreservation();
    static void setNextPreservation(SettingsPreservation preservation);
};
