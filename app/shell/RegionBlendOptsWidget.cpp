/*
 * Builds the two complex blending groups and the preview button, and keeps them in step with the
 * settings that targetSettings() returns. A click on a group writes the flags first, and
 * syncComplexGroups then sets both groups from them; a slider move is stored at once as a
 * fraction. loadFrom goes the other way, from settings to controls, and calls buildLayout first
 * because the control pointers are null until createControls has run. Standard blending is
 * switched from outside through the enableStandardBlending signal.
 */
#include "shell/RegionBlendOptsWidget.h"

#include "model/KwModel.h"
#include "model/BlendingStuff.h"
#include "support/HelpLinks.h"
#include "shell/ImageBlendingWindow.h"
#include "support/Prompter.h"
#include "support/SettingsHandle.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

QString regionBlendHelpLink()
{
    return learnMoreLink(QStringLiteral("4-Tessaro_Tools/Working_with_Regions.htm"));
}

} // namespace

// The texts are kept because they are used more than once: in labels, in help and, for the hair
// title, in a settings key.
RegionBlendOptsWidget::RegionBlendOptsWidget()
    : BlendOptsWidget(false), featherText_(tr("Feather")), keepText_(tr("Keep Mask Color Palette Size")),
      deleteText_(tr("Delete Mask Color Palette Size")), smoothnessText_(tr("Edge Smoothness")),
      hairTitle_(tr("Complex Hair Blending")), edgeTitle_(tr("Complex Edge Blending"))
{
}

RegionBlendOptsWidget::~RegionBlendOptsWidget() = default;

int RegionBlendOptsWidget::positionOf(float fraction)
{
    // A fraction from a damaged project may lie anywhere: the position stays on the slider.
    const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    // Adding 0.5 before the cut rounds to the nearest position: 0.5 gives 49.5 + 0.5 = 50, and 1.0
    // gives 99.5, cut to 99. A finite 7.0 also ends at 99, but NaN and both infinities give 0.
    return int(f * 99.0f + 0.5f);
}

QGroupBox* RegionBlendOptsWidget::makeGroup(const QString& title, const QString& help,
    void (RegionBlendOptsWidget::*clicked)(bool))
{
    auto* group = new QGroupBox(title);
    group->setCheckable(true);
    group->setToolTip(tr("Check to use %1").arg(title));
    group->setWhatsThis(help + regionBlendHelpLink());
    // clicked comes from the user only, not from setChecked, so syncComplexGroups can set the
    // groups without running these slots again.
    connect(group, &QGroupBox::clicked, this, clicked);
    return group;
}

QSlider* RegionBlendOptsWidget::makeSlider(const QString& toolTip, void (RegionBlendOptsWidget::*changed)(int))
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setMinimum(0);
    slider->setMaximum(99);
    slider->setSingleStep(1);
    slider->setToolTip(toolTip);
    // Unlike clicked on a group, valueChanged also fires when code calls setValue, so loading a
    // slider runs its slot and writes to the settings.
    connect(slider, &QSlider::valueChanged, this, changed);
    return slider;
}

namespace {

// The row has no parent yet; the group layout it is added to takes it over, along with its
// widgets.
QHBoxLayout* sliderRow(const QString& left, QSlider* slider, const QString& right)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(left));
    row->addWidget(slider);
    row->addWidget(new QLabel(right));
    return row;
}

} // namespace

// Only builds and connects, reading no settings. Qt ticks a checkable group by default, so both
// groups stand ticked until syncComplexGroups sets them, and the slider labels carry no number
// until showPosition runs.
void RegionBlendOptsWidget::createControls(QBoxLayout* layout)
{
    edgeGroup_ = makeGroup(edgeTitle_,
        tr("<p><b>%1</b></p><p>Should be used when there are many contrasting colors at an edge.</p><p>Normal "
           "<b>%2</b> performs badly when color changes are at right angles to the edge (absurd example = zebra "
           "stripes, a more normal one is for a head shot where the edge transitions from the collar to "
           "skin).</p><p>Increasing <b>%3</b> irons out large contrasts but loses edge detail (sharpness).</p>")
            .arg(edgeTitle_, ImageBlendingWindow::edgeBlendingTitle(), smoothnessText_),
        &RegionBlendOptsWidget::membraneClickedSlot);
    auto* edgeLayout = new QVBoxLayout(edgeGroup_);
    smoothnessLabel_ = new QLabel(smoothnessText_);
    smoothness_ = makeSlider(tr("Adjust the smoothness for %1").arg(edgeTitle_), &RegionBlendOptsWidget::membrane1ChangedSlot);
    edgeLayout->addWidget(smoothnessLabel_);
    edgeLayout->addLayout(sliderRow(tr("Sharp  "), smoothness_, tr("  Smooth")));
    layout->addWidget(edgeGroup_);

    hairGroup_ = makeGroup(hairTitle_,
        tr("<p><b>%1</b></p><p>To be used in areas normal blending doesn't work such as when hair is both lighter "
           "and darker than a background.</p><p>It works best over clean backgrounds and takes longer than the "
           "other types of blending. A larger <b>%2</b> recolors the hair more accurately; keep the <b>%3</b> "
           "small.</p><p>Test it on a small area first.</p>")
            .arg(hairTitle_, keepText_, deleteText_),
        &RegionBlendOptsWidget::choicesClickedSlot);
    auto* hairLayout = new QVBoxLayout(hairGroup_);
    keepLabel_ = new QLabel(keepText_);
    deleteLabel_ = new QLabel(deleteText_);
    keepPalette_ = makeSlider(tr("Set the number of colours in keep palette of %1").arg(hairTitle_),
        &RegionBlendOptsWidget::choices1ChangedSlot);
    deletePalette_ = makeSlider(tr("Set the number of colours in delete palette of %1").arg(hairTitle_),
        &RegionBlendOptsWidget::choices2ChangedSlot);
    const QString small = tr("Small") + QStringLiteral("  ");
    const QString large = QStringLiteral("  ") + tr("Large");
    hairLayout->addWidget(keepLabel_);
    hairLayout->addLayout(sliderRow(small, keepPalette_, large));
    hairLayout->addWidget(deleteLabel_);
    hairLayout->addLayout(sliderRow(small, deletePalette_, large));
    layout->addWidget(hairGroup_);

    QAction* previewAction = KwModel::instance()->action(KwModel::PreviewPatchAction);
    preview_ = new QToolButton;
    preview_->setIcon(previewAction->icon());
    preview_->setToolTip(previewAction->toolTip());
    preview_->setWhatsThis(previewAction->whatsThis());
    preview_->setText(tr("Preview"));
    preview_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button only triggers the shared action. The action is also the connection's context
    // object, so the connection ends with it and the lambda cannot reach a deleted action.
    connect(preview_, &QToolButton::clicked, previewAction, [previewAction] { previewAction->trigger(); });
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(preview_);
    layout->addLayout(previewRow);
    layout->setAlignment(previewRow, Qt::AlignRight);
}

void RegionBlendOptsWidget::syncComplexGroups(const BlendingStuff& stuff)
{
    edgeGroup_->setChecked(stuff.isMembrane_);
    hairGroup_->setChecked(stuff.isChoices_);
    // Sent on every call, even when nothing changed, so a load also brings the listener up to
    // date. With one flag set it sends false; with both clear, true.
    emit enableStandardBlending(!stuff.isMembrane_ && !stuff.isChoices_);
}

void RegionBlendOptsWidget::featherChangedSlot(int value)
{
    // With no target the change is dropped. The value is stored as the integer it is, not as a
    // fraction like those of the sliders here.
    if (BlendingStuff* target = targetSettings())
        target->feather_ = value;
}

void RegionBlendOptsWidget::uniformBgClickedSlot(bool on)
{
    if (BlendingStuff* target = targetSettings())
        target->isUniformBg_ = on;
}

void RegionBlendOptsWidget::choicesClickedSlot(bool on)
{
    BlendingStuff* target = targetSettings();
    if (!target)
        return;
    target->isChoices_ = on;
    // Turning this method on clears the other, while turning it off leaves the other flag alone,
    // so both may be off. The flags are written before the warning opens, and the groups follow
    // once it has been answered.
    if (on) {
        target->isMembrane_ = false;
        showSpeedWarning(hairTitle_);
    }
    syncComplexGroups(*target);
}

void RegionBlendOptsWidget::membraneClickedSlot(bool on)
{
    BlendingStuff* target = targetSettings();
    if (!target)
        return;
    target->isMembrane_ = on;
    if (on)
        target->isChoices_ = false;
    syncComplexGroups(*target);
    // These two follow the edge method both on and off. They are written after syncComplexGroups
    // has sent its signal, so what is set here stands last.
    target->fgChecked_ = on;
    target->bgChecked_ = on;
}

void RegionBlendOptsWidget::showPosition(QLabel* label, const QString& name, int position)
{
    // Positions 0..99 are shown to the user as 1..100; the stored fraction still comes from the
    // position, not from the number shown.
    label->setText(QStringLiteral("%1:    %2").arg(name).arg(position + 1));
}

void RegionBlendOptsWidget::choices1ChangedSlot(int position)
{
    // The label follows the slider even when there is no target to write to. Position 33 is stored
    // as about 0.3333, and position 99 as about 1.
    showPosition(keepLabel_, keepText_, position);
    if (BlendingStuff* target = targetSettings())
        target->choices1F_ = float(position) * kStep;
}

void RegionBlendOptsWidget::choices2ChangedSlot(int position)
{
    showPosition(deleteLabel_, deleteText_, position);
    if (BlendingStuff* target = targetSettings())
        target->choices2F_ = float(position) * kStep;
}

void RegionBlendOptsWidget::membrane1ChangedSlot(int position)
{
    showPosition(smoothnessLabel_, smoothnessText_, position);
    if (BlendingStuff* target = targetSettings())
        target->membrane1F_ = float(position) * kStep;
}

void RegionBlendOptsWidget::showSpeedWarning(const QString& title)
{
    // The translated title, blanks kept, names the key.
    const QString key = QStringLiteral("BlendingOptions/") + title + QStringLiteral("SpeedWarning");
    const SettingsHandle settings;
    // A key not yet stored counts as true, so the first use warns. As the key holds the translated
    // title, an answer given in one language does not carry over to another where the title
    // differs.
    if (!settings->value(key, true).toBool())
        return;
    Prompter::Message box;
    box.icon = QMessageBox::Information;
    box.parent = Prompter::dialogParent();
    box.title = title;
    box.text = tr("<p>%1 is much slower than the other types of blending.</p><p>We suggest working with the other "
                  "types first and only use %1 locally where the quality of the mask is poor.</p>")
                   .arg(title);
    box.buttons = QMessageBox::Ok;
    box.checkBoxText = tr("Don't tell me again.");
    const Prompter::Answer answer = Prompter::current().message(box);
    // The stored value means "warn", the opposite of the tick: ticking stores false, and the next
    // call returns early.
    settings->setValue(key, !answer.checkBoxChecked);
}

void RegionBlendOptsWidget::loadFrom(BlendingStuff* stuff)
{
    buildLayout();
    if (!stuff)
        return;
    syncComplexGroups(*stuff);
    emit setFeather(stuff->feather_);
    // Each slot writes the position's fraction back: stored fractions snap to the grid.
    hairGroup_->setChecked(stuff->isChoices_);
    // For example, a stored 0.5 becomes position 50 and is written back as about 0.50505. The
    // slots write to targetSettings(), not to `stuff`, so load only settings that are the current
    // target; otherwise the target's own fractions are overwritten.
    const int keep = positionOf(stuff->choices1F_);
    const int remove = positionOf(stuff->choices2F_);
    const int smooth = positionOf(stuff->membrane1F_);
    keepPalette_->setValue(keep);
    // Called directly because setValue is silent when the slider already stands at that position,
    // as on a first load of 0. Without it the label would lack its number and the fraction would
    // not snap. When setValue does fire, the slot runs twice with the same result.
    choices1ChangedSlot(keep);
    deletePalette_->setValue(remove);
    choices2ChangedSlot(remove);
    edgeGroup_->setChecked(stuff->isMembrane_);
    smoothness_->setValue(smooth);
    membrane1ChangedSlot(smooth);
}

void RegionBlendOptsWidget::saveTo(BlendingStuff* stuff)
{
    if (!stuff)
        return;
    // A group that is not checkable counts as off. Only the two flags and the three fractions are
    // written; feather and the other fields of `stuff` stay as they are. The controls must have
    // been built, since they are read without a null check.
    stuff->isChoices_ = hairGroup_->isCheckable() && hairGroup_->isChecked();
    stuff->choices1F_ = float(keepPalette_->value()) * kStep;
    stuff->choices2F_ = float(deletePalette_->value()) * kStep;
    stuff->isMembrane_ = edgeGroup_->isCheckable() && edgeGroup_->isChecked();
    stuff->membrane1F_ = float(smoothness_->value()) * kStep;
}
