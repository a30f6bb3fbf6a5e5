/*
 * Loads the two switches from the settings and builds one colour per table row, then publishes the
 * object through a file-local pointer. Destruction runs the other way: switches, colours, pointer.
 * Both ends go through a SettingsHandle of their own, so they use the live store if there is one
 * at that moment.
 */
#include "support/PersistentOptions.h"

#include "support/SettingsHandle.h"

#include <QObject>

namespace {

PersistentOptions* liveOptions = nullptr;

struct ColourDefault {
    // Used twice: as it stands for the colour's name, and as the source text for tr().
    const char* keyName;
    QRgb rgb;
};

// The order is the list order other parts index by, and the order of the Colors page.
constexpr ColourDefault kColourDefaults[PersistentOptions::ColourCount] = {
    {QT_TRANSLATE_NOOP("QObject", "Keep Mask"), qRgb(0, 255, 0)},
    {QT_TRANSLATE_NOOP("QObject", "Delete Mask"), qRgb(255, 0, 0)},
    {QT_TRANSLATE_NOOP("QObject", "Blend Mask"), qRgb(0, 0, 255)},
    {QT_TRANSLATE_NOOP("QObject", "Patch Protection"), qRgb(255, 255, 255)},
    {QT_TRANSLATE_NOOP("QObject", "Patch or Forced Edge"), qRgb(128, 128, 0)},
    {QT_TRANSLATE_NOOP("QObject", "Active Patch or Forced Edge"), qRgb(255, 255, 0)},
    {QT_TRANSLATE_NOOP("QObject", "Color Workspace Highlight"), qRgb(255, 255, 0)},
};

} // namespace

PersistentOptions::PersistentOptions()
    : persistOptionsKey_(QStringLiteral("Preferences/") + "PersistOptions"),
      useTabletPressureKey_(QStringLiteral("Preferences/") + "UseTabletPressure")
{
    const SettingsHandle settings;
    persistOptions = settings->value(persistOptionsKey_, false).toBool();
    useTabletPressure = settings->value(useTabletPressureKey_, true).toBool();
    for (const ColourDefault& entry : kColourDefaults)
        colours.push_back(std::make_unique<KwColor>(entry.keyName, QObject::tr(entry.keyName), 1,
                                                    QColor::fromRgb(entry.rgb)));
    liveOptions = this;
}

PersistentOptions::~PersistentOptions()
{
    const SettingsHandle settings;
    settings->setValue(persistOptionsKey_, persistOptions);
    settings->setValue(useTabletPressureKey_, useTabletPressure);
    // Reset by hand because a vector does not promise the order in which it destroys its elements.
    // instance() still answers meanwhile.
    for (auto& colour : colours)
        colour.reset();
    // If a later instance has published itself, it stays published.
    if (liveOptions == this)
        liveOptions = nullptr;
}

PersistentOptions* PersistentOptions::instance()
{
    return liveOptions;
}

QColor PersistentOptions::defaultColour(ColourIndex index)
{
    // ColourCount (7) itself is refused too and gives an invalid QColor; PatchOrForcedEdge (4)
    // gives (128, 128, 0).
    if (index < 0 || index >= ColourCount)
        return {};
    return QColor::fromRgb(kColourDefaults[index].rgb);
}
