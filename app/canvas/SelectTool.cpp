/*
 * Turns brush strokes into mask commands, with one table row giving a tool its class and reach.
 * newStroke opens the stroke and sets the active Patch aside if the stroke starts outside it.
 * finishStroke passes the stroke to an SvCmdSelect along with the classes it may overwrite, then
 * makes the Patch active again; dropStroke does the same without a command. A tool therefore holds
 * at most one stroke and one set-aside Patch, and both are released together.
 */
#include "canvas/SelectTool.h"

#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/KwBrushing.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "model/Shape.h"
#include "model/SvCmdSelect.h"
#include "model/TsSourceImage.h"
#include "support/PersistentOptions.h"
#include "support/PersistentWidget.h"
#include "support/ProductName.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace {

// The order is fixed by the SelectBrush aliases, which pick rows by number: four classes (Keep,
// Delete, Blend, Erase) for each of the three modes. Row 6 is mode 1, third class: the Blend Local
// Brush. A row moved here would silently change what an alias paints. The name also ends up in the
// settings group of the protect boxes.
const SelectBrushRow kBrushes[SelectTool::kBrushCount] = {
    {"Keep Exact Brush", "K", ":images/tool_keep_exact.png", 2, 0,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Paints a <b>Keep Mask</b> over a precise area that will then remain in the final cut-out.</p>")},
    {"Delete Exact Brush", "D", ":images/tool_delete_exact.png", 4, 0,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Paints a <b>Delete Mask</b> over a precise area that will then be removed from the final cut-out.</p>")},
    {"Blend Exact Brush", "B", ":images/tool_complex_exact.png", 8, 0,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Paints a <b>Blend Mask</b> over a precise area that will then be blended in the final cut-out.")},
    {"Erase Exact Brush", "E", ":images/tool_erase_exact.png", 1, 0,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Paint over an area of mask you want to erase (i.e., unmask).</p>")},
    {"Keep Local Brush", "Shift+K", ":images/tool_keep_local.png", 2, 1,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Flood-fills a <b>Keep Mask</b> over objects that will then remain in the final cut-out.</p>")},
    {"Delete Local Brush", "Shift+D", ":images/tool_delete_local.png", 4, 1,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Flood-fills a <b>Delete Mask</b> over objects that will then be removed from the final cut-out.</p>")},
    {"Blend Local Brush", "Shift+B", ":images/tool_complex_local.png", 8, 1,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Flood-fills a <b>Blend Mask</b> over objects that will then be blended in the final cut-out.")},
    {"Erase Local Brush", "Shift+E", ":images/tool_erase_local.png", 1, 1,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Paint over objects already masked that you want to erase.</p>")},
    {"Keep Global Brush", "Ctrl+K", ":images/tool_keep_global.png", 2, 2,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Applies a <b>Keep Mask</b> to objects that will then remain in the final cut-out.</p>")},
    {"Delete Global Brush", "Ctrl+D", ":images/tool_delete_global.png", 4, 2,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Applies a <b>Delete Mask</b> to objects that will then be removed from the final cut-out.</p>")},
    {"Blend Global Brush", "Ctrl+B", ":images/tool_complex_global.png", 8, 2,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Applies a <b>Blend Mask</b> to objects that will then be blended in the final cut-out.")},
    {"Erase Global Brush", "Ctrl+E", ":images/tool_erase_global.png", 1, 2,
        QT_TRANSLATE_NOOP("SelectTool", "<p>Paint over objects already masked that you want to erase.</p>")},
};

// For the free functions here only; inside the members the class's own tr hides it. The context
// must match the one in QT_TRANSLATE_NOOP, or the table's texts stay untranslated.
QString tr(const char* text)
{
    return QCoreApplication::translate("SelectTool", text);
}

QString helpText(const SelectBrushRow& row)
{
    QString text = tr(row.help);
    // QString::arg prints a warning when the text has no place marker, so it is called only where
    // one exists.
    if (text.contains(QLatin1String("%1")))
        text = text.arg(productName());
    return text + BrushingTool::brushHelpLink();
}

// Inside the Patch: its shape's answer, or without a shape its rendered mask (workspace
// pixels placed by the image's offset) at the point.
bool regionContains(KwRegion* region, QPointF imagePoint)
{
    if (Shape* shape = region->shape())
        return shape->contains(imagePoint);
    const QImage& mask = region->mask();
    if (mask.isNull() || mask.format() != QImage::Format_Indexed8)
        return false;
    // With a divisor of 2 and a mask offset of (40, 20), image point (101, 51) becomes (50.5,
    // 25.5) and then (10.5, 5.5), so pixel (10, 5) is read. Rounding must go down: -0.5 has to
    // become -1, which valid rejects, whereas a plain cast would give 0 and count a point just
    // outside as inside.
    const QPointF p = imagePoint / KwModel::instance()->resolutionDivisor() - QPointF(mask.offset());
    const int x = int(std::floor(p.x()));
    const int y = int(std::floor(p.y()));
    return mask.valid(x, y) && mask.constScanLine(y)[x] != 0;
}

} // namespace

const SelectBrushRow* SelectTool::selectBrushTable()
{
    return kBrushes;
}

// The row is not checked and must lie between 0 and kBrushCount - 1. row_ refers straight into the
// static table, which outlives the tool.
SelectTool::SelectTool(int row, QWidget* menu, QWidget* toolBar)
    : BrushingTool(QString::fromLatin1(kBrushes[row].name), tr(kBrushes[row].name), QIcon(QString::fromLatin1(kBrushes[row].icon)),
          QString::fromLatin1(kBrushes[row].shortcut), helpText(kBrushes[row]), menu, toolBar),
      row_(kBrushes[row])
{
    joinBrushPanel();
    KwModel* model = KwModel::instance();
    // isEnabled depends on the state of the segmentation, so it is asked again whenever that state
    // changes or an analysis begins.
    connect(model, &KwModel::ownSmegStatusChanged, this, &KwTool::setEnabledSlot);
    connect(model, &KwModel::imageAnalysisHasBegun, this, &KwTool::setEnabledSlot);
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

SelectTool::~SelectTool()
{
    dropStroke();
}

QWidget* SelectTool::extraOptionsWidget()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Protect Mask: ")));
    // The tool's name is part of the group, so each brush keeps its own three protect settings.
    const QString group = QStringLiteral("ToolOptions/") + name();
    const char* names[3] = {"Keep", "Delete", "Blend"};
    for (int i = 0; i < 3; ++i) {
        const QString word = tr(names[i]);
        auto* box = new PersistentWidget<QCheckBox, bool>(group, QString::fromLatin1(names[i]), false, true);
        box->setText(word);
        box->setToolTip(tr("Protect any existing %1 Mask").arg(word));
        box->setWhatsThis(tr("<p><b>Protect %1 Mask</b></p><p>Checking this prevents any existing <b>%1 Mask</b> from being changed when using this brush.</p>").arg(word) + brushHelpLink());
        layout->addWidget(box);
        // The index is shared with the mayOverwrite methods: 0 Keep, 1 Delete, 2 Blend. The
        // pointers are guarded because the page is handed to the caller and may be deleted before
        // the tool.
        protect_[i] = box;
    }
    return page;
}

bool SelectTool::mayOverwriteKeep() const
{
    // Without a box, because the options page was not built yet or is gone, the class counts as
    // unprotected.
    return !protect_[0] || !protect_[0]->isChecked();
}

bool SelectTool::mayOverwriteDelete() const
{
    return !protect_[1] || !protect_[1]->isChecked();
}

bool SelectTool::mayOverwriteComplex() const
{
    return !protect_[2] || !protect_[2]->isChecked();
}

int SelectTool::overwriteSet() const
{
    // Unassigned is always included, since no box protects bare areas. With only Keep protected
    // the sum is 1 + 0 + 4 + 8 = 13.
    return 1 + (mayOverwriteKeep() ? 2 : 0) + (mayOverwriteDelete() ? 4 : 0) + (mayOverwriteComplex() ? 8 : 0);
}

QColor SelectTool::classColour() const
{
    PersistentOptions::ColourIndex index;
    switch (row_.statusClass) {
    case 2: index = PersistentOptions::KeepMask; break;
    case 4: index = PersistentOptions::DeleteMask; break;
    case 8: index = PersistentOptions::BlendMask; break;
    // Erase has no mask colour among the options, so its strokes are a fixed grey.
    default: return QColor(160, 160, 164);
    }
    if (PersistentOptions* options = PersistentOptions::instance())
        return options->colour(index).color();
    return PersistentOptions::defaultColour(index);
}

bool SelectTool::isEnabled() const
{
    KwModel* model = KwModel::instance();
    if (!model->sourceImage())
        return false;
    if (!needsSegmentation())
        return true;
    KwRegion* region = model->activeRegion();
    // An active Patch whose own segmentation is checked decides for itself; otherwise the image's
    // segmentation counts. A pending analysis is enough to enable the tool.
    const SegmentationStuff* stuff = region && region->segmentation().isChecked()
        ? &region->segmentation() : model->segmentation();
    return stuff && (stuff->hasSegmentation() || stuff->pendingAnalysis());
}

ShapePaintMode SelectTool::targetDrawStyle(ArrowTarget* target) const
{
    KwRegion* active = KwModel::instance()->activeRegion();
    // The test on active keeps a null target from matching when no Patch is active.
    return active && target == active ? ShapeOutlined : ShapePlain;
}

Brushing* SelectTool::newStroke(double x, double y)
{
    KwModel* model = KwModel::instance();
    KwRegion* active = model->activeRegion();
    // Only the first point decides: a stroke that begins inside the Patch and runs out of it
    // leaves the Patch active.
    if (active && !regionContains(active, QPointF(x, y))) {
        model->setActiveRegion(nullptr, KwModel::SetAside);
        setAside_ = active;
    }
    // A stroke still in hand is continued rather than replaced, so both parts end up in one
    // command.
    if (stroke_)
        stroke_->brushing().endStroke();
    else
        stroke_ = std::make_unique<KwBrushing>(strokeColour());
    return &stroke_->brushing();
}

KwRegion* SelectTool::setAsideRegion() const
{
    return setAside_.data();
}

Brushing* SelectTool::stroke() const
{
    return stroke_ ? &stroke_->brushing() : nullptr;
}

void SelectTool::finishStroke()
{
    // Moved out first, so stroke() already answers null while the command is submitted. The
    // emptied wrapper lives until the method returns.
    const std::unique_ptr<KwBrushing> finished = std::move(stroke_);
    if (finished) {
        const ImageRectF bounds = finished->brushing().bounds();
        // Bounds without area submit nothing, and the wrapper then deletes the stroke.
        if (bounds.width > 0 && bounds.height > 0) {
            // The command takes the stroke over and deletes it when it is done.
            submitCommand(new SvCmdSelect(KwModel::instance(), finished->takeBrushing().release(), overwriteSet(),
                statusClass(), selectMode(), 0));
        }
    }
    // Comes after the submission, so the command is created while the Patch is still set aside.
    restoreSetAside();
}

void SelectTool::restoreSetAside()
{
    if (KwRegion* region = setAside_.data()) {
        // Cleared before the model is told, so a nested call finds nothing left to restore. If the
        // Patch was deleted during the stroke, the guarded pointer is null and no Patch is
        // activated.
        setAside_.clear();
        KwModel::instance()->setActiveRegion(region, KwModel::Restored);
    }
    setAside_.clear();
}

void SelectTool::dropStroke()
{
    stroke_.reset();
    restoreSetAside();
}
