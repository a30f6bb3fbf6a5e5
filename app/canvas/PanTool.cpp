/*
 * Turns a left drag into a chain of tellPan steps. A press stores the screen position in last_ and
 * shows the closed hand, a move with the button down sends the difference and moves last_ on, and
 * the release sends the remainder and shows the open hand. Positions are global because the view
 * scrolls under the pointer during the drag.
 */
#include "canvas/PanTool.h"

#include "canvas/ViewToolSupport.h"
#include "model/KwModel.h"
#include "support/HelpLinks.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

QString panHelp()
{
    const QString name = QCoreApplication::translate("PanTool", "Hand Tool");
    return QCoreApplication::translate("PanTool",
               "<p>Use to drag and pan an image.</p><p>Press and hold the &lsquo;space bar&rsquo; on the keyboard "
               "at any time when working on the image to temporarily switch to the <b>%1</b>; letting go of the "
               "space bar returns you to the tool you were using. Click and drag to pan image.</p>")
               .arg(name) +
           learnMoreLink(QStringLiteral("4-Tessaro_Tools/About_Tessaro_Tools.htm"));
}

} // namespace

PanTool::PanTool(QWidget* menu, QWidget* toolBar)
    : KwTool(nullptr, nullptr, QStringLiteral("Hand Tool"), QCoreApplication::translate("PanTool", "Hand Tool"),
          viewtools::toolIcon(QStringLiteral(":images/tool_image_pan.png")), QStringLiteral("H"), panHelp(), menu,
          toolBar),
      openHand_(viewtools::bitmapCursor(7, 7, QStringLiteral(":images/curs_data_handopen.png"),
          QStringLiteral(":images/curs_mask_handopen.png"))),
      closedHand_(viewtools::bitmapCursor(8, 9, QStringLiteral(":images/curs_data_handgrab.png"),
          QStringLiteral(":images/curs_mask_handgrab.png")))
{
}

PanTool::~PanTool() = default;

ShapePaintMode PanTool::targetDrawStyle(ArrowTarget* target) const
{
    // While a return tool is known, targets are drawn in that tool's style instead of the hand's
    // own.
    return returnTool_ ? returnTool_->targetDrawStyle(target) : KwTool::targetDrawStyle(target);
}

void PanTool::useCursor(const QCursor* cursor)
{
    // cursor() dereferences this pointer, so it must not be null; both callers pass the address of
    // a member cursor.
    current_ = cursor;
    emit KwModel::instance()->cursorChanged(current_);
}

void PanTool::grab(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    useCursor(&closedHand_);
    last_ = event->globalPosition().toPoint();
}

void PanTool::panTo(QPoint screen)
{
    // Going from (100, 80) to (110, 75) sends (-10, 5); last_ then moves on so that the next step
    // counts only new travel.
    emit tellPan(last_ - screen);
    last_ = screen;
}

void PanTool::mousePressed(QMouseEvent* event, double, double)
{
    grab(event);
}

void PanTool::mouseDoubleClicked(QMouseEvent* event, double, double)
{
    // Qt sends a double click in place of the second press, so a drag begun with it needs the same
    // start.
    grab(event);
}

void PanTool::mouseMoved(QMouseEvent* event, double, double)
{
    if (event->buttons() & Qt::LeftButton)
        panTo(event->globalPosition().toPoint());
}

void PanTool::mouseReleased(QMouseEvent* event, double, double)
{
    if (event->button() != Qt::LeftButton)
        return;
    panTo(event->globalPosition().toPoint());
    useCursor(&openHand_);
}

void PanTool::activate(KwTool* previous)
{
    returnTool_ = viewtools::returnToolAfter(previous);
    // Space pressed during a drag: the pan continues from where the pointer is now.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        last_ = QCursor::pos();
    resetDragState();
}

void PanTool::deactivate(KwTool*)
{
    resetDragState();
}
