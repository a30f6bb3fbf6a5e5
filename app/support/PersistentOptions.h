#pragma once

#include "support/KwColor.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <vector>

/// The preferences: the process-wide switches and the seven workspace colours. One
/// instance, made by the application object after the GUI application exists and deleted
/// at shutdown; its constructor publishes it through `instance()`. The switches are read at
/// construction and written only by the destructor; users read and write the members
/// directly. GUI thread only.
class PersistentOptions {
public:
    /// Indices of `colours`.
    enum ColourIndex {
        KeepMask = 0,
        DeleteMask = 1,
        BlendMask = 2,
        PatchProtection = 3,
        PatchOrForcedEdge = 4,
        ActivePatchOrForcedEdge = 5,
        ColorWorkspaceHighlight = 6,
        ColourCount = 7
    };

    PersistentOptions();
    /// Writes the switches, then deletes the colours in list order (each writes itself).
    ~PersistentOptions();

    PersistentOptions(const PersistentOptions&) = delete;
    PersistentOptions& operator=(const PersistentOptions&) = delete;

    /// The live instance, or null before it is made and after it is gone.
    static PersistentOptions* instance();

    KwColor& colour(ColourIndex index) { return *colours[index]; }
    /// The colour a workspace colour has before the user changes it.
    static QColor defaultColour(ColourIndex index);

    /// "Restore from Last Session" (true) or "Use Defaults" (false).
    bool persistOptions = false;
    /// Pen pressure controls the brush size.
    bool useTabletPressure = true;
    /// The workspace colours in `ColourIndex` order, owned.
    std::vector<std::unique_ptr<KwColor>> colours;

private:
    QString persistOptionsKey_;
    QString useTabletPressureKey_;
};
