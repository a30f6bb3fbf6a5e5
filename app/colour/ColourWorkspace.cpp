/*
 * Runs the window around the colour plot and ties it to the model, the mask overlay and the
 * sampler tool. Changes of image, status or region mark the plot for a rebuild, while the form's
 * controls set its mode, channels, resolution and viewed statuses. A selection made in the plot
 * travels by signal to the overlay, and goTo() reads it back from there as an image, turns it into
 * a stroke and submits it as a command. The channel pair is held here and must be passed on to the
 * plot and both axes together. An event filter on the surrounding widgets turns presses just
 * outside the plot into drags that start at its edge.
 */
#include "colour/ColourWorkspace.h"

#include "canvas/KwTool.h"
#include "colour/ColourWorkspaceSelectTool.h"
#include "colour/MenuRunner.h"
#include "engine/SorvaneThread.h"
#include "model/KwBrushing.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SvCmdSelect.h"
#include "model/TsSourceImage.h"
#include "support/HelpLinks.h"
#include "support/KwColor.h"
#include "support/PersistentOptions.h"

#include "ui_ColourWorkspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

const char kHelpPage[] = "4-Tessaro_Tools/Using_the_Color_Workspace.htm";

// A small downward triangle for the axis choosers.
QIcon chooserIcon()
{
    QPixmap pixmap(9, 9);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the middle pixel of the 9 x 9 pixmap, so the triangle can be given in
    // coordinates from -4 to 4.
    painter.translate(4, 4);
    QPainterPath triangle;
    triangle.moveTo(-3, -4);
    triangle.lineTo(3, -4);
    triangle.lineTo(0, 4);
    triangle.closeSubpath();
    painter.setBrush(QApplication::palette().color(QPalette::Button).darker(130));
    painter.setPen(QPen(Qt::black));
    painter.drawPath(triangle);
    return QIcon(pixmap);
}

// The stroke colour of a reassignment, from the workspace colours when they exist.
QColor reassignmentColour(int status)
{
    // Also the answer for Unassigned, which has no branch of its own below.
    PersistentOptions::ColourIndex index = PersistentOptions::PatchOrForcedEdge;
    if (status == SvPixelStatus::Keep)
        index = PersistentOptions::KeepMask;
    else if (status == SvPixelStatus::Delete)
        index = PersistentOptions::DeleteMask;
    else if (status == SvPixelStatus::Complex)
        index = PersistentOptions::BlendMask;
    if (PersistentOptions* options = PersistentOptions::instance())
        return options->colour(index).color();
    return PersistentOptions::defaultColour(index);
}

// One bit per kept workspace pixel: set where the highlight index is not 0.
QImage highlightBitmap(const QImage& highlight, const QSize& size)
{
    QImage bitmap(size, QImage::Format_Mono);
    bitmap.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Starts with no pixel selected, which is also the result when there is no highlight.
    bitmap.fill(0);
    if (highlight.isNull() || size.isEmpty())
        return bitmap;
    // Index 0 means not selected, so the scaling must pick whole indexes. The fast transformation
    // copies the nearest pixel; blending neighbours would make up values at the selection's edge.
    const QImage scaled = highlight.size() == size
        ? highlight.convertToFormat(QImage::Format_Indexed8)
        : highlight.convertToFormat(QImage::Format_Indexed8).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    for (int y = 0; y < size.height(); ++y) {
        const uchar* in = scaled.constScanLine(y);
        for (int x = 0; x < size.width(); ++x)
            if (in[x] != 0)
                bitmap.setPixel(x, y, 1);
    }
    return bitmap;
}

} // namespace

// ---- Window --------------------------------------------------------------------------------

ColourWorkspace::ColourWorkspace(QWidget* parent, QMenu* menu, const QString& shortcutText)
    : KwSubWindow(parent, QStringLiteral("Color Workspace"), tr("Color Workspace"), menu, shortcutText),
      ui_(std::make_unique<Ui::ColourWorkspace>())
{
    auto* content = new QWidget;
    ui_->setupUi(content);
    setWidget(content);
    // The form's own icons serve as the "on" state and the crossed copies are made once here. The
    // order of the four buttons must match the one in setViewIcon(), which uses the same indexes.
    QToolButton* views[4] = {ui_->viewUnassigned_, ui_->viewKeep_, ui_->viewDrop_, ui_->viewBlend_};
    for (int i = 0; i < 4; ++i) {
        onIcons_[i] = views[i]->icon();
        offIcons_[i] = crossedEyeIcon(onIcons_[i]);
    }
    setResizable(true);
    setHelpTexts();
    connectForm();
    connectOverlay();
    // The position in this list is the channel number: chooseChannel() returns the index of the
    // chosen name as the channel, so the order may not change on its own.
    channelNames_ = {tr("Hue"), tr("Lightness"), tr("Saturation"), tr("Red"), tr("Green"), tr("Blue")};
    display()->setChannels(horizontal_, vertical_);
    for (AxisWidget* axis : {ui_->horizontalAxis_, ui_->verticalAxis_}) {
        axis->setChannelNames(channelNames_);
        axis->setDisplay(display());
    }
    ui_->horizontalAxis_->setChannel(horizontal_);
    ui_->verticalAxis_->setChannel(vertical_);
    ui_->verticalAxis_->setOrientation(Qt::Vertical);
    ui_->verticalAxis_->resetSizeHint();
    // The filter watches the window and the widgets around the plot, not the plot itself, which
    // has its own mouse handlers. Mouse tracking makes Qt send moves with no button held, which
    // the hover cursor needs. As a child of the window the filter is deleted with it.
    filter_ = new CWSMouseEventFilter(this);
    for (QWidget* w : {static_cast<QWidget*>(this), content, static_cast<QWidget*>(ui_->horizontalAxis_),
             static_cast<QWidget*>(ui_->verticalAxis_), static_cast<QWidget*>(ui_->colourDisplayFrame_)}) {
        w->installEventFilter(filter_);
        w->setMouseTracking(true);
    }
    setCursors();
    ui_->horizontalAxisChooser_->setIcon(chooserIcon());
    ui_->verticalAxisChooser_->setIcon(chooserIcon());
}

// Defined here, where the generated form class is complete, because the unique_ptr has to be able
// to delete it.
ColourWorkspace::~ColourWorkspace() = default;

ColourDisplay* ColourWorkspace::display() const
{
    return ui_->colourDisplay_;
}

void ColourWorkspace::connectForm()
{
    KwModel* model = KwModel::instance();
    connect(model, &KwModel::tellImageChanged, this, &ColourWorkspace::imageChanged);
    // The second route into imageChanged(): when the workspace image was not ready at the first
    // call, this one fetches it once it has been reduced.
    connect(model, &KwModel::workspaceImageReady, this, [this, model] { imageChanged(model->sourceImage()); });
    connect(model, &KwModel::statusImageChanged, this, &ColourWorkspace::statusImageChanged);
    connect(model, &KwModel::activeRegionChanged, this, &ColourWorkspace::regionChanged);
    connect(model, &KwModel::toolChanged, this, qOverload<>(&ColourWorkspace::updateVisibilitySlot));
    // The region signal is connected twice on purpose: regionChanged() refreshes the plot, and
    // this overload decides whether the window is shown.
    connect(model, &KwModel::activeRegionChanged, this,
        qOverload<KwRegion*, KwModel::Permanence>(&ColourWorkspace::updateVisibilitySlot));
    connect(ui_->histogramMode_, &QToolButton::clicked, this, &ColourWorkspace::modeChanged);
    connect(ui_->colourMapMode_, &QToolButton::clicked, this, &ColourWorkspace::modeChanged);
    // Each view button has two slots, called in the order of connection: first its own icon is
    // switched, then the viewed statuses are read from all four buttons.
    connect(ui_->viewUnassigned_, &QToolButton::clicked, this, &ColourWorkspace::viewUnassignedChangedSlot);
    connect(ui_->viewKeep_, &QToolButton::clicked, this, &ColourWorkspace::viewKeepChangedSlot);
    connect(ui_->viewDrop_, &QToolButton::clicked, this, &ColourWorkspace::viewDropChangedSlot);
    connect(ui_->viewBlend_, &QToolButton::clicked, this, &ColourWorkspace::viewBlendChangedSlot);
    for (QToolButton* b : {ui_->viewUnassigned_, ui_->viewKeep_, ui_->viewDrop_, ui_->viewBlend_})
        connect(b, &QToolButton::clicked, this, &ColourWorkspace::statusesViewedChanged);
}

void ColourWorkspace::connectOverlay()
{
    KwStatusArray* overlay = KwModel::instance()->statusArray();
    ColourDisplay* d = display();
    using Flags = const std::vector<bool>&;
    using channel = Dv::colour::channel;
    using St = SvPixelStatus::Value;
    // Without an overlay the window still works as a plot; the highlight just has no receiver, and
    // the remaining connections are made regardless.
    if (overlay) {
        connect(overlay, &KwStatusArray::statusChanged, d, &ColourDisplay::statusArrayChanged);
        // The plot has one signal form for the histogram's flags and one for the plane's bits, so
        // each must be connected separately, both here and for the reassignment buttons below.
        connect(d, qOverload<Flags, channel, St>(&ColourDisplay::highlightChanged), overlay,
            qOverload<Flags, channel, St>(&KwStatusArray::highlightChanged));
        connect(d, qOverload<QImage, channel, channel, St>(&ColourDisplay::highlightChanged), overlay,
            qOverload<QImage, channel, channel, St>(&KwStatusArray::highlightChanged));
        connect(d, &ColourDisplay::unHighlit, overlay, &KwStatusArray::unHighlight);
    }
    connect(ui_->toUnassigned_, &QToolButton::clicked, this, &ColourWorkspace::toUnassigned);
    connect(ui_->toKeep_, &QToolButton::clicked, this, &ColourWorkspace::toKeep);
    connect(ui_->toDrop_, &QToolButton::clicked, this, &ColourWorkspace::toDrop);
    connect(ui_->toBlend_, &QToolButton::clicked, this, &ColourWorkspace::toBlend);
    connect(d, qOverload<Flags, channel, St>(&ColourDisplay::highlightChanged), this,
        &ColourWorkspace::updateReassignmentButtons);
    connect(d, qOverload<QImage, channel, channel, St>(&ColourDisplay::highlightChanged), this,
        &ColourWorkspace::updateReassignmentButtons);
    // Connected to pressed rather than clicked, so the menu opens as the mouse button goes down.
    // chooseAxis() therefore has to raise the button again itself.
    connect(ui_->horizontalAxisChooser_, &QToolButton::pressed, this, &ColourWorkspace::chooseHorizontalAxis);
    connect(ui_->verticalAxisChooser_, &QToolButton::pressed, this, &ColourWorkspace::chooseVerticalAxis);
    connect(ui_->colourBits_, &QSlider::valueChanged, this, &ColourWorkspace::colourBitsChanged);
}

// A widget without a cursor of its own shows its parent's. The event filter sets a cross on the
// widgets around the plot, so the buttons and the slider get an explicit arrow to keep it from
// showing over them.
void ColourWorkspace::setCursors()
{
    display()->setCursor(Qt::CrossCursor);
    for (QToolButton* b : findChildren<QToolButton*>())
        b->setCursor(Qt::ArrowCursor);
    ui_->colourBits_->setCursor(Qt::ArrowCursor);
}

QString ColourWorkspace::windowHelp()
{
    return tr("<p><b>Color Workspace</b></p><p>Displays colors from the Patch or whole image. This is a useful tool for making fine mask selections.</p><p>To make a selection in the Color Workspace, click and drag over the area of interest. The selection will be highlighted in yellow in the Color Workspace <b><i>and</i></b> in the image. To add further selections hold down the <b>Shift</b> key while dragging the mouse, to subtract from selections hold down <b>Alt</b> while dragging the mouse.</p><p>Assign your selection to a Mask by clicking the appropriate &lsquo;mask bucket&rsquo; icon.</p><p><b><i>Consider:</i></b> For very fine selections, consider moving the Color Workspace <b>Resolution</b> slider to &lsquo;Fine&rsquo;. Also remember to check that you have the right <b>Views</b> open &mdash; e.g., to see colors that have not been assigned a mask, make sure the <b>Unassigned View</b> icon is turned on.</p>")
        + learnMoreLink(QLatin1String(kHelpPage));
}

void ColourWorkspace::setHelpTexts()
{
    const QString link = learnMoreLink(QLatin1String(kHelpPage));
    setWhatsThis(windowHelp());
    const QString bucket = tr("<p><b>Assign to Masks</b></p><p>Having made a selection(s) in the <b>Color Workspace</b>, assign your selection to a Mask using the &lsquo;bucket&rsquo; icons below:</p><ul><li> Add <b>Keep Mask</b> to selection.</li><li> Add <b>Delete Mask</b> to selection.</li><li> Add <b>Blend Mask</b> to selection.</li></ul><p><b><i>Note:</i></b> Below the above &lsquo;bucket&rsquo; icons in the Color Workspace there is a &lsquo;blank&rsquo; bucket. Use this to clear all masks from a selection in the Color Workspace.</p>") + link;
    for (QWidget* w : {ui_->toKeep_, ui_->toDrop_, ui_->toBlend_, ui_->toUnassigned_})
        w->setWhatsThis(bucket);
    ui_->colourBits_->setWhatsThis(tr("<p><b>Resolution</b></p><p>When working on intricate areas needing more precise masking, move the slider to the right (towards &lsquo;Fine&rsquo;). This will produce more detail within the histogram / 2D color chart.<p><p>Moving the slider in the other direction has the opposite effect. &lsquo;Coarse&rsquo; settings are best for less complicated images or those where the distinction between foreground and background are more obvious.</p>") + link);
    const QString views = tr("<p><b>View from Masks</b></p><p>Control what masks(either in a Patch or for full image) are shown in the Color Workspace. All of the options below may be viewed together.</p><ul><li> View areas with no mask assigned.</li><li> View areas assigned to <b>Keep Mask</b>.</li><li> View areas assigned to <b>Delete Mask</b>.</li><li> View areas assigned to <b>Blend Mask</b>.</li></ul>") + link;
    for (QWidget* w : {ui_->viewUnassigned_, ui_->viewKeep_, ui_->viewDrop_, ui_->viewBlend_})
        w->setWhatsThis(views);
    const QString mode = tr("<p><b>Mode</b></p><p><b>Histogram:</b> Maps selected area along horizontal axis (Photoshop behaviour) in vertical columns. The map is divided into small ranges. Selections in Histogram mode are made by selecting columns along the horizontal axis (Photoshop behaviour).</p><p><b>2D Color Map:</b> Maps selected area&rsquo;s color properties on both the horizontal and vertical axes. Selections in the 2D Color Map mode are made by clicking and dragging a marquee over the area of interest.</p><p>Each selection will be highlighted in yellow in the Color Workspace <b><i>and</i></b> in the image. To add to selections hold down the <b>Shift</b> key while dragging the mouse, to subtract hold down <b>Alt</b> while dragging the mouse.</p><p>Assign your selection to a Mask by clicking the appropriate &lsquo;mask bucket&rsquo; icon.</p><p><b><i>Consider:</i></b> For very fine selections moving the <b>Color Workspace Resolution</b> slider to fine.</p>") + link;
    ui_->histogramMode_->setWhatsThis(mode);
    ui_->colourMapMode_->setWhatsThis(mode);
    const QString horizontal = tr("<p><b>Horizontal Axis</b></p><p>You can select a property to show on the <b>Graph Horizontal</b> axis using the drop down menu.</p><p>The following properties can be mapped: Red, Green, Blue color component, Hue, Lightness and Saturation.</p><p><b><i>Consider:</i></b> In <b>2D Map Mode</b> you cannot map the same property on both <b>Graph</b> axes &mdash; changing one will occasionally change the other. In <b>Histogram Mode</b> the vertical <b>Graph</b> axis always shows frequency.</p>") + link;
    ui_->horizontalAxis_->setWhatsThis(horizontal);
    ui_->horizontalAxisChooser_->setWhatsThis(horizontal);
    const QString vertical = tr("<p><b>Vertical Axis</b></p><p>You can select a property to show on the <b>Graph Vertical</b> axis using the drop down menu.</p><p>The following properties can be mapped: Red, Green, Blue color component, Hue, Lightness and Saturation.</p><p><b><i>Consider:</i></b> In <b>2D Map Mode</b> you cannot map the same property on both <b>Graph</b> axes &mdash; changing one will occasionally change the other. In <b>Histogram Mode</b> the vertical <b>Graph</b> axis always shows frequency.</p>") + link;
    ui_->verticalAxis_->setWhatsThis(vertical);
    ui_->verticalAxisChooser_->setWhatsThis(vertical);
}

// ---- Slots ---------------------------------------------------------------------------------

void ColourWorkspace::opacityChanged(int)
{
    display()->update();
}

void ColourWorkspace::imageChanged(const TsSourceImage* image)
{
    // Dropped first, so that while the new image is still being reduced the window does not keep
    // the old one, whose size goTo() would use for its stroke.
    workspaceImage_ = QImage();
    // A camera photo's workspace image is reduced on a thread of its own: the window takes
    // it when it is in (workspaceImageReady) and meanwhile goes on with its events.
    if (image && KwModel::instance()->startWorkspaceImage())
        workspaceImage_ = image->workspacePixmap().toImage();
    // The selection was made on the previous image, so it is cleared, and the announcement makes
    // the overlay drop its highlight too.
    display()->unHighlight();
    display()->markForRebuild();
    display()->update();
}

// A status change alters which pixels are counted but not the meaning of the selected channel
// values, so the selection is kept, unlike after an image change.
void ColourWorkspace::statusImageChanged(const QImage*)
{
    display()->markForRebuild();
    display()->update();
}

void ColourWorkspace::regionChanged(KwRegion*, KwModel::Permanence permanence)
{
    // Regions that are active just temporarily do not trigger a recount.
    if (permanence != KwModel::Permanent)
        return;
    display()->markForRebuild();
    display()->update();
}

void ColourWorkspace::modeChanged()
{
    const int mode = ui_->histogramMode_->isChecked() ? ColourDisplay::HistogramMode : ColourDisplay::PlaneMode;
    // A click on the mode already shown must not fall through, or it would clear the selection.
    if (mode == display()->mode())
        return;
    display()->setMode(mode);
    display()->setMouseTracking(false);
    // The histogram selects along one channel and the plane over two, so a selection is not
    // carried from one mode to the other.
    display()->unHighlight();
    display()->update();
    ui_->horizontalAxis_->update();
    ui_->verticalAxis_->update();
}

// One bit per button: Unassigned 1, Keep 2, Drop 4, Blend 8. With Unassigned and Drop pressed the
// result is 5, with all four it is 15, and with none it is 0, which leaves the plot without bins.
int ColourWorkspace::statusesViewed() const
{
    return (ui_->viewUnassigned_->isChecked() ? 1 : 0) | (ui_->viewKeep_->isChecked() ? 2 : 0)
        | (ui_->viewDrop_->isChecked() ? 4 : 0) | (ui_->viewBlend_->isChecked() ? 8 : 0);
}

void ColourWorkspace::statusesViewedChanged(bool)
{
    const auto mask = std::uint8_t(statusesViewed());
    ColourDisplay* d = display();
    // The mask is kept in two places: the display sends it along with the highlight, and the
    // distribution uses it to choose the pixels it counts. Both must be set, or the plot and the
    // highlighted pixels would disagree.
    d->setStatusesMask(mask);
    d->distribution().setStatusesMask(mask);
    d->distribution().setBinsStale(true);
    d->markForRebuild();
    // The selection itself has not changed, and an unchanged one is normally not announced again;
    // forcing it lets the overlay learn the new statuses.
    d->setForceNextEmission(true);
    d->emitHighlight();
    d->update();
    d->emitHighlight();
}

void ColourWorkspace::colourBitsChanged(int bits)
{
    // The display also fits its committed selection to the new bins and announces it, so nothing
    // is cleared here.
    display()->setColourBits(bits);
    display()->update();
}

// Called for both forms of the highlight signal and takes none of their arguments; it asks the
// display instead, so one slot serves both modes. An empty selection disables all four buckets.
void ColourWorkspace::updateReassignmentButtons()
{
    const bool on = !display()->selectionEmpty();
    for (QToolButton* b : {ui_->toKeep_, ui_->toDrop_, ui_->toBlend_, ui_->toUnassigned_})
        b->setEnabled(on);
}

void ColourWorkspace::setViewIcon(int index, bool on)
{
    QToolButton* views[4] = {ui_->viewUnassigned_, ui_->viewKeep_, ui_->viewDrop_, ui_->viewBlend_};
    views[index]->setIcon(on ? onIcons_[index] : offIcons_[index]);
}

// The argument is the button's checked state after the click, so the icon follows it directly.
void ColourWorkspace::viewUnassignedChangedSlot(bool on) { setViewIcon(0, on); }
void ColourWorkspace::viewKeepChangedSlot(bool on) { setViewIcon(1, on); }
void ColourWorkspace::viewDropChangedSlot(bool on) { setViewIcon(2, on); }
void ColourWorkspace::viewBlendChangedSlot(bool on) { setViewIcon(3, on); }

// Sets just the check box, which goTo() reads at the moment of a reassignment.
void ColourWorkspace::setAutoBlend(bool on)
{
    ui_->autoBlend->setChecked(on);
}

// ---- Reassignment --------------------------------------------------------------------------

void ColourWorkspace::goTo(int status)
{
    // Accepts exactly one of the four statuses; a combination of them or any other value is
    // ignored without touching the selection.
    if (status != SvPixelStatus::Unassigned && status != SvPixelStatus::Keep && status != SvPixelStatus::Delete
        && status != SvPixelStatus::Complex)
        return;
    KwModel* model = KwModel::instance();
    const QImage highlight = model->statusArray() ? model->statusArray()->highlightImage() : QImage();
    KwBrushing stroke(reassignmentColour(status));
    // The highlight is brought to the size of the workspace image. Without an overlay the bitmap
    // has no set pixel, and while no workspace image is held its size is empty.
    stroke.brushing().setImage(highlightBitmap(highlight, workspaceImage_.size()));
    // The command takes the option inverted: a ticked box becomes 0.
    const int noAutoBlend = ui_->autoBlend->isChecked() ? 0 : 1;
    // release() gives up the stroke's unique ownership, so from here on the command receives a raw
    // pointer that this function no longer frees.
    submitCommand(new SvCmdSelect(model, stroke.takeBrushing().release(), 15, status, SvSelectMode::Exact, noAutoBlend));
    // Has to come last: clearing the selection makes the overlay drop the highlight from which the
    // stroke was made.
    display()->unHighlight();
}

// ---- Axes ----------------------------------------------------------------------------------

int ColourWorkspace::compatibleChannel(int chosen, int other)
{
    // An invalid choice changes nothing on the other axis.
    if (chosen < 0 || chosen > 5)
        return other;
    const bool hsl = chosen < 3;
    const bool sameGroup = other >= 0 && other <= 5 && (other < 3) == hsl;
    if (sameGroup && other != chosen)
        return other;
    const int first = hsl ? 0 : 3;
    return chosen == first ? first + 1 : first;
}

int ColourWorkspace::chooseChannel(QToolButton* chooser, int current)
{
    QMenu menu(this);
    // Filled in channel order, so an action's position in this list is its channel number.
    QList<QAction*> actions;
    for (int i = 0; i < channelNames_.size(); ++i) {
        QAction* a = menu.addAction(channelNames_.at(i));
        a->setCheckable(true);
        a->setChecked(i == current);
        actions << a;
    }
    // A widget's geometry is given in its parent's coordinates, so the parent does the mapping.
    // The menu opens at the chooser's lower left corner.
    const QPoint corner = chooser->parentWidget()->mapToGlobal(chooser->geometry().bottomLeft());
    QAction* chosen = colourws::runMenu(menu, corner);
    // -1 reports that the menu was closed without a choice; 0 is a valid channel.
    return chosen ? int(actions.indexOf(chosen)) : -1;
}

void ColourWorkspace::chooseAxis(bool horizontal)
{
    QToolButton* chooser = horizontal ? ui_->horizontalAxisChooser_ : ui_->verticalAxisChooser_;
    // References to the members themselves, so the same code serves both axes and the assignments
    // below change the window's channel pair.
    int& mine = horizontal ? horizontal_ : vertical_;
    int& other = horizontal ? vertical_ : horizontal_;
    const int chosen = chooseChannel(chooser, mine);
    // Cancelling or picking the current channel keeps the selection and the bins.
    if (chosen >= 0 && chosen != mine) {
        other = compatibleChannel(chosen, other);
        mine = chosen;
        // Both channels are passed on even though one was chosen, because compatibleChannel() may
        // have changed the other as well.
        display()->setChannels(horizontal_, vertical_);
        ui_->horizontalAxis_->setChannel(horizontal_);
        ui_->verticalAxis_->setChannel(vertical_);
        ui_->horizontalAxis_->update();
        ui_->verticalAxis_->update();
        // The selected values belong to the old channels and would mark unrelated colours on the
        // new ones.
        display()->unHighlight();
    }
    // Outside the condition, because the button must come up after a cancelled menu too.
    chooser->setDown(false);
}

void ColourWorkspace::chooseHorizontalAxis() { chooseAxis(true); }
void ColourWorkspace::chooseVerticalAxis() { chooseAxis(false); }

// ---- Visibility ----------------------------------------------------------------------------

void ColourWorkspace::updateVisibilitySlot()
{
    KwTool* current = KwTool::currentTool();
    // The first call records the current tool, so it is not taken for a change of tool. A separate
    // flag is needed since a null tool cannot tell "not seen yet" from "no tool".
    if (!lastToolKnown_) {
        lastTool_ = current;
        lastToolKnown_ = true;
    }
    KwTool* sampler = selectTool_.data();
    const bool changed = current != lastTool_.data();
    // A switch between two tools that are both not the sampler leaves the window as it is. Without
    // this, picking an ordinary tool would show or hide it again.
    if (changed && current != sampler && lastTool_.data() != sampler) {
        lastTool_ = current;
        return;
    }
    const bool samplerCurrent = sampler && current == sampler;
    // Once the user has closed the window, an active region no longer brings it back; just the
    // sampler tool does. Otherwise either of the two is enough to show it.
    const bool wanted = closedByUser() ? samplerCurrent
                                       : (KwModel::instance()->activeRegion() != nullptr || samplerCurrent);
    if (wanted)
        toggleViewSlot(true);
    else
        closeViewSlot();
    lastTool_ = current;
}

void ColourWorkspace::updateVisibilitySlot(KwRegion*, KwModel::Permanence permanence)
{
    // Temporary region changes must not make the window flicker open or shut.
    if (permanence == KwModel::Permanent)
        updateVisibilitySlot();
}

void ColourWorkspace::hideEvent(QHideEvent* event)
{
    KwSubWindow::hideEvent(event);
    ColourWorkspaceSelectTool* sampler = selectTool_.data();
    // Acts just when the sampler is the current tool and knows its predecessor. Hiding the window
    // then hands control back to that tool, since the sampler's picks feed the plot that has just
    // disappeared.
    if (!sampler || KwTool::currentTool() != sampler || !sampler->previousTool())
        return;
    KwTool* previous = sampler->previousTool();
    // The selector callback takes precedence when one is set; otherwise the tool is installed
    // directly.
    if (toolSelector_)
        toolSelector_(previous);
    else
        previous->installSlot();
}

void ColourWorkspace::closeEvent(QCloseEvent* event)
{
    // Accepting lets Qt hide the window, so the return to the previous tool happens in hideEvent()
    // and needs no copy here.
    event->accept();
}

ColourWorkspaceSelectTool* ColourWorkspace::selectTool() const
{
    return selectTool_.data();
}

void ColourWorkspace::setSelectTool(ColourWorkspaceSelectTool* tool)
{
    // The old tool is unwired first, so it no longer feeds the plot, and passing the same tool
    // twice does not double its connections. If it has already been destroyed the pointer is null
    // and Qt has removed the connections itself.
    if (ColourWorkspaceSelectTool* old = selectTool_.data()) {
        disconnect(old, &ColourWorkspaceSelectTool::colourPicked, display(), &ColourDisplay::colourPicked);
        disconnect(display(), &ColourDisplay::clickInColourDisplay, old, &KwTool::installSlot);
    }
    selectTool_ = tool;
    if (tool) {
        // The link runs both ways: colours picked by the tool select bins in the plot, and a click
        // in the plot installs the tool. A null tool leaves the plot without either.
        connect(tool, &ColourWorkspaceSelectTool::colourPicked, display(), &ColourDisplay::colourPicked);
        connect(display(), &ColourDisplay::clickInColourDisplay, tool, &KwTool::installSlot);
    }
}

QIcon crossedEyeIcon(const QIcon& icon)
{
    // The icon may deliver a smaller pixmap than asked for, so the cross is measured from the real
    // size. At 64 x 64 it spans 32..62 across and 2..32 down, the upper right quarter.
    QPixmap pixmap = icon.pixmap(QSize(64, 64), QIcon::Normal, QIcon::Off);
    if (pixmap.isNull())
        return icon;
    const int w = pixmap.width();
    const int h = pixmap.height();
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    painter.drawLine(w / 2, 2, w - 2, h / 2);
    painter.drawLine(w / 2, h / 2, w - 2, 2);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// ---- Edge drags ----------------------------------------------------------------------------

CWSMouseEventFilter::CWSMouseEventFilter(ColourWorkspace* workspace) : QObject(workspace), workspace_(workspace) {}

// Works in global coordinates, because the events come from several widgets with different
// origins. Each zone is a strip kBand pixels deep along one side. With left = 100 and a width of
// 256, Left ends at x = 100 and Right begins at 356, the first column past the display. Points
// diagonally off a corner belong to no zone.
EdgeZone CWSMouseEventFilter::zoneAt(const QPoint& p) const
{
    const ColourDisplay* d = workspace_->display();
    const QPoint origin = d->mapToGlobal(QPoint(0, 0));
    const int left = origin.x(), top = origin.y();
    const int right = left + d->width(), bottom = top + d->height();
    const int x = p.x(), y = p.y();
    const bool besideRows = top <= y && y < bottom;
    if (left - kBand < x && x <= left && besideRows)
        return EdgeZone::Left;
    if (right <= x && x < right + kBand && besideRows)
        return EdgeZone::Right;
    // The strips above and below exist just in plane mode, as a histogram selection has no
    // vertical extent.
    if (d->mode() == ColourDisplay::PlaneMode && left <= x && x < right) {
        if (top - kBand < y && y <= top)
            return EdgeZone::Above;
        if (bottom <= y && y < bottom + kBand)
            return EdgeZone::Below;
    }
    return EdgeZone::None;
}

// Returning true keeps the event from the watched widget, false lets it through. Presses are held
// back just when they start an edge drag, moves and the left release just while one is running.
bool CWSMouseEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return pressed(widget, static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return moved(widget, static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return released(widget, static_cast<QMouseEvent*>(event));
    default:
        return false;
    }
}

bool CWSMouseEventFilter::pressed(QWidget* widget, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // Forgets a drag whose release did not arrive, so the new press starts from a clean state.
    edgeDrag_ = false;
    const EdgeZone zone = zoneAt(event->globalPosition().toPoint());
    if (zone == EdgeZone::None)
        return false;
    edgeDrag_ = true;
    ColourDisplay* d = workspace_->display();
    // The display gets no press event, just the zone and the note that the press was outside; the
    // moves passed on later find the drag's starting side there.
    d->setEdgeZone(zone);
    d->setPressedInside(false);
    if (widget->cursor().shape() != Qt::CrossCursor)
        widget->setCursor(Qt::CrossCursor);
    return true;
}

bool CWSMouseEventFilter::moved(QWidget* widget, QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (!edgeDrag_) {
        // With no edge drag running, a move serves just to show whether a press here would start
        // one.
        updateHoverCursor(widget, global);
        return false;
    }
    ColourDisplay* d = workspace_->display();
    const QPoint p = d->mapFromGlobal(global);
    // Moves off the display are swallowed without being passed on, so the drag stays at the last
    // point inside. The event is rebuilt because its position must be in the display's
    // coordinates, not the watched widget's.
    if (d->rect().contains(p)) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), event->globalPosition(), event->button(), event->buttons(),
            event->modifiers());
        d->handleMouseMove(&move);
    }
    return true;
}

bool CWSMouseEventFilter::released(QWidget* widget, QMouseEvent* event)
{
    // Another button's release during an edge drag neither ends it nor is held back.
    if (!edgeDrag_ || event->button() != Qt::LeftButton)
        return false;
    // A release off the display still ends the drag there: the display clamps the point
    // into its rectangle and commits at the clamped position.
    ColourDisplay* d = workspace_->display();
    const QPoint global = event->globalPosition().toPoint();
    const QPoint p = d->mapFromGlobal(global);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), event->globalPosition(), event->button(),
        event->buttons(), event->modifiers());
    d->handleMouseRelease(&release);
    edgeDrag_ = false;
    // The pointer may have left the zone during the drag, when the cursor was not being updated,
    // so it is put right now.
    updateHoverCursor(widget, global);
    return true;
}

// Compares the present shape first, so setCursor() is called just when the pointer enters or
// leaves a zone and not at each move.
void CWSMouseEventFilter::updateHoverCursor(QWidget* widget, const QPoint& globalPos)
{
    const bool cross = widget->cursor().shape() == Qt::CrossCursor;
    const bool inZone = zoneAt(globalPos) != EdgeZone::None;
    if (inZone && !cross)
        widget->setCursor(Qt::CrossCursor);
    else if (!inZone && cross)
        widget->setCursor(Qt::ArrowCursor);
}
