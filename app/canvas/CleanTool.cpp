/*
 * Despeckles the mask class under a left click and offers the strength in a panel of one row. The
 * strength is held twice, in the row's spin box and in the tool values that the command reads;
 * changes of the box are copied to the tool values. The row is reached through a process-wide
 * guarded pointer, so the static functions also work when there is no panel and then use the tool
 * values directly.
 */
#include "canvas/CleanTool.h"

#include "canvas/ParameterStack.h"
#include "canvas/ViewToolSupport.h"
#include "model/KwModel.h"
#include "model/ToolValues.h"
#include "support/HelpLinks.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QSpinBox>

#include <algorithm>

namespace {

constexpr int kMinStrength = 1;
constexpr int kMaxStrength = 20;
const QString kRow = QStringLiteral("Strength");
constexpr int kClassBits = 15; // Unassigned 1, Keep 2, Delete 4, Blend 8
constexpr int kUnassigned = 1;

// Set by buildOptions and null again once the panel that holds the rows is deleted.
QPointer<ParameterStack> theRows; // GUI thread only

QString cleanHelp()
{
    return QCoreApplication::translate("CleanTool",
               "<p>Use to fill small holes in a larger masked area to make it continuous.</p><p>Click on the mask "
               "you want to be filled. The tool <b>Strength</b> determines how big the filled holes must be to be "
               "filled automatically.</p>") +
           learnMoreLink(QStringLiteral("4-Tessaro_Tools/Clean_Tool.htm"));
}

QSpinBox* strengthBox()
{
    return theRows ? theRows->parameter(kRow) : nullptr;
}

} // namespace

CleanTool::CleanTool(QWidget* menu, QWidget* toolBar)
    : KwTool(nullptr, nullptr, QStringLiteral("Clean Tool"), QCoreApplication::translate("CleanTool", "Clean Tool"),
          viewtools::toolIcon(QStringLiteral(":images/tool_filter_clean.png")), QStringLiteral("L"), cleanHelp(),
          menu, toolBar),
      rowLabel_(QCoreApplication::translate("CleanTool", "Strength") + QStringLiteral(": "))
{
    setOptionsWidget(buildOptions());
    connect(KwModel::instance(), &KwModel::newImageCleanStrength, this, [](int value) { setStrength(value); });
}

CleanTool::~CleanTool() = default;

QWidget* CleanTool::buildOptions()
{
    auto* panel = new QWidget;
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* rows = new ParameterStack(2, 265);
    rows->group = QStringLiteral("ToolOptions/CleanTool");
    rows->addParameter(kRow, rowLabel_, kMinStrength, kMaxStrength, 3, QString(), nullptr, nullptr, false);
    rows->setParameterHelp(
        kRow, QCoreApplication::translate("CleanTool", "Maximum size of the holes that will be filled"), QString());
    layout->addWidget(rows);
    layout->addWidget(new QWidget, 1);
    // The despeckle command reads the stored value: the row keeps it current.
    QSpinBox* box = rows->parameter(kRow);
    box->setValue(toolvalues::cleanStrength());
    // The box keeps its value within its range, so the value is read back and not assumed to be
    // the one just set. The connection comes afterwards, so this first copy is made by hand.
    toolvalues::setCleanStrength(box->value());
    connect(box, &QSpinBox::valueChanged, box, [](int value) { toolvalues::setCleanStrength(value); });
    theRows = rows;
    return panel;
}

ParameterStack* CleanTool::strengthRows()
{
    return theRows;
}

int CleanTool::strength()
{
    QSpinBox* box = strengthBox();
    return box ? box->value() : toolvalues::cleanStrength();
}

void CleanTool::setStrength(int strength)
{
    // The box limits the value itself and passes it on through its signal; without it the limits
    // are applied here.
    if (QSpinBox* box = strengthBox())
        box->setValue(strength);
    else
        toolvalues::setCleanStrength(std::clamp(strength, kMinStrength, kMaxStrength));
}

void CleanTool::mousePressed(QMouseEvent* event, double x, double y)
{
    if (event->button() != Qt::LeftButton || !viewtools::insideImage(x, y))
        return;
    // Drops status bits outside the four classes. A status of 2 gives clean(2), while 1 and 0 end
    // at the test below.
    const int classes = KwModel::instance()->statusAt(x, y) & kClassBits;
    // Outside the work area (0) or unassigned (1) there is nothing to fill; a despeckle
    // there would only open an empty undo step and drop the redo history.
    if ((classes & ~kUnassigned) == 0)
        return;
    KwModel::instance()->clean(classes);
}
