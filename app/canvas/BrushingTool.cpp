/*
 * Paints one stroke per press, drag and release, and runs the options panel that the brushes
 * share. Subclasses supply and keep the stroke; the handlers here set Brushing's size before they
 * start or extend it, so a change of pen pressure takes effect within the stroke. The panel's
 * widgets, the number of living brushes and the pressure sit in one process-wide record reached
 * through shared(). The spin box holds the size that counts, and the slider is a coarser view of
 * it.
 */
#include "canvas/BrushingTool.h"

#include "canvas/ParameterStack.h"
#include "model/Brushing.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/ToolValues.h"
#include "model/TsSourceImage.h"
#include "support/HelpLinks.h"
#include "support/PersistentWidget.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

QString BrushingTool::brushHelpLink()
{
    return learnMoreLink(QStringLiteral("4-Tessaro_Tools/Brush_Tools.htm"));
}

namespace {

// The one set of brush options; the panel is owned here and deleted with the last brush.
struct BrushPanel {
    // The widgets below sit inside this panel and die with it; the guarded pointers then turn
    // null, which the accessors test for.
    QPointer<QWidget> panel;
    QPointer<QSpinBox> size;
    QPointer<QSlider> slider;
    QPointer<ParameterStack> rows;
    QPointer<QStackedWidget> extras;
    // Raised by the constructor and lowered by the destructor; at zero the panel is deleted.
    int livingBrushes = 0;
    double pressure = 1.0;
    // While this is false the pressure is ignored, so a mouse stroke after a pen stroke has the
    // full size.
    bool pressureSeen = false;
};

BrushPanel& shared()
{
    static BrushPanel panel; // GUI thread only
    return panel;
}

// The square law between the size (1..400) and the slider (0..100): fine steps for small
// brushes. Each side is set with its signals blocked so the two do not echo.
void moveSliderToSize(int size)
{
    if (QSlider* slider = shared().slider) {
        const QSignalBlocker block(slider);
        // Size 101 gives position 50, and position 50 gives size 100. Without the blocked signals
        // a typed 101 would come back as 100.
        slider->setValue(int(100.0 * std::sqrt((size - 1) / 399.0)));
    }
}

void setSizeFromSlider(int position)
{
    if (QSpinBox* size = shared().size) {
        const QSignalBlocker block(size);
        const double v = position / 100.0;
        // Position 0 gives 1, position 50 gives 100 and position 100 gives 400, so the result
        // stays within the spin box's range.
        size->setValue(1 + int(399.0 * v * v));
    }
}

} // namespace

BrushingTool::BrushingTool(const QString& name, const QString& displayName, const QIcon& icon,
    const QString& shortcut, const QString& helpHtml, QWidget* menu, QWidget* toolBar)
    : KwTool(nullptr, nullptr, name, displayName, icon, shortcut, helpHtml, menu, toolBar)
{
    ++shared().livingBrushes;
    connect(this, &BrushingTool::brushSizeSliderMoved, KwModel::instance(), &KwModel::brushSizeSliderMoved);
}

BrushingTool::~BrushingTool()
{
    // The page goes with its brush, so pages of brushes that are gone do not pile up.
    delete page_.data();
    if (--shared().livingBrushes == 0) {
        delete shared().panel.data();
        // With the row gone the commands must not go on reading its last value; 0 is also what
        // brushStrength returns without a panel.
        toolvalues::setBrushStrength(0.0f);
    }
}

int BrushingTool::brushSize()
{
    const BrushPanel& s = shared();
    if (!s.size)
        return 10;
    if (!s.pressureSeen)
        return s.size->value();
    // A value of 20 at pressure 0.33 gives 6.6, rounded up to 7. At pressure 0 the size is still
    // 1.
    return std::max(1, int(std::ceil(s.size->value() * s.pressure)));
}

void BrushingTool::setBrushSize(int size)
{
    if (shared().size)
        shared().size->setValue(size);
    emit KwModel::instance()->cursorChanged(nullptr);
}

int BrushingTool::brushStrength()
{
    const BrushPanel& s = shared();
    QSpinBox* strength = s.rows ? s.rows->parameter(QStringLiteral("Strength")) : nullptr;
    return strength ? strength->value() : 0;
}

void BrushingTool::setTabletPressure(double pressure)
{
    shared().pressure = std::clamp(pressure, 0.0, 1.0);
    // Stays set until the stroke is released, ended with Escape or dropped on deactivation.
    shared().pressureSeen = true;
}

bool BrushingTool::pressureSeen()
{
    return shared().pressureSeen;
}

QWidget* BrushingTool::brushPanel() { return shared().panel; }
QSpinBox* BrushingTool::sizeSpinBox() { return shared().size; }
QSlider* BrushingTool::sizeSlider() { return shared().slider; }
ParameterStack* BrushingTool::brushRows() { return shared().rows; }
QStackedWidget* BrushingTool::extraOptionsStack() { return shared().extras; }

QCursor BrushingTool::cursor() const
{
    // The system pointer is hidden, as the brush outline marks the place instead.
    return QCursor(Qt::BlankCursor);
}

void BrushingTool::buildBrushPanel()
{
    BrushPanel& s = shared();
    // Created without a parent, so it lives until the last brush's destructor deletes it.
    s.panel = new QWidget;
    auto* layout = new QHBoxLayout(s.panel);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString group = QStringLiteral("ToolOptions/Common");
    s.rows = new ParameterStack(Qt::Horizontal, 264);
    s.rows->group = group;

    auto* sizeGroup = new QWidget;
    sizeGroup->setToolTip(tr("Brush size for painting masks ( [ ] )"));
    sizeGroup->setWhatsThis(tr("<p><b>Brush Size</b> ( [ ] )</p><p>To change a brush size drag the <b>Size</b> slider or enter a value. Alternatively use the short-cut &lsquo;[&rsquo; and &lsquo;]&rsquo; keys for quick adjustments.</p><p>The brush cursor is displayed at the center of your image while you adjust the size slider so that you can see exactly how large your brush will be.</p><p><b><i>Note:</i></b> When using a <b>Wacom</b> tablet, pen pressure determines brush size.</p>") + brushHelpLink());
    auto* sizeRow = new QHBoxLayout(sizeGroup);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    s.slider = new QSlider(Qt::Horizontal);
    auto* spin = new PersistentWidget<QSpinBox, int>(group, QStringLiteral("Size"), 0, true);
    spin->setSuffix(QStringLiteral("px"));
    spin->setRange(1, 400);
    s.size = spin;
    sizeRow->addWidget(new QLabel(tr("Size")));
    sizeRow->addWidget(s.slider);
    sizeRow->addWidget(spin);
    s.slider->setRange(0, 100);
    moveSliderToSize(spin->value());

    // The panel outlives the brush that built it, so its own connections have the panel,
    // not that brush, as their context.
    KwModel* model = KwModel::instance();
    connect(s.slider, &QSlider::sliderPressed, model, &KwModel::brushSizeSliderMoved);
    connect(s.slider, &QSlider::sliderReleased, model, qOverload<>(&KwModel::signalDirtyImageSlot));
    connect(spin, &QSpinBox::valueChanged, s.panel, &moveSliderToSize);
    // setSizeFromSlider blocks the spin box's signals, so the model has to be told of the move
    // here.
    connect(s.slider, &QSlider::valueChanged, s.panel, [](int position) {
        setSizeFromSlider(position);
        emit KwModel::instance()->brushSizeSliderMoved();
    });
    connect(model, &KwModel::newImageBrushSize, s.panel, [](int size) { setBrushSize(size); });
    // The same image pixels at the new workspace resolution.
    connect(model, &KwModel::brushSizeRescaled, s.panel, [](int oldDivisor, int newDivisor) {
        // Size 40 going from divisor 2 to divisor 4 becomes 20. The division drops any remainder,
        // and a result of 0 is raised to 1 by the spin box.
        if (newDivisor > 0)
            setBrushSize(shared().size->value() * oldDivisor / newDivisor);
    });

    s.rows->addParameter(QStringLiteral("Strength"), tr("Strength"), 0, 7, 0, QString(), nullptr, nullptr, false);
    s.rows->setParameterHelp(QStringLiteral("Strength"), tr("Determines how far your mask selections will grow"),
        tr("<p><b>Brush Strength</b></p><p>Determines how far your brush strokes will &lsquo;grow&rsquo;.</p><p>A <b>Strength</b> of greater than zero may flood-fill into other objects similar in color and texture. The greater the strength, the less similar an object has to be for it to be filled.</p>") + brushHelpLink());
    // The commands read the strength from the process-wide tool values.
    connect(s.rows->parameter(QStringLiteral("Strength")), &QSpinBox::valueChanged, s.panel,
        [](int value) { toolvalues::setBrushStrength(float(value)); });
    // The connection above reports later changes only, so the starting value is handed over once
    // by hand.
    toolvalues::setBrushStrength(float(brushStrength()));

    layout->addWidget(sizeGroup);
    layout->addWidget(s.rows);
    auto* line = new QFrame;
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    layout->addWidget(line);
    s.extras = new QStackedWidget;
    layout->addWidget(s.extras);
    layout->addStretch();
}

// Cannot run from this class's own constructor, because extraOptionsWidget is pure virtual until
// the subclass is built.
void BrushingTool::joinBrushPanel()
{
    if (!shared().panel)
        buildBrushPanel();
    page_ = extraOptionsWidget();
    // The stack becomes the page's parent, so deleting the panel deletes the page too, and page_
    // turns null.
    shared().extras->addWidget(page_);
}

void BrushingTool::syncBrushSizeToSlider(int size)
{
    moveSliderToSize(size);
}

void BrushingTool::syncBrushSizeFromSlider(int position)
{
    setSizeFromSlider(position);
    // Goes out as this brush's own signal, which the constructor has connected to the model.
    emit brushSizeSliderMoved();
}

void BrushingTool::increaseBrushSizeSlot()
{
    // The extra 1 makes small sizes move as well: 10 becomes 11, and 100 becomes 104.
    setBrushSize(int((brushSize() + 1) * 1.03 + 0.5));
}

void BrushingTool::decreaseBrushSizeSlot()
{
    // The factor is 1 / 1.03, so a step down undoes a step up: 104 goes back to 100 and 11 to 10.
    // From 1 the result is 0, which the spin box holds at 1.
    setBrushSize(int(brushSize() * 0.970873786407767 + 0.5 - 1));
}

void BrushingTool::mousePressed(QMouseEvent* event, double x, double y)
{
    if (event->button() != Qt::LeftButton)
        return;
    Brushing* brushing = newStroke(x, y);
    // The size is set before beginStroke so that the stroke starts with it.
    Brushing::setBrushSize(brushSize());
    brushing->beginStroke(QPointF(x, y));
}

void BrushingTool::mouseDoubleClicked(QMouseEvent* event, double x, double y)
{
    // Qt sends a double click in place of the second press, so without this a quick second stroke
    // would not start.
    mousePressed(event, x, y);
}

void BrushingTool::mouseMoved(QMouseEvent* event, double x, double y)
{
    Brushing* brushing = stroke();
    if (!brushing || !(event->buttons() & Qt::LeftButton))
        return;
    if (event->modifiers() & Qt::ShiftModifier) {
        // With Shift held the move only previews the segment; strokeTo paints it on release or on
        // the next move without Shift.
        brushing->previewSegmentTo(QPointF(x, y));
    } else {
        Brushing::setBrushSize(brushSize());
        brushing->strokeTo(QPointF(x, y));
    }
}

void BrushingTool::mouseReleased(QMouseEvent* event, double x, double y)
{
    Brushing* brushing = stroke();
    if (!brushing || event->button() != Qt::LeftButton)
        return;
    Brushing::setBrushSize(brushSize());
    // Takes the stroke to the release point even when no move was reported there.
    brushing->strokeTo(QPointF(x, y));
    finishStroke();
    // Cleared last, because brushSize above still needs the pressure for the end of the stroke.
    shared().pressureSeen = false;
}

void BrushingTool::escapePressed()
{
    Brushing* brushing = stroke();
    if (!brushing) {
        KwTool::escapePressed();
        return;
    }
    // Applied as painted: Brushing::endStroke would erase the image the command takes.
    finishStroke();
    shared().pressureSeen = false;
    resetDragState();
}

void BrushingTool::activate(KwTool*)
{
    // The stack and the Strength row are shared, so each brush puts its own page in front and sets
    // the row's state when it becomes current.
    if (shared().extras && page_)
        shared().extras->setCurrentWidget(page_);
    if (shared().rows)
        shared().rows->setParameterEnabled(QStringLiteral("Strength"), usesStrength());
    resetDragState();
}

void BrushingTool::deactivate(KwTool*)
{
    // Changing tools discards an unfinished stroke, while Escape hands it on.
    dropStroke();
    shared().pressureSeen = false;
    resetDragState();
}
