/*
 * Turns a press into the choice of one target and passes the moves and the release on to that
 * target's shape. A press on a target stores the hit in drag_, and endDrag closes it; while drag_
 * is empty, moves only update the cursor. The active target is not kept here but read from
 * KwModel, so the handlers that may change it call updateWidthPanel afterwards. The drag holds its
 * target by a guarded pointer, and each later step checks that the target still exists and is
 * still active.
 */
#include "canvas/ArrowTool.h"

#include "canvas/ForcedEdgeTool.h"
#include "canvas/ParameterStack.h"
#include "model/ArrowTarget.h"
#include "model/ForcedEdge.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/Shape.h"
#include "support/HelpLinks.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSpinBox>

namespace {

const QString kFeatherWidth = QStringLiteral("Feather Width");


// A region wins over a forced edge when the model has both; null means that nothing is active.
ArrowTarget* activeTarget()
{
    KwModel* model = KwModel::instance();
    if (KwRegion* region = model->activeRegion())
        return region;
    return model->activeForcedEdge();
}

// A target without a shape counts as a miss, so hitTest can ask every target alike. The target
// itself must not be null.
ShapeHit testShape(ArrowTarget* target, const QPointF& p)
{
    Shape* shape = target->shape();
    return shape ? shape->hitTest(p) : ShapeHit::missed(p);
}

bool onOutlineOrHandle(const ShapeHit& hit)
{
    return hit.kind == ShapeHit::Handle || hit.kind == ShapeHit::Edge;
}

} // namespace

ArrowTool::ArrowTool(QWidget* menu, QWidget* toolBar)
    : KwTool(nullptr, nullptr, QStringLiteral("Select Tool"), tr("Select Tool"),
          QIcon(QStringLiteral(":images/tool_region_select.png")), QStringLiteral("A"),
          tr("<p>Use the Select Tool to choose, move and reshape Patches and forced edges. Drag a corner "
             "or vertex to reshape, drag the inside or the outline to move, and double click to zoom to "
             "the selected one.</p>")
              + learnMoreLink(QStringLiteral("4-Tessaro_Tools/About_Tessaro_Tools.htm")),
          menu, toolBar)
{
    ParameterStack* rows = nullptr;
    setOptionsWidget(ForcedEdgeTool::buildWidthPanel(false, &rows));
    rows_ = rows;
    // SLOT() turns the name into a string, so a renamed slot still compiles here and has to be
    // changed by hand.
    rows->connectParameter(kFeatherWidth, this, SLOT(forcedEdgeWidthChangedSlot(int)));
    setDefaultTool(this);
    updateWidthPanel();
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

ArrowTool::~ArrowTool() = default;

ArrowTool::TargetHit ArrowTool::hitTest(const QPointF& p)
{
    ArrowTarget* active = activeTarget();
    ShapeHit activeHit = ShapeHit::missed(p);
    if (active) {
        activeHit = testShape(active, p);
        if (onOutlineOrHandle(activeHit))
            return {activeHit, active};
    }
    // The active target's inside is held back until the others have been asked, so the handle or
    // outline of a target lying within it can still be picked.
    TargetHit last{ShapeHit::missed(p), nullptr};
    for (ArrowTarget* target : KwModel::instance()->arrowTargets()) {
        if (target == active)
            continue;
        const ShapeHit hit = testShape(target, p);
        if (onOutlineOrHandle(hit))
            return {hit, target};
        // A later target overwrites an earlier one, so where two insides overlap the last in the
        // model's order wins.
        if (hit.kind != ShapeHit::Nothing)
            last = {hit, target};
    }
    if (active && activeHit.kind == ShapeHit::Inside)
        return {activeHit, active};
    return last;
}

void ArrowTool::mousePressed(QMouseEvent* event, double x, double y)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p(x, y);
    const TargetHit hit = hitTest(p);
    KwModel* model = KwModel::instance();
    if (ArrowTarget* target = hit.target.data()) {
        drag_ = hit;
        // Activation comes before beginDrag because moves and the release go on only with an
        // active target.
        if (!target->isActive())
            target->activate();
        target->shape()->beginDrag(drag_->hit, p);
    } else {
        drag_.reset();
        model->setActiveRegion(nullptr, KwModel::Permanent);
        model->setActiveForcedEdge(nullptr);
    }
    updateWidthPanel();
    model->clearJoinCandidates();
    // Runs after the activation, so a target just chosen shows the cursor of its hit and not the
    // pointing hand.
    updateCursor(hit, true);
}

void ArrowTool::mouseMoved(QMouseEvent* event, double x, double y)
{
    const QPointF p(x, y);
    if (!drag_) {
        updateCursor(hitTest(p), false);
        return;
    }
    if (event->buttons() == Qt::NoButton) { // the release was lost
        endDrag(p);
        return;
    }
    // The target may have been deleted or deactivated since the press; the drag is then dropped
    // without calling the shape's endDrag.
    ArrowTarget* target = drag_->target.data();
    if (target && target->isActive())
        target->shape()->drag(drag_->hit, p);
    else
        drag_.reset();
}

void ArrowTool::mouseReleased(QMouseEvent* event, double x, double y)
{
    // Letting go of another button while one is still held does not end the drag. Once no button
    // is left, any release does.
    if (event->button() != Qt::LeftButton && event->buttons() != Qt::NoButton)
        return;
    endDrag(QPointF(x, y));
}

// The point is not used: the shape keeps what the last drag call gave it. Called on release and on
// a move that arrives with no button down.
void ArrowTool::endDrag(const QPointF&)
{
    if (drag_) {
        ArrowTarget* target = drag_->target.data();
        if (target && target->isActive()) {
            setCursorShape(Qt::CursorShape(drag_->hit.cursor));
            // The session restarts only when the shape's endDrag returns true.
            if (target->shape()->endDrag())
                target->restartSession();
        }
    }
    drag_.reset();
}

void ArrowTool::mouseDoubleClicked(QMouseEvent*, double, double)
{
    ArrowTarget* active = activeTarget();
    if (!active || !active->shape())
        return;
    const ImageRectF r = active->shape()->bounds();
    // Adds a margin of 5 % on each side: x 100 and width 200 become x 90 and width 220, so the
    // right edge moves from 300 to 310.
    emit zoomToRectSignal(ImageRectF{r.x - 0.05 * r.width, r.y - 0.05 * r.height, 1.1 * r.width, 1.1 * r.height});
}

void ArrowTool::updateCursor(const TargetHit& hit, bool pressed)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (ArrowTarget* target = hit.target.data())
        shape = target->isActive() ? Qt::CursorShape(hit.hit.cursor) : Qt::PointingHandCursor;
    if (pressed && shape == Qt::OpenHandCursor)
        shape = Qt::ClosedHandCursor;
    // Moves arrive constantly, so the signal is sent only when the shape changes.
    if (shape != cursor_.shape())
        setCursorShape(shape);
}

void ArrowTool::setCursorShape(Qt::CursorShape shape)
{
    cursor_ = QCursor(shape);
    // The signal carries the address of the member, so cursor_ must be set first.
    emit KwModel::instance()->cursorChanged(&cursor_);
}

void ArrowTool::updateWidthPanel()
{
    QWidget* panel = widthPanel();
    if (!panel)
        return;
    ForcedEdge* edge = KwModel::instance()->activeForcedEdge();
    panel->setEnabled(edge != nullptr);
    panel->setVisible(edge != nullptr);
    if (edge && rows_)
        rows_->parameter(kFeatherWidth)->setValue(edge->width());
}

ShapePaintMode ArrowTool::targetDrawStyle(ArrowTarget* target) const
{
    return target && target->isActive() ? ShapeWithHandles : ShapePlain;
}

void ArrowTool::activate(KwTool*)
{
    resetDragState();
    drag_.reset();
    updateWidthPanel();
}

void ArrowTool::deactivate(KwTool*)
{
    // The flag is cleared after the resubmission, so leaving the tool again without a new change
    // does no work.
    if (ForcedEdge::edgesChanged()) {
        ForcedEdge::resubmitAll(KwModel::instance());
        ForcedEdge::setEdgesChanged(false);
    }
    drag_.reset();
    resetDragState();
}

// Selects only: no drag starts and the cursor stays as it is.
void ArrowTool::activateArrowTargetAtSlot(ImagePointF point)
{
    const TargetHit hit = hitTest(point);
    if (ArrowTarget* target = hit.target.data()) {
        target->activate();
    } else {
        KwModel::instance()->setActiveRegion(nullptr, KwModel::Permanent);
        KwModel::instance()->setActiveForcedEdge(nullptr);
    }
    updateWidthPanel();
}

void ArrowTool::forcedEdgeWidthChangedSlot(int width)
{
    if (ForcedEdge* edge = KwModel::instance()->activeForcedEdge())
        edge->setWidth(width);
}
