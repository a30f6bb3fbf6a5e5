/*
 * Shows and edits the edge finding settings: width, sensitivity, contrast and texture. link()
 * points the panel at a SegmentationStuff and the options inside it; widget slots write the
 * current values there, and showValues() sends them back to the widgets through the panel's own
 * signals. Edits stay in the options until Apply saves them and starts an analysis, while Revert
 * and Defaults only change the values. Signals from the model relink the panel, rescale the width
 * or switch the panel on and off. Nearly each path ends in setEnablednessOfButtons(), which needs
 * the button row to exist.
 */
#include "shell/EdgeDetectionOptions.h"

#include "canvas/ViewToolSupport.h"
#include "model/EDOs.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "support/HelpLinks.h"
#include "support/PersistentOptions.h"
#include "support/ProductName.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Marked for translation but kept as plain literals, since no translator is at work yet when
// statics are initialised. The constructor translates them for display; the width and sensitivity
// sliders use the raw text as their storage name, which therefore does not depend on the language.
const char* const EdgeDetectionOptions::kWidthTitle = QT_TRANSLATE_NOOP("EdgeDetectionOptions", "Edge Width Threshold");
const char* const EdgeDetectionOptions::kSensitivityTitle =
    QT_TRANSLATE_NOOP("EdgeDetectionOptions", "Number of Edges");
const char* const EdgeDetectionOptions::kContrastTitle = QT_TRANSLATE_NOOP("EdgeDetectionOptions", "Edge Contrast");
const char* const EdgeDetectionOptions::kTextureTitle = QT_TRANSLATE_NOOP("EdgeDetectionOptions", "Filter-out Texture");

namespace {

const QString kEdgeGroup = QStringLiteral("EdgeDetectionOptions");
const QString kHelpPage = QStringLiteral("4-Tessaro_Tools/Edge_Detection.htm");
const QString kShowIcon = QStringLiteral(":images/2arrow-show-icon-16x16.png");
const QString kHideIcon = QStringLiteral(":images/2arrow-hide-icon-16x16.png");

QString headed(const QString& title)
{
    return QStringLiteral("<p><b>Edge Finding &mdash; %1</b></p>").arg(title);
}

QString considerText()
{
    return EdgeDetectionOptions::tr(
        "<p><b><i>Consider:</i></b> Saving your settings from one image to the next for similar images (e.g., for a "
        "photo shoot using the same background and camera settings) by changing the settings in <b>Workspace "
        "Settings</b> in the <b>&lsquo;Edit&rsquo;</b> menu at the top of the screen.</p>");
}

// The id of the first checked button of the list, or -1.
int firstChecked(const std::initializer_list<std::pair<QAbstractButton*, int>>& buttons)
{
    // The -1 for no checked button lets takeRestoredValues() leave the option as it was.
    for (const auto& [button, id] : buttons)
        if (button->isChecked())
            return id;
    return -1;
}

} // namespace

// The order matters: first the widgets with any restored values, then the link to the segmentation
// settings, then one side is copied to the other, and only then the model's signals are connected.
// Copying before link() would find no options to work on.
EdgeDetectionOptions::EdgeDetectionOptions(bool persists, QWidget* parent)
    : QWidget(parent), persists_(persists), widthTitle_(tr(kWidthTitle)), sensitivityTitle_(tr(kSensitivityTitle)),
      contrastTitle_(tr(kContrastTitle)), textureTitle_(tr(kTextureTitle))
{
    viewtools::loadResources(); // the toggle's arrows
    const bool persist = persists_ && restoresLastSession();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildWidthGroup(persist));
    layout->addWidget(buildSensitivityGroup(persist));
    // The array index is the place on screen and the last number is the value kept in the options,
    // so they run in opposite directions: index 0 is High with id 2, index 2 is Low with id 0. The
    // first string is the storage key and stays untranslated.
    static const Choice contrast[3] = {
        {"High", false, QT_TR_NOOP("High"), QT_TR_NOOP("Find only high contrasting edges"), 2},
        {"Medium", true, QT_TR_NOOP("Medium"), QT_TR_NOOP("Find normal or greater contrasting edges"), 1},
        {"Low", false, QT_TR_NOOP("Low"), QT_TR_NOOP("Find low contrasting edges"), 0}};
    static const Choice texture[3] = {
        {"Coarse", false, QT_TR_NOOP("Coarse"), QT_TR_NOOP("Find only large variations in texture"), 2},
        {"Medium", true, QT_TR_NOOP("Medium"), QT_TR_NOOP("Find moderate variations in texture"), 1},
        {"Fine", false, QT_TR_NOOP("Fine"), QT_TR_NOOP("Find small variations in texture"), 0}};
    contrastGroup_ = buildChoiceGroup(contrastTitle_, kEdgeGroup + QStringLiteral("/Edge Contrast"), contrast, persist,
        &contrastButtons_, contrastRadios_);
    contrastGroup_->setWhatsThis(headed(contrastTitle_) +
        tr("<p>Sets the minimum color difference required to identify an edge.</p><p>Choose <b>Low</b> contrast "
           "to find edges between areas of similar color.</p><p>Choose <b>Medium</b> or <b>High</b> contrast when "
           "there is a clear distinction between the foreground and background colors.</p>") +
        learnMoreLink(kHelpPage));
    // This title stays untranslated.
    textureGroup_ = buildChoiceGroup(QString::fromLatin1(kTextureTitle), kEdgeGroup + QStringLiteral("/Filtering"),
        texture, persist, &textureButtons_, textureRadios_);
    textureGroup_->setWhatsThis(headed(QString::fromLatin1(kTextureTitle)) +
        tr("<p>Sets texture recognition.</p>Choose <b>Fine</b> to treat each object within a textured area "
           "separately; e.g., cutting out leaves against the sky. Choose <b>Coarse</b> to treat a textured area "
           "as one object; e.g., a lawn of grass behind a person.</p><p>These options rarely need to be "
           "changed.</p>") +
        learnMoreLink(kHelpPage));
    // idClicked is not sent for setChecked(), so showValues() can move the radio buttons without
    // these slots writing to the options.
    connect(contrastButtons_, &QButtonGroup::idClicked, this, &EdgeDetectionOptions::contrastChanged);
    connect(textureButtons_, &QButtonGroup::idClicked, this, &EdgeDetectionOptions::textureFilterChanged);
    // The panel's own signals drive its widgets. The radio indices here must match the order of
    // the two tables above, where High and Coarse come first.
    connect(this, &EdgeDetectionOptions::setEdgeContrastHigh, contrastRadios_[0], &QAbstractButton::setChecked);
    connect(this, &EdgeDetectionOptions::setEdgeContrastMedium, contrastRadios_[1], &QAbstractButton::setChecked);
    connect(this, &EdgeDetectionOptions::setEdgeContrastLow, contrastRadios_[2], &QAbstractButton::setChecked);
    connect(this, &EdgeDetectionOptions::setTextureFilterCoarse, textureRadios_[0], &QAbstractButton::setChecked);
    connect(this, &EdgeDetectionOptions::setTextureFilterMedium, textureRadios_[1], &QAbstractButton::setChecked);
    connect(this, &EdgeDetectionOptions::setTextureFilterFine, textureRadios_[2], &QAbstractButton::setChecked);
    layout->addWidget(contrastGroup_);
    layout->addWidget(textureGroup_);
    // Both start hidden together, because toggleAdvanced() looks at the contrast group alone to
    // decide for the two.
    contrastGroup_->hide();
    textureGroup_->hide();
    layout->addLayout(buildButtonRow());

    showingValues_ = true;
    // The sensitivity group was made without a title, and this slot is what writes it, so it is
    // run once by hand. It also updates the buttons, so it has to come after buildButtonRow().
    // With the value 10 the title reads "Number of Edges:    10 %".
    sensitivityChangedSlot(sensitivitySlider_->value());
    showingValues_ = false;

    KwModel* model = KwModel::instance();
    link(model->segmentation());
    // With restoring on, the widgets' values win and go into the options; otherwise the options
    // win and go into the widgets.
    if (persist)
        takeRestoredValues();
    else
        showValues(options_);
    connectModel();
    // Needed for both branches: takeRestoredValues() does not touch the buttons, and showValues()
    // returns early when there are no options.
    setEnablednessOfButtons();
}

// The child widgets still exist here, as QWidget's destructor deletes them later, so their flags
// can still be set.
EdgeDetectionOptions::~EdgeDetectionOptions()
{
    updatePersistFlags();
}

// Without a preferences object the answer is no, so nothing is restored or kept.
bool EdgeDetectionOptions::restoresLastSession() const
{
    const PersistentOptions* options = PersistentOptions::instance();
    return options && options->persistOptions;
}

// The preference may have changed since the constructor handed its value to the widgets, so it is
// asked again and passed to both sliders and all six radio buttons.
void EdgeDetectionOptions::updatePersistFlags()
{
    const bool persist = persists_ && restoresLastSession();
    widthSlider_->setPersist(persist);
    sensitivitySlider_->setPersist(persist);
    for (Radio* radio : contrastRadios_)
        radio->setPersist(persist);
    for (Radio* radio : textureRadios_)
        radio->setPersist(persist);
}

QGroupBox* EdgeDetectionOptions::buildWidthGroup(bool persist)
{
    widthGroup_ = new QGroupBox(widthTitle_);
    widthGroup_->setToolTip(tr("Find edges of minimum width (pixels)"));
    widthGroup_->setWhatsThis(
        tr("<p><b>Edge Finding &mdash; %1</b></p><p>Sets the minimum width in pixels of a color or texture "
           "transition that %2 will recognize as an edge.</p><p>If you set a small threshold, %2 will find many "
           "in-focus and sharp edges; if you set a larger threshold, %2 will find fewer but broader edges such as "
           "found with out-of-focus edges.</p>")
            .arg(widthTitle_, productName()) +
        considerText() + learnMoreLink(kHelpPage));
    auto* row = new QHBoxLayout(widthGroup_);
    widthSlider_ = new Slider(kEdgeGroup, QString::fromLatin1(kWidthTitle), 8, persist);
    widthSlider_->setOrientation(Qt::Horizontal);
    widthSlider_->setRange(EDOs::kMinWidth, EDOs::kMaxWidth);
    widthSpinBox_ = new QSpinBox;
    widthSpinBox_->setSuffix(QStringLiteral("px"));
    widthSpinBox_->setRange(EDOs::kMinWidth, EDOs::kMaxWidth);
    // The spin box takes over the slider's value before the two are connected, so a restored width
    // is what both start with.
    widthSpinBox_->setValue(widthSlider_->value());
    row->addWidget(widthSlider_);
    row->addWidget(widthSpinBox_);
    // Each control moves the other, and the circle ends because neither signals an unchanged
    // value. Slider 8 to 12 sets the spin box to 12, which calls setValue(12) on a slider already
    // at 12, and nothing more happens.
    connect(widthSlider_, &QSlider::valueChanged, widthSpinBox_, &QSpinBox::setValue);
    connect(widthSpinBox_, &QSpinBox::valueChanged, widthSlider_, &QSlider::setValue);
    connect(this, &EdgeDetectionOptions::setWidth, widthSlider_, &QSlider::setValue);
    // Connected only after the range is set: widthChangedSlot() updates the buttons, which are
    // created later in the constructor, so an earlier signal would reach null or unset pointers.
    connect(widthSlider_, &QSlider::valueChanged, this, &EdgeDetectionOptions::widthChangedSlot);
    return widthGroup_;
}

QGroupBox* EdgeDetectionOptions::buildSensitivityGroup(bool persist)
{
    sensitivityGroup_ = new QGroupBox;
    sensitivityGroup_->setToolTip(tr("How finely the image is to be divided"));
    sensitivityGroup_->setWhatsThis(headed(sensitivityTitle_) +
        tr("<p>Sets how finely %1 divides an image into objects. The higher the setting, the more objects %1 will "
           "identify.</p><p>When working with fine detail such as tree leaves and branches, move the slider all "
           "the way to the right &mdash; this is the best setting for finding this kind of object. Note that the "
           "<b>%2</b> check box at the bottom of the screen has been turned off at this setting, because showing "
           "such fine objects is no longer useful.</p>")
            .arg(productName(), tr("Show Object Edges")) +
        considerText() + learnMoreLink(kHelpPage));
    auto* row = new QHBoxLayout(sensitivityGroup_);
    sensitivitySlider_ = new Slider(kEdgeGroup, QString::fromLatin1(kSensitivityTitle), 10, persist);
    sensitivitySlider_->setOrientation(Qt::Horizontal);
    sensitivitySlider_->setRange(EDOs::kMinSensitivity, EDOs::kMaxSensitivity);
    row->addWidget(new QLabel(tr("Fewer  ")));
    row->addWidget(sensitivitySlider_);
    row->addWidget(new QLabel(tr("  More")));
    // As with the width, this comes after setRange(), because the slot reaches the buttons that
    // buildButtonRow() has yet to create.
    connect(sensitivitySlider_, &QSlider::valueChanged, this, &EdgeDetectionOptions::sensitivityChangedSlot);
    connect(this, &EdgeDetectionOptions::setSensitivity, sensitivitySlider_, &QSlider::setValue);
    return sensitivityGroup_;
}

// Builds a row of three radio buttons and hands the button group and the radios back through the
// last two parameters, for the constructor to connect. The button group gives exclusivity and
// reports choice.id, the value for the options, not the loop index. The texts arrive only marked
// for translation and are translated here.
QGroupBox* EdgeDetectionOptions::buildChoiceGroup(const QString& title, const QString& group,
    const Choice (&choices)[3], bool persist, QButtonGroup** buttons, Radio* (&radios)[3])
{
    auto* box = new QGroupBox(title);
    box->setFlat(true);
    *buttons = new QButtonGroup(this);
    auto* row = new QHBoxLayout(box);
    for (int i = 0; i < 3; ++i) {
        const Choice& choice = choices[i];
        radios[i] = new Radio(group, QString::fromLatin1(choice.key), choice.isDefault, persist);
        radios[i]->setText(tr(choice.text));
        radios[i]->setToolTip(tr(choice.toolTip));
        (*buttons)->addButton(radios[i], choice.id);
        row->addWidget(radios[i]);
    }
    return box;
}

// The three strings must be literals marked with QT_TR_NOOP, as they are translated here. The
// equal stretch of 1 shares the free width of the row evenly among the buttons made this way.
QToolButton* EdgeDetectionOptions::addRowButton(QLayout* row, const char* text, const char* toolTip, const char* help)
{
    auto* button = new QToolButton;
    button->setText(tr(text));
    button->setToolTip(tr(toolTip));
    button->setWhatsThis(tr(help) + learnMoreLink(kHelpPage));
    button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // A stretch factor needs the box layout's addWidget(). The cast is unchecked, so the row
    // passed in must really be a QHBoxLayout.
    static_cast<QHBoxLayout*>(row)->addWidget(button, 1);
    return button;
}

QLayout* EdgeDetectionOptions::buildButtonRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    defaultsButton_ = addRowButton(row, QT_TR_NOOP("Defaults"), QT_TR_NOOP("Restore defaults for this image"),
        QT_TR_NOOP("<p><b>Edge Finding &mdash; Defaults</b></p><p>Restore the <b>Edge Finding</b> settings to their "
                   "original values.</p>"));
    revertButton_ = addRowButton(row, QT_TR_NOOP("Revert"), QT_TR_NOOP("Revert to settings last applied"),
        QT_TR_NOOP("<p><b>Edge Finding &mdash; Revert</b></p><p>Revert the <b>Edge Finding</b> settings to the last "
                   "settings you applied in the workspace.</p>"));
    row->addSpacing(10);
    applyButton_ = addRowButton(row, QT_TR_NOOP("Apply"), QT_TR_NOOP("Apply settings to Workspace"),
        QT_TR_NOOP("<p><b>Edge Finding &mdash; Apply</b></p><p>Apply the current <b>Edge Finding</b> settings and "
                   "re-analyze the image.</p>"));
    row->addSpacing(5);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    row->addSpacing(5);
    // Made by hand and not by addRowButton(), since it shows an icon in place of text and must not
    // take a share of the stretch.
    advancedButton_ = new QToolButton;
    advancedButton_->setAutoRaise(true);
    advancedButton_->setIcon(QIcon(kShowIcon));
    advancedButton_->setToolTip(tr("Show the advanced options"));
    advancedButton_->setWhatsThis(tr("<p><b>Edge Finding &mdash; Advanced</b></p><p>These options rarely need to be "
                                     "altered for normal images, but are very useful in certain circumstances.</p>") +
                                  learnMoreLink(kHelpPage));
    row->addWidget(advancedButton_);
    connect(defaultsButton_, &QToolButton::clicked, this, &EdgeDetectionOptions::setDefaultsSlot);
    connect(revertButton_, &QToolButton::clicked, this, &EdgeDetectionOptions::revertValuesSlot);
    connect(applyButton_, &QToolButton::clicked, this, &EdgeDetectionOptions::applyValuesSlot);
    connect(advancedButton_, &QToolButton::clicked, this, &EdgeDetectionOptions::toggleAdvanced);
    return row;
}

// The reverse of showValues(): the widgets' values go into the options as current values. Nothing
// is saved or analysed here, so they count as edits until Apply.
void EdgeDetectionOptions::takeRestoredValues()
{
    if (!options_)
        return;
    options_->sensitivity.current = sensitivitySlider_->value();
    options_->width.current = widthSlider_->value();
    // The ids repeat those of the choice tables, 2 for High and Coarse down to 0 for Low and Fine,
    // and must change with them.
    const int contrast = firstChecked({{contrastRadios_[0], 2}, {contrastRadios_[1], 1}, {contrastRadios_[2], 0}});
    if (contrast >= 0)
        options_->contrast.current = contrast;
    const int texture = firstChecked({{textureRadios_[2], 0}, {textureRadios_[1], 1}, {textureRadios_[0], 2}});
    if (texture >= 0)
        options_->texture.current = texture;
}

void EdgeDetectionOptions::connectModel()
{
    KwModel* model = KwModel::instance();
    connect(model, &KwModel::resolutionChanged, this, &EdgeDetectionOptions::resolutionChangedSlot);
    connect(model, &KwModel::tellImageChanged, this, &EdgeDetectionOptions::imageChangedSlot);
    connect(model, &KwModel::sessionHasBegun, this, &EdgeDetectionOptions::sessionHasBegunSlot);
    // The lambda drops the Permanence argument, which makes no difference to whether the panel is
    // enabled.
    connect(model, &KwModel::activeRegionChanged, this,
        [this](KwRegion* region, KwModel::Permanence) { activeRegionChangedSlot(region); });
    connect(model, &KwModel::ownSmegStatusChanged, this, &EdgeDetectionOptions::activeRegionChangedSlot);
}

// options_ points into stuff, so the two are always changed together and become null together. The
// panel only borrows them.
void EdgeDetectionOptions::link(SegmentationStuff* stuff)
{
    stuff_ = stuff;
    options_ = stuff ? &stuff->options() : nullptr;
}

// Goes through the panel's signals, so the sliders run their normal slots and the title and the
// spin box follow. A contrast or texture outside 0 to 2 leaves its radio buttons as they are.
void EdgeDetectionOptions::showValues(EDOs* options)
{
    if (!options)
        return;
    showingValues_ = true;
    emit setSensitivity(options->sensitivity.current);
    emit setWidth(options->width.current);
    switch (options->contrast.current) {
    case 0: emit setEdgeContrastLow(true); break;
    case 1: emit setEdgeContrastMedium(true); break;
    case 2: emit setEdgeContrastHigh(true); break;
    default: break;
    }
    switch (options->texture.current) {
    case 0: emit setTextureFilterFine(true); break;
    case 1: emit setTextureFilterMedium(true); break;
    case 2: emit setTextureFilterCoarse(true); break;
    default: break;
    }
    // Called directly because radio buttons set by code, and sliders whose value did not change,
    // run no slot that would do it.
    setEnablednessOfButtons();
    showingValues_ = false;
}

// False without options. Sensitivity 99 gives 98 and passes; 100 gives 99 and fails. The assertion
// stops the build if the scale changes, since the integer test holds only for 1.
bool EdgeDetectionOptions::showEdgesAllowed() const
{
    // (s - 1) x scale / 99 < 1 with the scale 1: exact in integers, only the maximum disallows.
    static_assert(EDOs::kSensitivityScale == 1.0);
    return options_ && options_->sensitivity.current - 1 < 99;
}

void EdgeDetectionOptions::setEnablednessOfButtons()
{
    if (!options_ || !stuff_) {
        defaultsButton_->setEnabled(false);
        revertButton_->setEnabled(false);
        applyButton_->setEnabled(false);
        return;
    }
    const bool edited = options_->anyEdited();
    // An image with no segmentation and none on its way can be analysed with unchanged settings,
    // so Apply is then on without any edit.
    const bool unanalysed = !stuff_->hasSegmentation() && !stuff_->pendingAnalysis();
    defaultsButton_->setEnabled(options_->anyNonDefault());
    applyButton_->setEnabled(edited || unanalysed);
    // Revert needs both an edit to undo and a checked segmentation, whereas Defaults depends only
    // on values differing from the defaults.
    revertButton_->setEnabled(edited && stuff_->isChecked());
}

void EdgeDetectionOptions::applyValuesSlot()
{
    if (options_ && stuff_) {
        // Saving marks the current values as the last applied ones, which is where Revert returns
        // to, and it comes before the analysis starts.
        options_->saveAll();
        stuff_->analyseImage(this);
        showValues(options_);
    }
    // Runs after analyseImage(), because a pending or finished analysis changes what the Apply
    // button should show. It also covers the case without options, where the block above is
    // skipped.
    setEnablednessOfButtons();
}

void EdgeDetectionOptions::revertValuesSlot()
{
    if (options_) {
        options_->revertAll();
        showValues(options_);
    }
    setEnablednessOfButtons();
}

// Only the values change here; the image is not analysed again until the user presses Apply.
void EdgeDetectionOptions::setDefaultsSlot()
{
    if (options_) {
        options_->setDefaultsAll();
        showValues(options_);
    }
    setEnablednessOfButtons();
}

// id is the option's own value, 2 for High down to 0 for Low, so it can be stored without
// conversion.
void EdgeDetectionOptions::contrastChanged(int id)
{
    if (options_)
        options_->contrast.current = id;
    setEnablednessOfButtons();
}

void EdgeDetectionOptions::textureFilterChanged(int id)
{
    if (options_)
        options_->texture.current = id;
    setEnablednessOfButtons();
}

void EdgeDetectionOptions::widthChangedSlot(int value)
{
    if (options_) {
        options_->width.current = value;
        // The same width measured in pixels of the full image: 8 at a divisor of 2 is 16.
        // resolutionChangedSlot() starts from this number.
        options_->widthInImageCoords = value * KwModel::instance()->resolutionDivisor();
    }
    setEnablednessOfButtons();
}

void EdgeDetectionOptions::sensitivityChangedSlot(int value)
{
    if (options_)
        options_->sensitivity.current = value;
    // The title is written even without options, which the constructor relies on.
    sensitivityGroup_->setTitle(QStringLiteral("%1:    %2 %").arg(sensitivityTitle_).arg(value));
    setEnablednessOfButtons();
}

// Keeps the edge width about the same on the image when the working resolution changes: 8 at
// divisor 2 is 16 image pixels, which at divisor 4 becomes 4 before the clamp. The division rounds
// down. A divisor of zero or less is refused, as it could not be divided by.
void EdgeDetectionOptions::resolutionChangedSlot(int previousDivisor, int newDivisor)
{
    if (!options_ || newDivisor <= 0)
        return;
    int inImage = options_->widthInImageCoords;
    // No width in image pixels is known yet, so it is worked out from the current width and the
    // divisor that applied until now.
    if (inImage <= 0) {
        inImage = previousDivisor * options_->width.current;
        options_->widthInImageCoords = inImage;
    }
    options_->width.current = std::clamp(inImage / newDivisor, EDOs::kMinWidth, EDOs::kMaxWidth);
    showValues(options_);
}

// A new image only enables the panel; the link to its settings comes with sessionHasBegunSlot().
// When the image goes, the pointers are dropped so that no later edit reaches its settings. The
// buttons are also switched off one by one, so they stay off when the panel is enabled again
// before a session begins.
void EdgeDetectionOptions::imageChangedSlot(const TsSourceImage* image)
{
    if (image) {
        setEnabled(true);
        return;
    }
    setEnabled(false);
    link(nullptr);
    setEnablednessOfButtons();
}

// link() has to come first, as showValues() reads the options it sets. The first analysis starts
// here without waiting for Apply.
void EdgeDetectionOptions::sessionHasBegunSlot()
{
    link(KwModel::instance()->segmentation());
    showValues(options_);
    stuff_->analyseImage(this);
}

void EdgeDetectionOptions::activeRegionChangedSlot(KwRegion* region)
{
    if (!stuff_ || stuff_->owner())
        return; // a Patch's panel is its window's to manage
    // The panel of the whole image is off while the active region's own segmentation is checked,
    // and on when no region is active.
    setEnabled(!region || !region->segmentation().isChecked());
}

void EdgeDetectionOptions::toggleAdvanced()
{
    // isHidden() reports the group's own state; isVisible() would also be false whenever the panel
    // itself is not on screen, and the toggle would then go the wrong way.
    const bool show = contrastGroup_->isHidden();
    contrastGroup_->setVisible(show);
    textureGroup_->setVisible(show);
    advancedButton_->setIcon(QIcon(show ? kHideIcon : kShowIcon));
    advancedButton_->setToolTip(show ? tr("Hide the advanced options") : tr("Show the advanced options"));
}

// A plain QWidget subclass does not draw a style sheet's background by itself, so the style is
// asked to paint the PE_Widget primitive.
void EdgeDetectionOptions::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
