// The tool palette's grid, its stored state, the two-action button and the options bar.
#include "canvas/KwTool.h"
#include "shell/ToolOptions.h"
#include "shell/ToolPalette.h"
#include "shell/ToolPaletteButton.h"
#include "support/RecordingOpener.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QStackedWidget>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser where it stands.
static void initResources()
{
    // Without this the linker may leave the resource data out, and the image paths used in the
    // logo test would load as null pixmaps.
    Q_INIT_RESOURCE(resources); // the application's resources live in a static library
}

namespace {

// Warnings issued while it lives.
class WarningCapture {
public:
    // The list outlives each capture, so it is emptied here; otherwise a test would count the
    // warnings of the one before. For the same reason two captures must not overlap.
    WarningCapture() { previous_ = qInstallMessageHandler(capture); lines().clear(); }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    // Qt's message handler is a plain function without an object, so the captured lines have to be
    // static.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void capture(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Other message types are swallowed while a capture lives; they are not passed on to the
        // previous handler.
        if (type == QtWarningMsg)
            lines().append(message);
    }
    QtMessageHandler previous_;
};

// The defaulted comparison lets a whole vector of cells be checked with one EXPECT_EQ.
struct Cell {
    int row, column, columnSpan;
    bool operator==(const Cell&) const = default;
};

// A widget that is not in the grid gives {-1, -1, 0}, which no placed piece can equal, so a lost
// widget fails the comparison.
Cell cellOf(const ToolPalette& palette, QWidget* widget)
{
    int r = -1, c = -1, rs = 0, cs = 0;
    const int index = palette.grid()->indexOf(widget);
    if (index >= 0)
        palette.grid()->getItemPosition(index, &r, &c, &rs, &cs);
    return {r, c, cs};
}

// Builds a palette from a recipe: 'b' a single button, 'W' a two-column widget, '-' a
// separator. Answers the cell of each added piece.
std::vector<Cell> fill(ToolPalette& palette, const std::string& recipe, QList<QAction*>& actions)
{
    std::vector<Cell> cells;
    for (char piece : recipe) {
        QWidget* added = nullptr;
        if (piece == 'b') {
            // The palette is the action's parent and deletes it, so the caller's list holds plain
            // pointers that are valid as long as the palette.
            actions.append(new QAction(&palette));
            added = palette.addToolButton(actions.back());
        } else if (piece == 'W') {
            added = new QLabel(QStringLiteral("wide"));
            palette.placeWidget(2, added);
        } else {
            palette.addSeparator();
            // The separator's widget is fetched as the last item of the grid, which works because
            // it has just been added.
            QLayoutItem* last = palette.grid()->itemAt(palette.grid()->count() - 1);
            added = last->widget();
        }
        cells.push_back(cellOf(palette, added));
    }
    return cells;
}

TEST(ToolPaletteGrid, PiecesFillRowsOfTwo)
{
    struct Case {
        std::string recipe;
        std::vector<Cell> cells;
        int warnings;
    };
    // The grid's first row is 1. In bWb the button takes (1, 0), the wide widget needs two columns
    // and moves to row 2 with a warning, and the next button starts row 3. In bbWb the row is
    // already full, so the same move brings no warning.
    const Case cases[] = {
        {"bbbbbb", {{1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 1}, {3, 0, 1}, {3, 1, 1}}, 0},
        // A wide widget after an odd count does not fit beside the last button.
        {"bWb", {{1, 0, 1}, {2, 0, 2}, {3, 0, 1}}, 1},
        {"bbWb", {{1, 0, 1}, {1, 1, 1}, {2, 0, 2}, {3, 0, 1}}, 0},
        // A separator ends the row it is in, full or not.
        {"b-b", {{1, 0, 1}, {2, 0, 2}, {3, 0, 1}}, 0},
        {"bb-b", {{1, 0, 1}, {1, 1, 1}, {2, 0, 2}, {3, 0, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        ToolPalette palette(nullptr, nullptr, QString());
        QList<QAction*> actions;
        // Created after the palette, so that the list holds only what filling the grid reports.
        WarningCapture warnings;
        EXPECT_EQ(fill(palette, c.recipe, actions), c.cells);
        // Only this exact message is counted; an unrelated warning does not disturb the result.
        EXPECT_EQ(warnings.lines().count(QStringLiteral("Tool Palette: Misaligned widget add")), c.warnings);
    }
}

TEST(ToolPaletteGrid, IncompleteRequestsPlaceNothing)
{
    ToolPalette palette(nullptr, nullptr, QString());
    // The action lies on the stack although it has a parent. Declared after the palette, it is
    // destroyed first and removes itself from its parent, so the palette does not delete it as
    // well.
    QAction one(&palette);
    EXPECT_EQ(palette.addToolButton(nullptr), nullptr);
    EXPECT_EQ(palette.addToolButtonWithSecond(&one, nullptr), nullptr);
    // A group of one action is refused, and so is a longer one with a null anywhere in it.
    EXPECT_EQ(palette.addToolGroup({&one}), nullptr);
    EXPECT_EQ(palette.addToolGroup({&one, nullptr, &one}), nullptr);
    palette.placeWidget(0, new QLabel(&palette));
    EXPECT_EQ(palette.grid()->count(), 0);
    QAction* next = new QAction(&palette);
    // The refused requests must not have used up a cell either: the first real button still gets
    // row 1, column 0.
    EXPECT_EQ(cellOf(palette, palette.addToolButton(next)), (Cell{1, 0, 1}));
}

TEST(ToolPaletteGrid, ButtonsTakeTheWindowIconUnitPerColumn)
{
    QMainWindow window;
    window.setIconSize(QSize(24, 20));
    ToolPalette palette(&window, nullptr, QString());
    QAction wide(&palette), single(&palette);
    // The window's icon width counts once per column, 2 * 24 = 48, while the height stays at 20.
    EXPECT_EQ(palette.addToolButton(&wide, 2)->iconSize(), QSize(48, 20));
    EXPECT_EQ(palette.addToolButton(&single)->iconSize(), QSize(24, 20));
}

TEST(ToolPaletteGroup, ChosenActionBecomesTheDefault)
{
    ToolPalette palette(nullptr, nullptr, QString());
    QAction a(&palette), b(&palette), c(&palette);
    ToolPaletteButton* button = palette.addToolGroup({&a, &b, &c});
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), &a);
    EXPECT_EQ(button->actions().size(), 3);
    // The action is triggered directly, not through the button, and the button must still follow
    // it.
    c.trigger();
    EXPECT_EQ(button->defaultAction(), &c);
}

// The logo heads the palette, lights up under the mouse and opens its address; an empty
// address makes it inert.
TEST(ToolPaletteHeader, LogoOnTopOpensOnlyAGivenLink)
{
    initResources();
    const QString normal = QStringLiteral(":images/brennick-logo.png");
    const QString lit = QStringLiteral(":images/brennick-logo-highlighted.png");
    const QSize size = QPixmap(normal).size();
    // A missing resource would give an empty size and make the later size comparison pass for
    // nothing.
    ASSERT_FALSE(size.isEmpty());
    for (const QString& link : {QStringLiteral("https://maker.test/"), QString()}) {
        RecordingOpener opener;
        ToolPalette palette(nullptr, nullptr, QString());
        // The tool button is added before the logo, so the logo's first place does not depend on
        // the order of the calls.
        palette.addToolButton(new QAction(&palette));
        palette.setHeaderLink(link, normal, lit, QStringLiteral("Go home"));
        ToolPaletteButton* logo = palette.headerButton();
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(palette.widget()->layout()->indexOf(logo), 0) << "above the grid";
        EXPECT_EQ(logo->iconSize(), size);
        EXPECT_EQ(logo->toolTip(), QStringLiteral("Go home"));
        // The icon carries the lit picture for its active mode, which is the one used under the
        // mouse.
        EXPECT_NE(logo->icon().pixmap(size, QIcon::Active).toImage(), logo->icon().pixmap(size, QIcon::Normal).toImage());
        QTest::mouseClick(logo, Qt::LeftButton);
        EXPECT_EQ(opener.opened, link.isEmpty() ? QStringList() : QStringList{link});
    }
}

// The expected records are ten bytes long: x and y as four bytes each with the high byte first,
// then one byte for wanted visible and one for floating. (100, 200) therefore begins 00000064
// 000000C8.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

TEST(ToolPaletteState, DockedPaletteSavesItsRecord)
{
    QMainWindow window;
    ToolPalette palette(&window, nullptr, QString());
    window.show();
    ASSERT_FALSE(palette.isFloating());
    // A docked palette has no floating place of its own to report, so the remembered position is
    // what must be saved.
    palette.state().floatingPosition = QPoint(100, 200);
    EXPECT_EQ(palette.saveState(), hex("00000064000000C80100"));
    palette.close();
    // Closing clears the visible byte and this sets the floating byte, so the last two bytes turn
    // from 01 00 into 00 01.
    palette.state().floating = true;
    EXPECT_EQ(palette.saveState(), hex("00000064000000C80001"));
}

TEST(ToolPaletteState, FloatingPaletteRecordsWhereItIs)
{
    ToolPalette palette(nullptr, nullptr, QString());
    // Only the widget is moved and state() is left alone, so the saved position must come from
    // where the palette really is.
    palette.move(100, 200);
    palette.show();
    EXPECT_EQ(palette.saveState().left(8), hex("00000064000000C8"));

    ToolPalette other(nullptr, nullptr, QString());
    other.restoreState(palette.saveState());
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(other.pos(), QPoint(100, 200));
    EXPECT_EQ(other.state().floatingPosition, QPoint(100, 200));
}

TEST(ToolPaletteState, OnlyAWholeRecordRestores)
{
    // The record says x = 10, y = 20, wanted visible, not floating.
    const QByteArray whole = hex("0000000A0000001401") + QByteArray(1, '\0');
    for (int size : {0, 4, 9, 11}) {
        SCOPED_TRACE(size);
        ToolPalette palette(nullptr, nullptr, QString());
        palette.move(3, 4);
        // One more byte is appended and the result cut to size, which yields three records that
        // are too short and one that is a byte too long.
        palette.restoreState((whole + QByteArray(1, '\1')).left(size));
        EXPECT_FALSE(palette.isVisible());
        // (-1, -1) stands for no position yet, and a rejected record must leave it so.
        EXPECT_EQ(palette.state().floatingPosition, QPoint(-1, -1));
        EXPECT_EQ(palette.pos(), QPoint(3, 4));
    }
    ToolPalette palette(nullptr, nullptr, QString());
    palette.restoreState(whole);
    EXPECT_TRUE(palette.isVisible());
    EXPECT_EQ(palette.pos(), QPoint(10, 20));
}

TEST(ToolPaletteState, NoPositionAndUnwantedChangeNothingVisible)
{
    ToolPalette palette(nullptr, nullptr, QString());
    palette.move(3, 4);
    palette.show();
    // Eight FF bytes read as -1 and -1, the mark for no position, so the palette must not move to
    // that point.
    palette.restoreState(hex("FFFFFFFFFFFFFFFF0000"));
    EXPECT_TRUE(palette.isVisible()); // "not wanted" does not hide
    EXPECT_EQ(palette.pos(), QPoint(3, 4));
    EXPECT_FALSE(palette.state().wantedVisible);
}

TEST(ToolPaletteState, TabHidingKeepsTheWishCloseDropsIt)
{
    ToolPalette palette(nullptr, nullptr, QString());
    palette.show();
    palette.setHiddenByTab(true);
    EXPECT_FALSE(palette.isVisible());
    EXPECT_TRUE(palette.state().wantedVisible);
    palette.setHiddenByTab(false);
    EXPECT_TRUE(palette.isVisible());

    // Closing is the user's own decision and clears the wish, unlike the hiding by Tab above.
    palette.close();
    EXPECT_FALSE(palette.state().wantedVisible);
    // Hiding and showing again must not bring back a palette that was closed before.
    palette.setHiddenByTab(true);
    palette.setHiddenByTab(false);
    EXPECT_FALSE(palette.isVisible());
    palette.toggleViewAction()->trigger();
    EXPECT_TRUE(palette.isVisible());
    EXPECT_TRUE(palette.state().wantedVisible);
}

// The interval belongs to the whole application, so it is put back at the end of the scope;
// otherwise later tests would run with this one's value.
class DoubleClickInterval {
public:
    explicit DoubleClickInterval(int ms) : saved_(QGuiApplication::styleHints()->mouseDoubleClickInterval())
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms);
    }
    ~DoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(saved_); }

private:
    int saved_;
};

TEST(ToolPaletteButton, SecondClickInsideTheIntervalFiresTheSecondAction)
{
    struct Case {
        int intervalMs;
        int pauseMs;
        int clicks;
        int defaults;
        int seconds;
    };
    // The first click fires the default action at once, without waiting for a possible second.
    // Four clicks thus give default, second, default, second. An interval of a minute keeps a slow
    // machine from breaking a pair, while 20 ms of pause is sure to exceed 1 ms.
    const Case cases[] = {
        {60000, 0, 2, 1, 1},
        {60000, 0, 3, 2, 1}, // the pair is used up: the third click starts over
        {60000, 0, 4, 2, 2},
        {1, 20, 2, 2, 0},    // too late: the default again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        const DoubleClickInterval interval(c.intervalMs);
        ToolPalette palette(nullptr, nullptr, QString());
        QAction tool(&palette), fit(&palette);
        tool.setCheckable(true);
        int defaults = 0, seconds = 0;
        QObject::connect(&tool, &QAction::triggered, [&] { ++defaults; });
        QObject::connect(&fit, &QAction::triggered, [&] { ++seconds; });
        ToolPaletteButton* button = palette.addToolButtonWithSecond(&tool, &fit);
        palette.show();
        for (int i = 0; i < c.clicks; ++i) {
            // The pause lies between clicks, so there is none before the first.
            if (i)
                QTest::qWait(c.pauseMs);
            button->click();
        }
        EXPECT_EQ(defaults, c.defaults);
        EXPECT_EQ(seconds, c.seconds);
    }
}

TEST(ToolPaletteButton, NoIntervalFromTheStyleMeans400ms)
{
    const DoubleClickInterval none(0);
    EXPECT_EQ(ToolPaletteButton::doubleClickInterval(), 400);
    // This guard has saved 0 and the one above the original value. They are destroyed in reverse
    // order, so the original is restored last.
    const DoubleClickInterval some(250);
    EXPECT_EQ(ToolPaletteButton::doubleClickInterval(), 250);
}

TEST(ToolPaletteButton, TriangleOnlyOnButtonsWithSeveralActions)
{
    ToolPalette palette(nullptr, nullptr, QString());
    QAction a(&palette), b(&palette), c(&palette), d(&palette);
    ToolPaletteButton* group = palette.addToolGroup({&a, &b, &c});
    ToolPaletteButton* single = palette.addToolButton(&d);
    palette.show();
    for (ToolPaletteButton* button : {group, single}) {
        // A fixed size puts the marker at known pixels, and both buttons must share it for the
        // comparison point by point.
        button->resize(32, 32);
    }
    const QColor base = group->palette().color(QPalette::Base);
    const QImage withMarker = group->grab().toImage();
    const QImage without = single->grab().toImage();
    // The marker's tip (origin + (-1, 1)) and its widest line.
    for (QPoint p : {QPoint(23, 25), QPoint(20, 22), QPoint(26, 22)}) {
        EXPECT_EQ(QColor(withMarker.pixel(p)), base) << p.x() << "," << p.y();
        // The plain button must differ at the same point; otherwise a background that happens to
        // have the base colour would pass for a marker.
        EXPECT_EQ(withMarker.pixel(p) == without.pixel(p), false) << p.x() << "," << p.y();
    }
}

// The smallest concrete tool: always enabled, with nothing to do on activation, so the bar's
// behaviour depends on name, icon and options alone.
class PlainTool : public KwTool {
public:
    PlainTool(ToolOptions* bar, const QString& name, const QIcon& icon, QWidget* options)
        : KwTool(bar, nullptr, name, name, icon, QString(), QString(), nullptr, nullptr)
    {
        // Without a panel the setter is not called at all, which is the case of a tool that has no
        // options.
        if (options)
            setOptionsWidget(options);
    }
    bool isEnabled() const override { return true; }
    void activate(KwTool*) override {}
    void deactivate(KwTool*) override {}
};

TEST(ToolOptionsBar, ShowsTheToolsIconTitleAndOptions)
{
    ToolOptions bar;
    QPixmap red(32, 32);
    red.fill(Qt::red);
    auto* brushPanel = new QLabel(QStringLiteral("brush"));
    PlainTool brush(&bar, QStringLiteral("Keep Brush"), QIcon(red), brushPanel);
    PlainTool pan(&bar, QStringLiteral("Pan"), QIcon(), nullptr);

    bar.setTool(&brush);
    EXPECT_EQ(bar.iconLabel()->toolTip(), QStringLiteral("Current Tool: Keep Brush"));
    // The 32 x 32 icon is scaled down to the label's 20 x 20.
    EXPECT_EQ(bar.iconLabel()->pixmap().size(), QSize(20, 20));
    EXPECT_EQ(bar.optionsStack()->currentWidget(), brushPanel);
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("Keep Brush"));

    // A tool without options keeps the last page; its empty icon clears the label.
    bar.setTool(&pan);
    EXPECT_TRUE(bar.iconLabel()->pixmap().isNull());
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("Pan"));
    bar.setTool(&brush);
    // Choosing the brush a second time must find its page again instead of adding it twice, and
    // the tool without options must not have added one.
    EXPECT_EQ(bar.optionsStack()->count(), 1);
}

} // namespace
