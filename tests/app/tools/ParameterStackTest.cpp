// Option rows: where rows and separators go, the hidden spin box that still holds the value,
// the stored value, and which widgets of a row take help and enabledness.

#include "canvas/ParameterStack.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Field order follows the out parameters of getItemPosition, and the defaulted comparison checks
// the four numbers at once. The stream operator below lets a failed EXPECT_EQ print a cell
// readably.
struct Cell {
    int row, column, rowSpan, columnSpan;
    bool operator==(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& c)
{
    return out << "(" << c.row << ", " << c.column << ") " << c.rowSpan << "x" << c.columnSpan;
}

// The stack's layout must be a QGridLayout, since the cast is unchecked. A widget that is not in
// the grid has index -1 and comes back as {-1, -1, 0, 0}, which equals none of the expected cells.
Cell cellOf(ParameterStack& stack, QWidget* widget)
{
    auto* grid = static_cast<QGridLayout*>(stack.layout());
    Cell c{-1, -1, 0, 0};
    const int index = grid->indexOf(widget);
    if (index >= 0)
        grid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

// QLabel derives from QFrame, so labels turn up in the search and have to be skipped. The search
// stays with direct children, which keeps out frames nested inside other widgets. Returns the
// first match, or null when the stack has no separator.
QFrame* separator(ParameterStack& stack)
{
    for (QFrame* frame : stack.findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLabel*>(frame) && !qobject_cast<QSpinBox*>(frame))
            return frame;
    return nullptr;
}

std::unique_ptr<ParameterStack> twoRows(int orientation, int flags)
{
    auto stack = std::make_unique<ParameterStack>(orientation, flags);
    stack->group = "ToolOptions/Test";
    // EXPECT rather than ASSERT, because ASSERT macros return void and cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(stack->addParameter("Strength", "Strength", 0, 7, 2, {}, nullptr, nullptr, false));
    EXPECT_TRUE(stack->addParameter("Width", "Width", 0, 400, 150, "px", nullptr, nullptr, false));
    return stack;
}

// 264 is 0x108, the layout with the slider between label and spin box. Hence a horizontal row
// takes three columns: the first fills 0 to 2, the separator 3, the second label 4 and its spin
// box 6.
TEST(ParameterStackTest, SunkenSeparatorsSitBetweenRowsAcrossTheRow)
{
    struct Row {
        int orientation;
        Cell separator, secondLabel, secondSpin;
    } rows[] = {
        {Qt::Vertical, {2, 0, 1, 3}, {3, 0, 1, 1}, {3, 2, 1, 1}},
        {Qt::Horizontal, {0, 3, 1, 1}, {0, 4, 1, 1}, {0, 6, 1, 1}}, // the brush panel's rows
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.orientation);
        auto stack = twoRows(row.orientation, 264);
        QFrame* line = separator(*stack);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(line->frameShape(), row.orientation == Qt::Vertical ? QFrame::HLine : QFrame::VLine);
        EXPECT_EQ(cellOf(*stack, line), row.separator);
        QSpinBox* width = stack->parameter("Width");
        ASSERT_NE(width, nullptr);
        EXPECT_EQ(cellOf(*stack, width), row.secondSpin);
        // findChildren lists the labels in the order the rows created them, so index 1 is the
        // second row's. The size check also shows that the separator and the "px" suffix add no
        // label.
        const auto labels = stack->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(cellOf(*stack, labels[1]), row.secondLabel);
        EXPECT_EQ(cellOf(*stack, labels[0]).row, 0) << "no separator above the first row";

        // A second row of a taken name adds nothing.
        const int items = stack->layout()->count();
        EXPECT_FALSE(stack->addParameter("Width", "Other", 0, 1, 0, {}, nullptr, nullptr, false));
        EXPECT_EQ(stack->layout()->count(), items);
        EXPECT_EQ(stack->parameter("Width"), width);
        // The refused call offered a maximum of 1, so 400 shows that the existing spin box kept
        // its range.
        EXPECT_EQ(width->maximum(), 400);
    }
}

// 265 is 264 with the lowest bit added, and with it the spin box is hidden while the slider stays.
// The two remain synchronised in both directions, so callers can go on reading the spin box.
TEST(ParameterStackTest, AHiddenSpinBoxStillHoldsTheValueTheSliderSets)
{
    // A value left from an earlier run would be loaded instead of the default of 120.
    QSettings().remove("ToolOptions/Test");
    {
        ParameterStack stack(Qt::Horizontal, 265);
        stack.group = "ToolOptions/Test";
        ASSERT_TRUE(stack.addParameter("Feather Width", "Feather", 0, 300, 120, {}, nullptr, nullptr, true));
        // Children of a window that was never shown report isVisible() as false, so without this
        // the slider check would fail and the spin box check would prove nothing.
        stack.show();
        QSpinBox* spin = stack.parameter("Feather Width");
        auto* slider = stack.findChild<QSlider*>();
        ASSERT_NE(slider, nullptr);
        EXPECT_FALSE(spin->isVisible());
        EXPECT_TRUE(slider->isVisible());
        // QSpinBox starts with a maximum of 99. If the value were set before the range, 120 would
        // be cut to 99.
        EXPECT_EQ(spin->value(), 120) << "a default above the spin box's own 99";
        EXPECT_EQ(slider->value(), 120);
        slider->setValue(250);
        EXPECT_EQ(spin->value(), 250);
        spin->setValue(7);
        EXPECT_EQ(slider->value(), 7);
        slider->setValue(260);
    }
    // The key is the group followed by the parameter's name without its space.
    EXPECT_EQ(QSettings().value("ToolOptions/Test/FeatherWidth").toInt(), 260) << "written when the stack goes";
    ParameterStack again(Qt::Horizontal, 265);
    again.group = "ToolOptions/Test";
    ASSERT_TRUE(again.addParameter("Feather Width", "Feather", 0, 300, 120, {}, nullptr, nullptr, true));
    // The stored 260 wins over the default of 120 passed again here.
    EXPECT_EQ(again.parameter("Feather Width")->value(), 260);
    QSettings().remove("ToolOptions/Test");
}

TEST(ParameterStackTest, HelpAndEnablednessReachTheWidgetsOfTheRow)
{
    // Which of label, slider and spin box of the second row take the help, by layout flags.
    struct Row {
        int flags;
        bool label, slider, spin;
    } rows[] = {
        {0x108, true, true, true},  // slider between
        {0x104, true, true, true},  // slider above
        {0x110, true, true, true},  // slider below
        {0x102, true, false, true}, // label and spin box only
        {0x100, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        auto stack = twoRows(Qt::Vertical, row.flags);
        EXPECT_TRUE(stack->setParameterHelp("Width", "tip", "<p>help</p>"));
        EXPECT_TRUE(stack->setParameterEnabled("Width", false));
        QSpinBox* spin = stack->parameter("Width");
        // Index 1 is the second row's slider. It exists even under 0x102, where the row consists
        // of label and spin box, so the test can check that it is left alone.
        QSlider* slider = stack->findChildren<QSlider*>()[1];
        QLabel* label = stack->findChildren<QLabel*>()[1];
        const std::pair<QWidget*, bool> widgets[] = {{label, row.label}, {slider, row.slider}, {spin, row.spin}};
        for (const auto& [widget, reached] : widgets) {
            EXPECT_EQ(widget->toolTip(), reached ? "tip" : "") << widget->metaObject()->className();
            EXPECT_EQ(widget->whatsThis(), reached ? "<p>help</p>" : "");
            // Disabling stops at the same widgets as the help. Under 0x100 it reaches none of the
            // three, although both calls still return true because the name is known.
            EXPECT_EQ(widget->isEnabled(), !reached);
        }
        // The first row is untouched.
        EXPECT_TRUE(stack->parameter("Strength")->isEnabled());
        EXPECT_TRUE(stack->parameter("Strength")->toolTip().isEmpty());
        EXPECT_FALSE(stack->setParameterHelp("Missing", "tip", "help"));
        EXPECT_FALSE(stack->setParameterEnabled("Missing", false));
    }
}

TEST(ParameterStackTest, ARowConnectsItsValueToTheReceiver)
{
    ParameterStack stack(Qt::Vertical, 264);
    // A slider serves as receiver because it has a setValue(int) slot and a value that can be read
    // back.
    QSlider receiver;
    receiver.setRange(0, 10);
    ASSERT_TRUE(stack.addParameter("Strength", "Strength", 0, 7, 0, {}, &receiver, SLOT(setValue(int)), false));
    stack.parameter("Strength")->setValue(5);
    EXPECT_EQ(receiver.value(), 5);
    EXPECT_FALSE(stack.connectParameter("Missing", &receiver, SLOT(setValue(int))));
    // Without a receiver the call still succeeds for a known row, while an unknown name fails even
    // with a valid one.
    EXPECT_TRUE(stack.connectParameter("Strength", nullptr, nullptr));
}

} // namespace
