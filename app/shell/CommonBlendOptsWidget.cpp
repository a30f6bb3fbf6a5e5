/*
 * Edits the blend mask width and the Feather-to-Smart ratio of the whole image or of the active
 * Patch. A user's change runs from the widget's signal through a slot into the settings
 * panelTarget() returns; loadFrom() goes the other way and also rounds the settings to values the
 * controls can show. The settings hold the ratio as a fraction, the slider as a whole position,
 * and showBlendRatio() turns a position into the title and the stored ratio. An image-wide change
 * is announced through KwModel while a file-level flag is set.
 */
#include "shell/CommonBlendOptsWidget.h"

#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/BlendingStuff.h"
#include "support/HelpLinks.h"
#include "support/ProductName.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

// Storage keys, kept out of tr() so that a stored value is found again whatever the interface
// language.
const QString kGroup = QStringLiteral("BlendingOptions");
const QString kWidthName = QStringLiteral("Blend Mask Width");
const QString kRatioName = QStringLiteral("Intelligent Blending");

// Set while the image-wide panel spreads a new ratio, so the Patch panels it reaches keep
// their tracking box ticked. GUI thread.
bool theImageWideRatioChanging = false;

QString helpLink()
{
    return learnMoreLink(QStringLiteral("4-Tessaro_Tools/Rendering_Options.htm"));
}

} // namespace

// widthNames_ and widths_ are parallel: index 2 is Medium and 0.75. The nine ratio labels fix the
// slider's range at 0 to 8 through lastRatioPosition(), so adding a label also changes the ratio
// each position stands for.
CommonBlendOptsWidget::CommonBlendOptsWidget(bool persists, bool imageWide)
    : BlendOptsWidget(persists), imageWide_(imageWide),
      widthNames_{tr("None"), tr("Thin"), tr("Medium"), tr("Thick")}, widths_{0.0f, 0.15f, 0.75f, 1.5f},
      ratioLabels_{"5:0", "4:1", "3:1", "2:1", "1:1", "1:2", "1:3", "1:4", "0:5"}
{
    setEnabled(false); // until an image arrives
    connect(KwModel::instance(), &KwModel::tellImageChanged, this, &CommonBlendOptsWidget::imageChangedSlot);
    // Runs here and not in the base constructor, where createControls() would still be pure
    // virtual.
    buildLayout();
}

CommonBlendOptsWidget::~CommonBlendOptsWidget()
{
    const bool persist = persists() && restoresLastSession();
    if (widthBox_)
        widthBox_->setPersist(persist);
    if (ratioSlider_)
        ratioSlider_->setPersist(persist);
}

void CommonBlendOptsWidget::createControls(QBoxLayout* layout)
{
    const bool persist = persists() && restoresLastSession();
    const QString title = tr("Edge Blending");

    auto* widthRow = new QWidget;
    widthRow->setToolTip(tr("Thickness of automatically created blend mask"));
    widthRow->setWhatsThis(QStringLiteral("<p><b>%1 &mdash; %2</b></p>%3").arg(title, tr("Blend Mask Width"), QString())
        + tr("<p>Determines the thickness of the blend mask automatically created whenever a masking operation "
             "results in a border between a Keep and a Delete mask.</p>")
        + tr("<p>Use the drop down menu to select one of the following options:</p>"
             "<ul><li><b>None</b> &mdash; no blend mask is created.</li>"
             "<li><b>Thin</b>, <b>Medium</b> or <b>Thick</b> &mdash; a blend mask of that thickness is created.</li></ul>"
             "<p>Use <b>Thin</b> for noisy edges and <b>Thick</b> for clean edges.</p>")
        + helpLink());
    auto* widthLayout = new QHBoxLayout(widthRow);
    widthLayout->setContentsMargins(0, 0, 0, 0);
    widthLayout->addWidget(new QLabel(tr("Blend Mask Width") + QStringLiteral(": ")));
    widthBox_ = new PersistentWidget<QComboBox, QString>(kGroup, kWidthName, tr("Thin"), persist);
    // The text must be read before clear() empties the box; it then picks its entry again among
    // the new ones.
    const QString restored = widthBox_->currentText();
    widthBox_->clear();
    for (const QString& name : std::as_const(widthNames_))
        addComboItem(*widthBox_, name);
    selectComboItemByText(*widthBox_, restored);
    // activated comes only from the user's choice, so setCurrentIndex() in loadFrom() does not
    // come back through the slot.
    connect(widthBox_, &QComboBox::activated, this, &CommonBlendOptsWidget::autoBlueWidthChangedSlot);
    widthLayout->addWidget(widthBox_);
    layout->addWidget(widthRow);

    ratioGroup_ = new QGroupBox;
    ratioGroup_->setToolTip(tr("Ratio of Feather and Smart blending across the edge"));
    ratioGroup_->setWhatsThis(QStringLiteral("<p><b>%1 &mdash; %2</b></p>").arg(title, tr("Intelligent Blending"))
        + tr("<p>%1 has two methods for blending the edges along the cut-out border:</p>"
             "<p><b>Feather</b> blends the edge evenly across the blend mask.</p>"
             "<p><b>Smart</b> blends by the colors on either side of the edge and gives better results, "
             "except on edges of low contrast or with much noise, where Feather does better.</p>")
              .arg(productName())
        + tr("<p>You can <b><i>localize your blending</i></b> using <b>Patches</b> and the settings in the Edge "
             "Blending tab of <b>Patch Properties</b>.</p>")
        + helpLink());

    useImageBox_ = new QCheckBox(tr("Use setting from entire image"));
    useImageBox_->setToolTip(tr("Lock Patch %1 to whole image Intelligent Blending").arg(tr("Intelligent Blending")));
    keepUntilDestroyed(useImageBox_); // the image-wide panel never places it

    ratioSlider_ = new PersistentWidget<QSlider, int>(kGroup, kRatioName, 0, persist);
    ratioSlider_->setOrientation(Qt::Horizontal);
    ratioSlider_->setMinimum(0); // first, so a restored value inside the range stays
    ratioSlider_->setMaximum(lastRatioPosition());
    ratioSlider_->setSingleStep(1);
    // Connected after the range and the restored value are in place, so building the panel writes
    // no ratio into the settings.
    connect(ratioSlider_, &QSlider::valueChanged, this, &CommonBlendOptsWidget::blendRatioChangedBySliderSlot);

    auto* groupLayout = new QVBoxLayout(ratioGroup_);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(new QLabel(tr("Feather  ")));
    sliderRow->addWidget(ratioSlider_);
    sliderRow->addWidget(new QLabel(tr("  Smart")));
    groupLayout->addLayout(sliderRow);
    // The image has nothing to follow, so its panel leaves the box unplaced and unconnected. The
    // box still exists, so loadFrom() and saveTo() need no null test.
    if (!imageWide_) {
        auto* boxRow = new QHBoxLayout;
        boxRow->addStretch();
        boxRow->addWidget(useImageBox_);
        boxRow->addStretch();
        groupLayout->addLayout(boxRow);
        connect(useImageBox_, &QCheckBox::clicked, this, &CommonBlendOptsWidget::useBlendRatioFromImageSlot);
    }
    layout->addWidget(ratioGroup_);
}

BlendingStuff* CommonBlendOptsWidget::panelTarget() const
{
    return imageWide_ ? KwModel::instance()->blending() : targetSettings();
}

// An index outside the table, such as the -1 of a box without a selection, changes nothing.
void CommonBlendOptsWidget::setWidthIndex(int index)
{
    if (index < 0 || index >= int(widths_.size()))
        return;
    if (BlendingStuff* target = panelTarget())
        target->autoBlueWidthF_ = widths_[std::size_t(index)];
}

void CommonBlendOptsWidget::setAutoBlueWidthToMid()
{
    setWidthIndex(int(widths_.size()) / 2);
}

void CommonBlendOptsWidget::setAutoBlueWidthToMin()
{
    setWidthIndex(0);
}

// On is position 0, ratio 1.0 and label 5:0; off is position 8, ratio 0.0 and label 0:5.
void CommonBlendOptsWidget::setBinaryBlendRatio(bool on)
{
    applyRatioPosition(on ? 0 : lastRatioPosition());
}

void CommonBlendOptsWidget::autoBlueWidthChangedSlot(int index)
{
    setWidthIndex(index);
}

void CommonBlendOptsWidget::blendRatioChangedBySliderSlot(int position)
{
    applyRatioPosition(position);
}

// The title is set first, so it is right even without settings to write to. Position 2 gives the
// label 3:1 and the ratio 1 - 2/8 = 0.75.
void CommonBlendOptsWidget::showBlendRatio(int position)
{
    position = std::clamp(position, 0, lastRatioPosition());
    ratioGroup_->setTitle(QStringLiteral("%1:    %2").arg(tr("Intelligent Blending"), ratioLabels_[position]));
    const float ratio = 1.0f - float(position) / float(lastRatioPosition());
    BlendingStuff* target = panelTarget();
    if (!target)
        return;
    target->blendRatioF_ = ratio;
    if (imageWide_)
        emit KwModel::instance()->imageBlendRatioChanged(target->blendRatioF_);
}

void CommonBlendOptsWidget::applyRatioPosition(int position)
{
    if (imageWide_) {
        // Directly connected slots run inside the emit in showBlendRatio(), so the flag may be
        // cleared only after that call returns.
        theImageWideRatioChanging = true;
        showBlendRatio(position);
        theImageWideRatioChanging = false;
        return;
    }
    showBlendRatio(position);
    if (!theImageWideRatioChanging && useImageBox_->isChecked())
        useImageBox_->setChecked(false); // a position chosen here ends the tracking
}

void CommonBlendOptsWidget::useBlendRatioFromImageSlot(bool on)
{
    BlendingStuff* target = targetSettings();
    if (!target)
        return;
    // Ticking takes over the image's ratio at once; unticking keeps the Patch's present ratio.
    if (on)
        target->blendRatioF_ = KwModel::instance()->blending()->blendRatioF_;
    target->isPatchBlendRatioTrackingImage_ = on;
    loadFrom(target);
}

void CommonBlendOptsWidget::imageBlendRatioChangedSlot(float ratio)
{
    // Reaches each tracking Patch, not just the active one, so the others already hold the ratio
    // when they are shown next.
    for (KwRegion* region : KwModel::instance()->regions())
        if (region->blending().isPatchBlendRatioTrackingImage_)
            region->blending().blendRatioF_ = ratio;
    loadFrom(targetSettings());
}

void CommonBlendOptsWidget::enableStandardBlendingSlot(bool on)
{
    ratioGroup_->setEnabled(on);
}

void CommonBlendOptsWidget::imageChangedSlot(const TsSourceImage* image)
{
    setEnabled(image != nullptr);
    loadFrom(KwModel::instance()->blending());
}

// For 1.0 the distances are 1.0, 0.85, 0.25 and 0.5, so the result is 2. NaN fails each comparison
// and gives -1.
int CommonBlendOptsWidget::nearestWidthIndex(float value) const
{
    int best = -1;
    float bestDistance = 9999.0f;
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        const float distance = std::abs(widths_[i] - value);
        if (distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

void CommonBlendOptsWidget::loadFrom(BlendingStuff* stuff)
{
    buildLayout();
    if (!stuff)
        return;
    const int index = std::max(0, nearestWidthIndex(stuff->autoBlueWidthF_)); // NaN: the first
    widthBox_->setCurrentIndex(index);
    // The stored width snaps to the entry shown: 1.0 becomes 0.75.
    stuff->autoBlueWidthF_ = widths_[std::size_t(index)];
    // A ratio from a damaged project may lie anywhere: the position stays on the slider.
    const float ratio = std::isfinite(stuff->blendRatioF_) ? std::clamp(stuff->blendRatioF_, 0.0f, 1.0f) : 1.0f;
    // Adding 0.5 rounds to the nearest position: ratio 0.7 gives 8 x 0.3 + 0.5 = 2.9, so position
    // 2, which stands for 0.75.
    const int position = int(float(lastRatioPosition()) * (1.0f - ratio) + 0.5f);
    // Moving the slider runs applyRatioPosition(), which can untick the box on a Patch panel, so
    // the box is set after this.
    ratioSlider_->setValue(position);
    useImageBox_->setChecked(stuff->isPatchBlendRatioTrackingImage_);
    // setValue() signals nothing when the position is unchanged, so the title and the rounded
    // ratio are set here in any case.
    showBlendRatio(position);
}

void CommonBlendOptsWidget::saveTo(BlendingStuff* stuff)
{
    if (!stuff)
        return;
    const int index = std::max(0, widthBox_->currentIndex());
    stuff->autoBlueWidthF_ = widths_[std::size_t(index)];
    stuff->blendRatioF_ = 1.0f - float(ratioSlider_->value()) / float(lastRatioPosition());
    stuff->isPatchBlendRatioTrackingImage_ = useImageBox_->isChecked();
}
