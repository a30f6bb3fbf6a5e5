/*
 * Builds the row of view controls and keeps them in step with the model. The constructor lays out
 * edges, opacity and resolution in that order and then publishes the panel through a file-level
 * pointer, which the static queries read with a fallback for when no panel exists. User changes go
 * out as signals; opacity and resolution are also pushed straight into the model, while outside
 * code feeds state back through the public slots. The model has to exist before the panel is
 * built, because the overlay is linked to the slider only during construction.
 */
#include "ViewOptions.h"

#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "support/HelpLinks.h"
#include "support/PersistentOptions.h"
#include "support/ProductName.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace {

ViewOptions* theViewOptions = nullptr;

const QString kGroup = QStringLiteral("ViewOptions");
const QString kHelpPage = QStringLiteral("4-Tessaro_Tools/Project_Window.htm");
constexpr int kOpacityMinimum = 26;
constexpr int kOpacityMaximum = 255;
constexpr int kOpacityDefault = 153;

double sliderFraction(const QSlider& s)
{
    return double(s.value() - s.minimum()) / double(s.maximum() - s.minimum());
}

// Without an options object the answer is false, so the resolution is then taken from the model
// and not from the settings.
bool persistOptions()
{
    const PersistentOptions* options = PersistentOptions::instance();
    return options && options->persistOptions;
}

} // namespace

ViewOptions::ViewOptions()
    : layout_(new QHBoxLayout(this))
{
    layout_->setSpacing(10);
    layout_->setContentsMargins(0, 0, 0, 0);
    buildEdgesPart();
    addSeparator();
    buildOpacityPart();
    addSeparator();
    buildResolutionPart();
    // Published last, so the static queries never see a half-built panel. While the parts are
    // being built, including the first resolution change, they still answer from the earlier panel
    // or from their fallbacks.
    theViewOptions = this;
}

ViewOptions::~ViewOptions()
{
    // A newer panel may have taken over the pointer; only the panel that still holds it may clear
    // it.
    if (theViewOptions == this)
        theViewOptions = nullptr;
    // A box disabled for want of edges holds a cleared tick; the user's choice is stored.
    if (edgesRemembered_ && !showEdgesBox_->isEnabledTo(this))
        showEdgesBox_->setChecked(rememberedEdges_);
    // Asked again here because the option may have changed since the box was built.
    resolutionBox_->setPersist(persistOptions());
}

ViewOptions* ViewOptions::instance()
{
    return theViewOptions;
}

// The result is the place within the slider's range and not the percentage on the label: at 153
// this gives about 0.55 while the label reads 60%.
double ViewOptions::maskOpacity()
{
    if (!theViewOptions || !theViewOptions->opacitySlider_)
        return 0.5;
    return sliderFraction(*theViewOptions->opacitySlider_);
}

// Also false while the edges box is disabled, since disabling clears the tick.
bool ViewOptions::showObjectEdges()
{
    return !theViewOptions || theViewOptions->showEdgesBox_->isChecked();
}

void ViewOptions::addSeparator()
{
    // Created without a parent; adding it to the layout hands it to the panel, which then deletes
    // it.
    auto* line = new QFrame;
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    layout_->addWidget(line);
}

void ViewOptions::buildEdgesPart()
{
    showEdgesBox_ = new PersistentWidget<QCheckBox, bool>(kGroup, QStringLiteral("Show Object Edges"), true, true);
    const QString name = tr("Show Object Edges");
    showEdgesBox_->setText(name);
    showEdgesBox_->setToolTip(tr("Show edges found with current Edge Finding settings"));
    showEdgesBox_->setWhatsThis(
        tr("<p><b>%1</b> (F2)</p><p>Shows the edges of the objects found in the image.</p><p>Objects will be "
           "flood-filled to their edges when you use the %2. Check / uncheck the tick box to show / hide the "
           "<b>Object Edges</b>. Brushes work in the same manner independently of whether edges are being "
           "shown.</p><p><b><i>Consider:</i></b> Hiding the edges when working with lots of small "
           "objects.</p>%3")
            .arg(name, tr("<b>Local</b> and <b>Global Brushes</b>"), learnMoreLink(kHelpPage)));
    // Both connections use clicked, which Qt emits for user action but not for setChecked. Ticks
    // set by code, as when the box is disabled or restored, therefore do not report a
    // modification.
    connect(showEdgesBox_, &QCheckBox::clicked, this, &ViewOptions::modified);
    connect(showEdgesBox_, &QCheckBox::clicked, this, &ViewOptions::showVectorEdgesSlot);
    layout_->addWidget(showEdgesBox_);
}

void ViewOptions::buildOpacityPart()
{
    opacitySlider_ = new PersistentWidget<QSlider, int>(kGroup, QStringLiteral("Mask Opacity"), kOpacityDefault, true);
    opacitySlider_->setOrientation(Qt::Horizontal);
    // The range is set before anything is connected, so a value clamped by it reaches neither the
    // label, which does not exist yet, nor outside listeners.
    opacitySlider_->setRange(kOpacityMinimum, kOpacityMaximum);
    opacitySlider_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    opacityLabel_ = new QLabel;
    connect(opacitySlider_, &QSlider::valueChanged, this, &ViewOptions::updateMaskLabel);
    // Sized at the widest text so the label keeps its width while the slider moves.
    updateMaskLabel(opacitySlider_->maximum());
    opacityLabel_->setMinimumSize(opacityLabel_->sizeHint());
    // Puts the real value back after the measuring text; the slider itself was never moved, so no
    // signal went out.
    updateMaskLabel(opacitySlider_->value());

    const QString tip = tr("Adjust opacity of mask(s)");
    //: %1 is the label on the opacity slider
    const QString help = tr("<p><b>%1</b></p><p>Lower the opacity to allow more of the underlying image to show "
                            "through the mask.</p><p><b><i>Consider:</i></b> Using a nearly opaque mask can help "
                            "you spot unmasked areas.</p>")
                             .arg(tr("Mask Opacity"))
        + learnMoreLink(kHelpPage);
    for (QWidget* w : {static_cast<QWidget*>(opacityLabel_), static_cast<QWidget*>(opacitySlider_)}) {
        w->setToolTip(tip);
        w->setWhatsThis(help);
    }
    layout_->addWidget(opacityLabel_);
    layout_->addWidget(opacitySlider_);
    connect(opacitySlider_, &QSlider::valueChanged, this, &ViewOptions::opacityChanged);

    // The overlay's colours follow the slider (from its current place on).
    if (KwModel* model = KwModel::instance()) {
        KwStatusArray* overlay = model->statusArray();
        QSlider* slider = opacitySlider_;
        // Set once by hand, since valueChanged fires only on the next move.
        overlay->setMaskOpacity(sliderFraction(*slider));
        // The overlay is the connection's context object, so Qt drops the connection when the
        // overlay is destroyed and the lambda cannot run with a dangling pointer. The slider is
        // the sender and so outlives each call.
        connect(slider, &QSlider::valueChanged, overlay, [overlay, slider] {
            overlay->setMaskOpacity(sliderFraction(*slider));
        });
    }
}

// A free function, so it names ViewOptions::tr explicitly to have its texts looked up in the
// panel's translation context. Each arg call applies only to the tr text just before it, not to
// the whole concatenation.
static QString resolutionHelp()
{
    const QString name = ViewOptions::tr("Workspace Resolution");
    return QStringLiteral("<p><b>") + name + QStringLiteral("</b></p>")
        + ViewOptions::tr("<p>When loading the image into %1, the Workspace resolution (expressed as a ratio "
                          "&mdash; workspace pixels : original image pixels) is set automatically to maintain "
                          "good operational speeds.</p><p>")
              .arg(productName())
        + QStringLiteral("This may be manually overridden.")
        + QStringLiteral("A lower working resolution / higher ratio (e.g., 1:4) can speed up many operations, "
                         "at a small cost to the accuracy of object finding.</p>")
        + QStringLiteral("<p><b><i>Consider: </i></b>When loading a very large image, cancel the loading process "
                         "immediately and manually adjust the Workspace Resolution. This saves time waiting for "
                         "the image to load and then adjusting the resolution.</p>")
        + ViewOptions::tr("<p><b><i>Note:</i></b> The final cut-out always retains the resolution of the original "
                          "image. If you change the workspace resolution any existing <b>Masks</b> %1 will "
                          "<b><i>be deleted</i></b>.</p>")
              .arg(ViewOptions::tr("and <b>Patches</b>"))
        + learnMoreLink(kHelpPage);
}

void ViewOptions::buildResolutionPart()
{
    auto* label = new QLabel(tr("Workspace Resolution") + QStringLiteral(":"));
    // Fills the two-way table between ratio text and divisor, such as "1:4" and 4. QMap sorts by
    // text, and the box is filled in that order: single digits come out ascending, but "1:16"
    // would land between "1:1" and "1:2".
    for (int divisor : {1, 2, 4, 8})
        resolutionMap_.insert(QStringLiteral("1:%1").arg(divisor), divisor);
    resolutionBox_ = new PersistentWidget<QComboBox, QString>(kGroup, QStringLiteral("Workspace Resolution"),
                                                              QStringLiteral("1:1"), persistOptions());
    const QString tip = tr("Workspace Resolution") + tr(" (Workspace:Source)");
    const QString help = resolutionHelp();
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(resolutionBox_)}) {
        w->setToolTip(tip);
        w->setWhatsThis(help);
    }
    layout_->addWidget(label);
    layout_->addWidget(resolutionBox_);
    fillResolutionBox();
    // Connected only now, so the selection above does not change the model a second time.
    connect(resolutionBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { changeResolutionSlot(resolutionBox_->itemText(index)); });
    resolutionBox_->setEnabled(true);
}

// Fills the box from the table and settles who decides the starting resolution. With persistence
// on, the restored text wins and is pushed into the model; otherwise the box follows the model's
// present divisor.
void ViewOptions::fillResolutionBox()
{
    // Read before the items change, because removing and adding items can move the current
    // selection.
    const QString restored = resolutionBox_->currentText();
    const int restoredIndex = resolutionBox_->findText(restored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An entry already in the box is taken out first, otherwise the loop below would list the same
    // ratio twice.
    if (restoredIndex >= 0)
        resolutionBox_->removeItem(restoredIndex);
    for (auto it = resolutionMap_.cbegin(); it != resolutionMap_.cend(); ++it)
        addComboItem(*resolutionBox_, it.key());

    KwModel* model = KwModel::instance();
    if (persistOptions()) {
        selectComboItemByText(*resolutionBox_, restored);
        if (model)
            model->changeResolution(resolutionMap_.value(resolutionBox_->currentText()));
        emit modified();
    } else if (model) {
        // A divisor outside the table, such as 3, gives an empty text and leaves the selection
        // alone.
        const QString current = resolutionMap_.key(model->resolutionDivisor());
        if (!current.isEmpty())
            selectComboItemByText(*resolutionBox_, current);
    }
}

// Shows a resolution that was changed elsewhere. Moving to another entry emits
// currentIndexChanged, so changeResolutionSlot runs and hands the divisor back to the model: 4
// selects "1:4", which maps to 4 again. Selecting the entry already shown emits nothing, which
// ends the round trip.
void ViewOptions::syncResolutionSlot(int, int newRes)
{
    const QString text = resolutionMap_.key(newRes, QStringLiteral("1:1"));
    resolutionBox_->setCurrentIndex(resolutionBox_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Translates the chosen text back to its divisor, "1:8" to 8, for the model. The modification is
// reported even when no model exists.
void ViewOptions::changeResolutionSlot(QString text)
{
    if (KwModel* model = KwModel::instance())
        model->changeResolution(resolutionMap_.value(text));
    emit modified();
}

void ViewOptions::setShowVectorEdges(bool show)
{
    // Silences the box's toggle signals until the end of the scope, so whoever calls this does not
    // get its own change echoed back.
    const QSignalBlocker blocker(showEdgesBox_);
    showEdgesBox_->setChecked(show);
}

// Greys the box out and clears its tick, then brings the user's choice back on enabling. A ticked
// box is remembered as true, shown unticked while disabled, and ticked again afterwards.
void ViewOptions::setShowVectorEdgesEnabled(bool enabled)
{
    // Needed for more than speed: a second disabling in a row would otherwise remember the cleared
    // tick as the user's choice. isEnabledTo(this) looks at the box's own state and ignores a
    // disabled parent of the panel.
    if (showEdgesBox_->isEnabledTo(this) == enabled)
        return;
    if (!edgesRemembered_) {
        rememberedEdges_ = showEdgesBox_->isChecked();
        edgesRemembered_ = true;
    }
    if (!enabled) {
        rememberedEdges_ = showEdgesBox_->isChecked();
        showEdgesBox_->setChecked(false);
        showEdgesBox_->setEnabled(false);
    } else {
        showEdgesBox_->setChecked(rememberedEdges_);
        showEdgesBox_->setEnabled(true);
    }
}

void ViewOptions::showVectorEdgesSlot(bool show)
{
    emit showVectorEdges(show);
}

// A percentage of the maximum in whole numbers, rounded down: 153 * 100 / 255 gives 60, and the
// minimum 26 gives 10. Needs both the label and the slider to exist.
void ViewOptions::updateMaskLabel(int value)
{
    opacityLabel_->setText(QStringLiteral("%1: %2%").arg(tr("Mask Opacity")).arg(value * 100 / opacitySlider_->maximum()));
}
