/*
 * Turns a left press in the image into a colourPicked signal carrying the colour and the held
 * modifiers, which reaches the colour display through the binding made with setSelectTool(). The
 * constructor binds the tool to the workspace and the destructor undoes that. The options row
 * mirrors the workspace's resolution slider, so either one drives the other. Escape first clears a
 * selection in the display and otherwise falls through to the base tool.
 */
#include "colour/ColourWorkspaceSelectTool.h"

#include "colour/ColourWorkspace.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"
#include "support/HelpLinks.h"

#include "ui_ColourWorkspace.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>

#include <cmath>

namespace {

// The pipette's tip is its bottom-left corner.
QCursor pipetteCursor()
{
    // A resource that fails to load gives a null bitmap, and the cross cursor then stands in.
    const QBitmap bitmap = QBitmap::fromImage(QImage(QStringLiteral(":/images/curs_data_pipette.png")));
    const QBitmap mask = QBitmap::fromImage(QImage(QStringLiteral(":/images/curs_mask_pipette.png")));
    if (bitmap.isNull() || mask.isNull())
        return QCursor(Qt::CrossCursor);
    // The hot spot counts from the top-left, so (0, 31) is the bottom-left pixel of a
    // 32-pixel-high cursor.
    return QCursor(bitmap, mask, 0, 31);
}

} // namespace

ColourWorkspaceSelectTool::ColourWorkspaceSelectTool(ColourWorkspace* workspace, ToolOptions* optionsBar,
    QWidget* menu, QActionGroup* group, QWidget* toolBar)
    : KwTool(optionsBar, group, QStringLiteral("Color Sampler"), tr("Color Sampler"),
          QIcon(QStringLiteral(":/images/pipette-box-icon.png")), tr("S"), QString(), menu, toolBar),
      workspace_(workspace), cursor_(pipetteCursor())
{
    if (workspace)
        workspace->setSelectTool(this);
    setOptionsWidget(makeOptionsRow());
    setHelpText(tr("<p>Use the Color Sampler to select colors <b><i>from the image </i></b>(either the whole image or from a Patch) using the &lsquo;eye-dropper&rsquo; and to see those selections appear highlighted in the Color Workspace.</p><ul><li>Hold down Shift to add to selections.</li><li>Hold down Alt to remove from selections</li></ul><p><b><i>Note</i></b>: This slider is the same as the Color Workspace Resolution slider &mdash; both are synchronised, they move together.</p><p><b><i>Consider:</i></b> For very fine selections consider moving the <b>Resolution</b> slider in the Tool Options to &lsquo;Fine&rsquo;.</p>")
        + learnMoreLink(QStringLiteral("4-Tessaro_Tools/Using_the_Color_Workspace.htm")));
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

ColourWorkspaceSelectTool::~ColourWorkspaceSelectTool()
{
    // workspace_ is null if the window was destroyed first, and a different tool bound since then
    // keeps its binding.
    if (workspace_ && workspace_->selectTool() == this)
        workspace_->setSelectTool(nullptr);
}

QWidget* ColourWorkspaceSelectTool::makeOptionsRow()
{
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new QLabel(tr("Resolution: ")));
    box->addWidget(new QLabel(tr("Coarse  ")));
    slider_ = new QSlider(Qt::Horizontal);
    box->addWidget(slider_);
    box->addWidget(new QLabel(tr("   Fine")));
    box->addWidget(new QWidget, 1);
    if (workspace_) {
        QSlider* other = workspace_->form().colourBits_;
        // The range is copied before the value because setValue() clamps to the current range.
        // Connecting last keeps this set-up from writing back to the workspace. The two-way link
        // settles by itself, since a slider emits valueChanged only when its value really changes.
        slider_->setRange(other->minimum(), other->maximum());
        slider_->setValue(other->value());
        connect(slider_, &QSlider::valueChanged, other, &QSlider::setValue);
        connect(other, &QSlider::valueChanged, slider_, &QSlider::setValue);
    }
    return row;
}

QColor ColourWorkspaceSelectTool::sampledColour(double x, double y)
{
    KwModel* model = KwModel::instance();
    const TsSourceImage* source = model->sourceImage();
    if (!source)
        return QColor(255, 0, 0);
    // Point coordinates are divided by the divisor to index the workspace image: with d = 4, x =
    // 10 falls in column 2, and a 100-column image accepts x up to just under 400. The sign test
    // runs before the integer conversion and also rejects NaN.
    const QImage workspace = model->workspaceImage();
    const int d = std::max(1, model->resolutionDivisor());
    if (!(x >= 0 && y >= 0) || !workspace.valid(int(std::floor(x / d)), int(std::floor(y / d))))
        return QColor();
    return model->colourAt(x, y);
}

void ColourWorkspaceSelectTool::mousePressed(QMouseEvent* event, double x, double y)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QColor colour = sampledColour(x, y);
    if (colour.isValid())
        emit colourPicked(colour, event->modifiers());
}

void ColourWorkspaceSelectTool::escapePressed()
{
    // The key is used up by clearing the selection; a second Escape, with nothing selected,
    // reaches the base class.
    if (workspace_ && !workspace_->display()->selectionEmpty()) {
        workspace_->display()->unHighlight();
        return;
    }
    KwTool::escapePressed();
}

void ColourWorkspaceSelectTool::activate(KwTool* previous)
{
    // Drag state is reset on entry and on exit, while previous_ outlives deactivation and turns
    // null if that tool is deleted.
    resetDragState();
    previous_ = previous;
}

void ColourWorkspaceSelectTool::deactivate(KwTool*)
{
    resetDragState();
}
