/*
 * Keeps one named colour as current, default and committed value and ties it to its swatches, the
 * colour dialog and the settings. A dialog choice, a revert or a restore goes through
 * setCurrentAndAnnounce, which sets the current colour, redraws the swatches and then emits
 * colorChanged. After construction only commitChangeSlot moves the revert point. The colour itself
 * is written to the settings in the destructor, while the dialog's custom colours sit under keys
 * common to every KwColor and are written as soon as a choice is made.
 */
#include "support/KwColor.h"

#include "support/Prompter.h"
#include "support/StatusMessageSink.h"
#include "support/SettingsHandle.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace {

constexpr auto kNumCustomColorsKey = "Colors/NumCustomColors";

QString customColorKey(int index)
{
    return QStringLiteral("Colors/CustomColor%1").arg(index);
}

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// The dialog's custom colours come from the settings once per dialog implementation (the
// real one lives for the run); at most 16 entries are read whatever the stored count says.
void loadCustomColorsOnce(Prompter& prompter, const QSettings& settings)
{
    if (prompter.customColorsLoaded())
        return;
    prompter.markCustomColorsLoaded();
    // A damaged count cannot run past the dialog's slots: 40 is cut to 16 and -3 becomes 0.
    const int count = qBound(0, settings.value(kNumCustomColorsKey, 0).toInt(), Prompter::kCustomColorCount);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const uint argb = settings.value(customColorKey(i)).toUInt(&ok);
        // An entry that is missing or not a number becomes 0, a fully transparent black, so later
        // entries keep their slots.
        prompter.setCustomColor(i, QColor::fromRgba(ok ? argb : 0u));
    }
}

void storeCustomColors(const Prompter& prompter, SettingsHandle& settings)
{
    settings->setValue(kNumCustomColorsKey, Prompter::kCustomColorCount);
    for (int i = 0; i < Prompter::kCustomColorCount; ++i)
        settings->setValue(customColorKey(i), uint(prompter.customColor(i).rgba()));
    settings.save();   // custom colours are kept when they change, not at exit
}

} // namespace

KwColor::KwColor(const QString& keyName, const QString& description, int persist, const QColor& defaultColor)
    : default_(defaultColor), keyName_(keyName), description_(description), persist_(persist)
{
    current_ = default_;
    if (persist_ == 1) {
        const QColor stored = SettingsHandle()->value(settingsKey(), default_).value<QColor>();
        if (stored.isValid())
            current_ = stored;
    }
    committed_ = current_;
}

// committed_ can copy current_ because members are initialised in declaration order and current_
// is declared first. The settings are not read here, even with persist 1.
KwColor::KwColor(const QVariantMap& map)
    : current_(map.value("qColor_").value<QColor>()),
      default_(map.value("default_").value<QColor>()),
      committed_(current_),
      keyName_(map.value("keyname_").toString()),
      description_(map.value("desc_").toString()),
      persist_(map.value("persist_").toInt())
{
}

KwColor::~KwColor()
{
    if (persist_ == 1)
        SettingsHandle()->setValue(settingsKey(), current_);
    // The QPointer is null if a parent has already deleted the button, and deleting null does
    // nothing. The action needs no delete, being a child object.
    delete toolButton_;
}

QVariantMap KwColor::toVariant() const
{
    QVariantMap map;
    map.insert("qColor_", current_);
    map.insert("default_", default_);
    map.insert("keyname_", keyName_);
    map.insert("desc_", description_);
    map.insert("persist_", persist_);
    return map;
}

QString KwColor::settingsKey() const
{
    return "Colors/" + keyName_;
}

QString KwColor::changeText() const
{
    return tr("Change ") + description_ + tr(" color");
}

QAction* KwColor::action()
{
    if (!action_) {
        action_ = new QAction(swatch(current_), changeText(), this);
        connect(action_, &QAction::triggered, this, &KwColor::changeColorSlot);
    }
    return action_;
}

QToolButton* KwColor::toolButton()
{
    if (!toolButton_) {
        toolButton_ = new QToolButton;
        toolButton_->setFocusPolicy(Qt::NoFocus);
        toolButton_->setDefaultAction(action());
        toolButton_->setToolTip(changeText());
    }
    return toolButton_;
}

// Both accessors create what is missing, so even a restore or revert before anything was shown
// makes the action and the button.
void KwColor::updateSwatches()
{
    const QIcon icon = swatch(current_);
    action()->setIcon(icon);
    toolButton()->setIcon(icon);
    toolButton_->update();
}

void KwColor::setCurrentAndAnnounce(const QColor& colour)
{
    current_ = colour;
    updateSwatches();
    emit colorChanged(current_);
}

void KwColor::restoreDefaultSlot()
{
    setCurrentAndAnnounce(default_);
}

void KwColor::revertChangeSlot()
{
    setCurrentAndAnnounce(committed_);
}

void KwColor::commitChangeSlot()
{
    committed_ = current_;
}

void KwColor::changeColorSlot()
{
    Prompter& prompter = Prompter::current();
    // Must come before the dialog and the store: storeCustomColors writes every slot back, so
    // slots not yet loaded would overwrite the saved colours.
    loadCustomColorsOnce(prompter, *SettingsHandle());
    StatusMessageSink& status = StatusMessageSink::instance();
    status.showMessage(tr("Select ") + description_ + tr(" color"));
    const QColor chosen = prompter.color(current_, Prompter::dialogParent(), QString());
    // An invalid colour leaves the current colour and the saved custom colours as they were; the
    // status message is cleared either way.
    if (chosen.isValid()) {
        SettingsHandle settings;
        storeCustomColors(prompter, settings);
        setCurrentAndAnnounce(chosen);
    }
    status.clearMessage();
}
