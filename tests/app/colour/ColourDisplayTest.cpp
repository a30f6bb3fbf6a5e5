// The colour display's selections through real mouse events (clicks, drags, modifiers, edge
// drags, clamping), what it announces and when, the sampler's picks, colour bits, the
// background menu and the axis captions. The display is 255 pixels square, so widget
// coordinate x is channel value x and y is vertical value 255 - y.

#include "colour/AxisWidget.h"
#include "colour/ColourDisplay.h"
#include "colour/MenuRunner.h"
#include "model/KwModel.h"

#include <colourSpace/Channel.h>
#include <colourSpace/RgbToHsl.h>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Dv::colour::channel;

// Every announcement of the display, the last of each kind kept.
struct Announcements {
    // The lambdas capture this and have no context object, so the connections last as long as the
    // display. The struct must stay at its address, and the display must announce nothing once it
    // is gone.
    explicit Announcements(ColourDisplay& display)
    {
        using Flags = const std::vector<bool>&;
        QObject::connect(&display, qOverload<Flags, channel, SvPixelStatus::Value>(&ColourDisplay::highlightChanged),
                         [this](const std::vector<bool>& f, channel, SvPixelStatus::Value s) {
                             ++highlights;
                             flags = f;
                             statuses = s;
                         });
        QObject::connect(&display,
                         qOverload<QImage, channel, channel, SvPixelStatus::Value>(&ColourDisplay::highlightChanged),
                         [this](QImage image, channel h, channel v, SvPixelStatus::Value) {
                             // Both forms of the signal raise the same counter, so a test can
                             // count announcements in either mode. A plane announcement leaves
                             // flags and statuses at their last histogram values.
                             ++highlights;
                             plane = image;
                             horizontal = h;
                             vertical = v;
                         });
        QObject::connect(&display, &ColourDisplay::unHighlit, [this] { ++unHighlits; });
        QObject::connect(&display, &ColourDisplay::clickInColourDisplay, [this] { ++clicks; });
    }

    // The flagged values as ranges "a-b,c-d".
    std::string flagRanges() const
    {
        // A range begins at a set flag whose left neighbour is clear or absent. With 16-23 and
        // 96-103 set the result is "16-23,96-103"; with nothing set it is empty.
        std::string out;
        for (int i = 0; i < int(flags.size()); ++i) {
            if (!flags[i] || (i > 0 && flags[i - 1]))
                continue;
            int j = i;
            while (j + 1 < int(flags.size()) && flags[j + 1])
                ++j;
            out += (out.empty() ? "" : ",") + std::to_string(i) + "-" + std::to_string(j);
        }
        return out;
    }

    // The image is indexed by channel values, without the widget's flip: widget y 135 is asked for
    // as v = 120. A plane announcement must have come first.
    bool planeBit(int h, int v) const { return plane.pixelIndex(h, v) != 0; }

    int highlights = 0;
    int unHighlits = 0;
    int clicks = 0;
    std::vector<bool> flags;
    QImage plane;
    SvPixelStatus::Value statuses{};
    channel horizontal{};
    channel vertical{};
};

// The display sits 40 pixels inside the host on each side (40 + 255 + 40 = 335). A drag can so run
// past its edge, to x = -30 or 280, and stay in the window, and edge drags have a place to start.
class ColourDisplayTest : public ::testing::Test {
protected:
    ColourDisplayTest()
    {
        // A right press may open the background menu: dismissed at once.
        colourws::setMenuRunnerForTesting([](QMenu&, const QPoint&) { return nullptr; });
        host.resize(335, 335);
        display.setGeometry(40, 40, 255, 255);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // The menu runner outlives a single test, so one that refers to a test's local variables must
    // be dropped before the next test begins.
    ~ColourDisplayTest() override { colourws::setMenuRunnerForTesting({}); }

    void setBits(int bits) { display.setColourBits(bits); }

    // A left-button drag in display coordinates through the window, modifiers held.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        // Events go to the window, so Qt finds the widget under the press and keeps sending it the
        // moves, also beyond its edge. mouseMove takes no modifiers; the press and the release
        // carry them. Equal points make a click.
        QWindow* window = host.windowHandle();
        const QPoint origin = display.pos();
        QTest::mousePress(window, Qt::LeftButton, modifiers, origin + from);
        QTest::mouseMove(window, origin + to);
        QTest::mouseRelease(window, Qt::LeftButton, modifiers, origin + to);
    }

    void hand(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, display.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        if (type == QEvent::MouseMove)
            display.handleMouseMove(&event);
        else
            display.handleMouseRelease(&event);
    }

    KwModel model; // the document the display asks (none open), gone with the test
    QWidget host;
    // Built after its parent and destroyed before it, so the host never tries to delete this
    // member.
    ColourDisplay display{&host};
    Announcements seen{display};
};

TEST_F(ColourDisplayTest, ClicksAndDragsSelectWholeBins)
{
    // At n bits a bin spans 2^(8-n) values, and both ends of a drag grow to whole bins: at 4 bits
    // 20 lies in 16-31 and 40 in 32-47, giving 16-47. Points outside are clamped first, 280 to 255
    // and -30 to 0.
    struct Case {
        const char* name;
        int bits;
        int from, to;
        const char* selected;
    } cases[] = {
        {"a click selects its bin", 5, 100, 100, "96-103"},
        {"4 bits, 20 to 40", 4, 20, 40, "16-47"},
        {"backwards", 4, 40, 20, "16-47"},
        {"8 bits: single values", 8, 20, 40, "20-40"},
        {"past the right edge", 5, 200, 280, "200-255"},
        {"past the left edge", 5, 30, -30, "0-31"},
    };
    for (const Case& c : cases) {
        setBits(c.bits);
        const int clicks = seen.clicks;
        drag({c.from, 120}, {c.to, 120});
        EXPECT_EQ(seen.flagRanges(), c.selected) << c.name;
        EXPECT_EQ(seen.clicks, clicks + 1) << c.name;
        EXPECT_FALSE(display.selectionEmpty()) << c.name;
    }
    EXPECT_TRUE(seen.plane.isNull()) << "no plane announcement in histogram mode";
}

TEST_F(ColourDisplayTest, ModifiersAddRemoveOrReplace)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        const char* selected;
    } cases[] = {
        {"none replaces", {}, "32-95"},
        {"Shift adds", Qt::ShiftModifier, "16-95"},
        {"Alt removes", Qt::AltModifier, "16-31"},
        {"Shift+Alt adds", Qt::ShiftModifier | Qt::AltModifier, "16-95"},
        {"Control replaces", Qt::ControlModifier, "32-95"},
    };
    setBits(4);
    // The plain first drag wipes the previous row's result, so the rows are independent: 16-47
    // joined with 32-95 is 16-95, and without it 16-31.
    for (const Case& c : cases) {
        drag({20, 100}, {40, 100}); // 16-47
        drag({40, 100}, {80, 100}, c.modifiers); // 32-95
        EXPECT_EQ(seen.flagRanges(), c.selected) << c.name;
    }
    // In 2-D an Alt drag cuts a hole in the rectangle.
    display.setMode(ColourDisplay::PlaneMode);
    drag({0, 0}, {255, 255});
    // At 4 bits the hole covers 96-159 on both axes, as y 100 to 150 is v 155 to 105. The point
    // (120, 10) shares the hole's columns but lies below it.
    drag({100, 100}, {150, 150}, Qt::AltModifier);
    EXPECT_TRUE(seen.planeBit(10, 10));
    EXPECT_FALSE(seen.planeBit(120, 255 - 120));
    EXPECT_TRUE(seen.planeBit(120, 10));
}

TEST_F(ColourDisplayTest, PlaneDragsAndEdgeDrags)
{
    display.setMode(ColourDisplay::PlaneMode);
    display.setChannels(channel::red, channel::green);
    // A plain drag: horizontal 40..71, vertical from 255 - y.
    drag({40, 255 - 50}, {70, 255 - 60});
    EXPECT_EQ(seen.horizontal, channel::red);
    EXPECT_EQ(seen.vertical, channel::green);
    // With bins of 8 values, 40 and 70 grow to 40-71, and 50 and 60 to 48-63. The points test each
    // border from both sides.
    for (auto [h, v, in] : {std::tuple{40, 48, true}, {71, 63, true}, {39, 50, false}, {72, 50, false},
                            {50, 47, false}, {50, 64, false}})
        EXPECT_EQ(seen.planeBit(h, v), in) << h << "," << v;

    // An edge drag selects a band from the named edge to the pointer's bin, over the full other
    // axis. y 127 is v 128, so from above the band is 128-255. In the last row y 400 clamps to v 0
    // and takes everything: the release point decides, not the last move.
    struct Case {
        const char* name;
        EdgeZone zone;
        QPoint move, release;
        int hLow, hHigh, vLow, vHigh;
    } cases[] = {
        {"from above to the middle", EdgeZone::Above, {100, 127}, {100, 127}, 0, 255, 128, 255},
        {"from the left", EdgeZone::Left, {100, 60}, {100, 60}, 0, 103, 0, 255},
        {"from the right", EdgeZone::Right, {100, 60}, {100, 60}, 96, 255, 0, 255},
        {"from below", EdgeZone::Below, {100, 200}, {100, 200}, 0, 255, 0, 55},
        {"released beyond the display", EdgeZone::Above, {100, 127}, {100, 400}, 0, 255, 0, 255},
    };
    QWindow* window = host.windowHandle();
    for (const Case& c : cases) {
        // The workspace's filter takes the press beside the display and hands the moves over.
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(10, 10));
        // The press lands on the host's margin, so the display has not seen it. It must be told
        // the side the drag comes from, and that no press began inside, before the first move
        // arrives.
        display.setEdgeZone(c.zone);
        display.setPressedInside(false);
        hand(QEvent::MouseMove, c.move, Qt::LeftButton);
        hand(QEvent::MouseButtonRelease, c.release, Qt::NoButton);
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_FALSE(display.dragging()) << c.name;
        // A step of 3 reaches both 0 and 255 and lands in each 8-value bin at least twice.
        for (int v = 0; v < 256; v += 3)
            for (int h = 0; h < 256; h += 3) {
                const bool in = h >= c.hLow && h <= c.hHigh && v >= c.vLow && v <= c.vHigh;
                ASSERT_EQ(seen.planeBit(h, v), in) << c.name << " " << h << "," << v;
            }
        // What was announced is what was committed.
        display.setForceNextEmission(true);
        // An unchanged selection is normally not sent again. Without the forced emission the
        // checks below would read the image left by the drag and prove nothing about the committed
        // selection.
        display.emitHighlight();
        EXPECT_EQ(seen.planeBit(c.hLow, c.vLow), true) << c.name;
        EXPECT_EQ(seen.planeBit(c.hHigh, c.vHigh), true) << c.name;
    }
}

TEST_F(ColourDisplayTest, AnnouncesEachSelectionOnce)
{
    drag({100, 100}, {120, 100});
    const int afterDrag = seen.highlights;
    display.emitHighlight();
    display.emitHighlight();
    EXPECT_EQ(seen.highlights, afterDrag) << "an unchanged selection is not sent again";
    // A Shift drag inside the selection changes nothing: only its press's click is seen.
    drag({104, 100}, {110, 100}, Qt::ShiftModifier);
    // 104 to 110 lie in the bin 104-111, already part of 96-127, so the union equals the old
    // selection.
    EXPECT_EQ(seen.highlights, afterDrag);
    const int unHighlits = seen.unHighlits;
    for (int i = 1; i <= 2; ++i) {
        display.unHighlight();
        EXPECT_EQ(seen.unHighlits, unHighlits + i);
        EXPECT_EQ(seen.highlights, afterDrag + i) << "the empty selection is always sent";
        EXPECT_EQ(seen.flagRanges(), "");
        EXPECT_TRUE(display.selectionEmpty());
    }
    display.setStatusesMask(2 | 8);
    drag({10, 100}, {10, 100});
    EXPECT_EQ(seen.statuses, SvPixelStatus::Value(2 | 8));
    // A right press selects nothing.
    const int before = seen.highlights;
    QTest::mousePress(host.windowHandle(), Qt::RightButton, {}, display.pos() + QPoint(200, 100));
    QTest::mouseRelease(host.windowHandle(), Qt::RightButton, {}, display.pos() + QPoint(200, 100));
    EXPECT_EQ(seen.highlights, before);
}

TEST_F(ColourDisplayTest, PickedColoursSelectTheirBins)
{
    display.setChannels(channel::red, channel::green);
    // The rows build on one another. In histogram mode the horizontal channel alone counts, so
    // (22, 9, 9) falls in the same bin as (20, 0, 0). Shift with Alt replaces here, whereas in a
    // drag it adds.
    struct Case {
        const char* name;
        QColor colour;
        Qt::KeyboardModifiers modifiers;
        const char* selected;
    } cases[] = {
        {"replaces", QColor(100, 0, 0), {}, "96-103"},
        {"Shift adds", QColor(20, 0, 0), Qt::ShiftModifier, "16-23,96-103"},
        {"Shift again keeps it", QColor(22, 9, 9), Qt::ShiftModifier, "16-23,96-103"},
        {"Alt removes only it", QColor(101, 0, 0), Qt::AltModifier, "16-23"},
        {"Shift+Alt replaces", QColor(200, 0, 0), Qt::ShiftModifier | Qt::AltModifier, "200-207"},
    };
    for (const Case& c : cases) {
        display.colourPicked(c.colour, c.modifiers);
        EXPECT_EQ(seen.flagRanges(), c.selected) << c.name;
    }
    // 2-D: the bin of both channels; hue and lightness through the engine's conversion.
    display.setMode(ColourDisplay::PlaneMode);
    display.setChannels(channel::hue, channel::lightness);
    const QColor orange(230, 120, 20);
    display.colourPicked(orange, {});
    // Clearing the low three bits gives the first value of an 8-value bin, so 30 would become 24;
    // adding 7 gives its last.
    const int h = Dv::colour::rgbToHue(orange.rgb()) & ~7;
    const int l = Dv::colour::rgbToLightness(orange.rgb()) & ~7;
    EXPECT_TRUE(seen.planeBit(h, l) && seen.planeBit(h + 7, l + 7));
    EXPECT_FALSE(seen.planeBit(h + 8, l) || seen.planeBit(h, l - 1));
}

TEST_F(ColourDisplayTest, ColourBitsRequantiseTheSelection)
{
    setBits(4);
    drag({20, 100}, {40, 100}); // 16-47
    setBits(5);
    EXPECT_EQ(seen.flagRanges(), "16-47") << "finer bins keep a coarse selection";
    // The counted bins still have the old width, so a change of bits must mark them for
    // rebuilding.
    EXPECT_TRUE(display.rebuildNeeded());
    EXPECT_TRUE(display.distribution().binsStale());
    drag({50, 100}, {50, 100}, Qt::ShiftModifier); // adds 48-55
    // Going coarser, a bin takes the state of its first value. 48 is set, so all of 48-63 becomes
    // selected; further down 16 is clear, so 24-31 is lost with its bin 16-31.
    setBits(4);
    EXPECT_EQ(seen.flagRanges(), "16-63") << "48 starts a coarse bin: 48-63 joins";
    setBits(5);
    drag({24, 100}, {24, 100}); // 24-31, not a coarse bin's start
    setBits(4);
    EXPECT_EQ(seen.flagRanges(), "");
    EXPECT_TRUE(display.selectionEmpty());

    // 2-D: every coarse cell ends up uniformly set or clear; whole cells survive.
    display.setMode(ColourDisplay::PlaneMode);
    setBits(6);
    drag({0, 254}, {127, 255 - 127}); // cells 0..31 of 64
    drag({132, 255 - 132}, {133, 255 - 133}, Qt::ShiftModifier); // a 4 x 4 cell (132..135)
    ASSERT_TRUE(seen.planeBit(0, 0) && seen.planeBit(127, 127) && seen.planeBit(135, 135));
    ASSERT_FALSE(seen.planeBit(128, 0) || seen.planeBit(136, 136));
    setBits(4);
    // Each 16 x 16 cell is compared with its first corner. The offsets 0, 5, 10 and 15 fall one in
    // each of the four 4-value cells it was merged from, so a leftover of the finer grid would
    // show.
    for (int v = 0; v < 256; v += 16)
        for (int h = 0; h < 256; h += 16)
            for (int dv = 0; dv < 16; dv += 5)
                for (int dh = 0; dh < 16; dh += 5)
                    ASSERT_EQ(seen.planeBit(h + dh, v + dv), seen.planeBit(h, v)) << h << "," << v;
    EXPECT_TRUE(seen.planeBit(0, 0) && seen.planeBit(127, 127));
    EXPECT_FALSE(seen.planeBit(128, 0) || seen.planeBit(200, 200));
}

TEST_F(ColourDisplayTest, PaintShowsTheSelectionWhereItIs)
{
    display.setChannels(channel::red, channel::green);
    const QImage plain = display.grab().toImage();
    drag({200, 100}, {210, 100});
    QImage shown = display.grab().toImage();
    EXPECT_NE(shown.pixel(205, 30), plain.pixel(205, 30));
    EXPECT_EQ(shown.pixel(100, 30), plain.pixel(100, 30));
    // 2-D: high vertical values at the top.
    display.setMode(ColourDisplay::PlaneMode);
    // y 5 to 10 is v 250 to 245, which grows to 240-255, the top 16 rows. Were the axis upside
    // down, the mirrored pixel at y 248 would change instead.
    drag({10, 5}, {20, 10});
    shown = display.grab().toImage();
    EXPECT_NE(shown.pixel(15, 8), plain.pixel(15, 8));
    EXPECT_EQ(shown.pixel(15, 248), plain.pixel(15, 248));
}

TEST_F(ColourDisplayTest, BackgroundMenu)
{
    QStringList texts;
    std::vector<bool> checked;
    int answer = 1;
    // The menu's state is recorded before the answer is given, so checked shows the background in
    // force when the menu opened. The answer is an action's index; a negative one dismisses the
    // menu.
    colourws::setMenuRunnerForTesting([&](QMenu& menu, const QPoint&) -> QAction* {
        texts.clear();
        checked.clear();
        for (QAction* a : menu.actions()) {
            texts << a->text();
            checked.push_back(a->isChecked());
        }
        return answer < 0 ? nullptr : menu.actions().at(answer);
    });
    const QPoint at(100, 100);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, display.mapToGlobal(at));
    QCoreApplication::sendEvent(&display, &event);
    EXPECT_EQ(texts, QStringList({"Gray background", "Yellow background", "Blue background"}));
    EXPECT_EQ(checked, std::vector<bool>({true, false, false}));
    EXPECT_EQ(display.background(), ColourDisplay::Yellow);
    EXPECT_EQ(display.grab().toImage().pixel(3, 3), QColor(255, 255, 224).rgb());
    answer = -1;
    QCoreApplication::sendEvent(&display, &event);
    EXPECT_EQ(checked, std::vector<bool>({false, true, false}));
    EXPECT_EQ(display.background(), ColourDisplay::Yellow) << "dismissing keeps the background";
}

TEST(AxisWidget, CaptionsAndSize)
{
    KwModel model;
    ColourDisplay display;
    AxisWidget axis;
    axis.setDisplay(&display);
    // In histogram mode the vertical axis counts pixels, so its caption wraps the channel name in
    // "Frequency ()"; in plane mode it names the channel itself. A number that is no channel gives
    // an empty caption.
    struct Case {
        int orientation;
        int mode;
        int channel;
        const char* caption;
    } cases[] = {
        {Qt::Vertical, ColourDisplay::HistogramMode, channel::hue, "Frequency (Hue)"},
        {Qt::Vertical, ColourDisplay::PlaneMode, channel::hue, "Hue"},
        {Qt::Horizontal, ColourDisplay::HistogramMode, channel::saturation, "Saturation"},
        {Qt::Horizontal, ColourDisplay::HistogramMode, channel::nonRgb, "Non RGB"},
        {Qt::Vertical, ColourDisplay::PlaneMode, 17, ""},
    };
    for (const Case& c : cases) {
        axis.setOrientation(c.orientation);
        display.setMode(c.mode);
        axis.setChannel(c.channel);
        EXPECT_EQ(axis.caption(), c.caption) << c.caption;
    }
    axis.setOrientation(Qt::Horizontal);
    axis.setChannelNames({"Hue", "Lightness"});
    const QSize horizontal = axis.sizeHint();
    const QRect longest = QFontMetrics(axis.font()).boundingRect("Lightness");
    EXPECT_EQ(horizontal, QSize(longest.width() + 10, longest.height()));
    axis.setOrientation(Qt::Vertical);
    // A change of orientation alone does not recompute the size, so resetSizeHint must follow it
    // before the turned size appears.
    EXPECT_EQ(axis.sizeHint(), horizontal) << "cached until reset";
    axis.resetSizeHint();
    EXPECT_EQ(axis.sizeHint(), horizontal.transposed());
}

} // namespace
