/*
 * Picks one colour and then hands control back. activate stores the tool to return to, a left
 * press inside the image emits the colour, and escapePressed installs the stored tool, so a pick
 * and Escape leave the same way.
 */
#include "canvas/PipetteTool.h"

#include "canvas/ViewToolSupport.h"
#include "model/KwModel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

PipetteTool::PipetteTool(const QString& name, const QString& displayName, QWidget* menu, QWidget* toolBar)
    : KwTool(nullptr, nullptr, name, displayName, viewtools::toolIcon(QStringLiteral(":images/pipette.png")), QString(),
          QCoreApplication::translate("PipetteTool", "Pick a color from the image."), menu, toolBar),
      cursor_(viewtools::bitmapCursor(0, 31, QStringLiteral(":images/curs_data_pipette.png"),
          QStringLiteral(":images/curs_mask_pipette.png")))
{
    setOptionsWidget(new QLabel(QString()));
}

PipetteTool::~PipetteTool() = default;

void PipetteTool::mousePressed(QMouseEvent* event, double x, double y)
{
    // Outside the image there is no colour to pick: the press is ignored.
    if (event->button() != Qt::LeftButton || !viewtools::insideImage(x, y))
        return;
    emit pipetteToolColourSelected(KwModel::instance()->colourAt(x, y));
    escapePressed();
}

void PipetteTool::escapePressed()
{
    // This guarded pointer is null when there was no previous tool or that tool has been deleted.
    if (returnTo_)
        returnTo_->installSlot();
    else
        KwTool::escapePressed();
}

void PipetteTool::activate(KwTool* previous)
{
    // Coming from another pipette takes over its return tool: going from a brush to pipette A to
    // pipette B makes B return to the brush, not to A.
    auto* pipette = qobject_cast<PipetteTool*>(previous);
    returnTo_ = pipette ? pipette->returnTo_.data() : previous;
    resetDragState();
    emit pipetteToolSelected(true);
}

void PipetteTool::deactivate(KwTool*)
{
    emit pipetteToolSelected(false);
    resetDragState();
}
