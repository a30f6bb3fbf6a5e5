// The application style: slider handles from the pixmaps, tighter layouts, hints, and
// Fusion's looks elsewhere.
#include "shell/TsAppStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The rectangle starts at (10, 20) instead of the origin, so a handle placed without adding the
// option's own top left misses the expected rectangle. The long side is 200 and the short one 30
// for either orientation, and with a range of 0 to 100 the values 0 and 100 are the two ends of
// the travel.
QStyleOptionSlider sliderOption(Qt::Orientation orientation, int value, bool upsideDown)
{
    QStyleOptionSlider option;
    option.orientation = orientation;
    option.rect = QRect(10, 20, orientation == Qt::Horizontal ? 200 : 30,
        orientation == Qt::Horizontal ? 30 : 200);
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = value;
    option.upsideDown = upsideDown;
    option.subControls = QStyle::SC_All;
    return option;
}

TEST(AppStyle, HandleRectangles)
{
    TsAppStyle style;
    const QPixmap horizontal = TsAppStyle::handlePixmap(Qt::Horizontal);
    const QPixmap vertical = TsAppStyle::handlePixmap(Qt::Vertical);
    // A null pixmap has no size, and each expected rectangle below would be empty, so the test
    // stops here.
    ASSERT_FALSE(horizontal.isNull());
    ASSERT_FALSE(vertical.isNull());
    const int w = horizontal.width(), h = horizontal.height();
    const int vw = vertical.width(), vh = vertical.height();
    struct Row { Qt::Orientation orientation; int value; bool upsideDown; QRect expected; };
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // The offset comes from a plain Fusion style, which keeps the expected values independent of
    // the style under test.
    const int offset = fusion->pixelMetric(QStyle::PM_SliderTickmarkOffset);
    // At value 100 a horizontal handle has its left edge at 10 + 200 - w, so its right edge meets
    // the slider's. upsideDown swaps the ends. The tick mark offset moves the handle across the
    // direction of travel: down for a horizontal slider, right for a vertical one.
    const Row rows[] = {
        {Qt::Horizontal, 0, false, {10, 20 + offset, w, h}},
        {Qt::Horizontal, 100, false, {10 + 200 - w, 20 + offset, w, h}},
        {Qt::Horizontal, 0, true, {10 + 200 - w, 20 + offset, w, h}},
        {Qt::Horizontal, 100, true, {10, 20 + offset, w, h}},
        {Qt::Vertical, 0, false, {10 + offset, 20, vw, vh}},
        {Qt::Vertical, 100, false, {10 + offset, 20 + 200 - vh, vw, vh}},
        {Qt::Vertical, 100, true, {10 + offset, 20, vw, vh}},
    };
    for (const Row& row : rows) {
        const QStyleOptionSlider option = sliderOption(row.orientation, row.value, row.upsideDown);
        EXPECT_EQ(style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle),
            row.expected) << row.orientation << " " << row.value << " " << row.upsideDown;
    }
    const QStyleOptionSlider option = sliderOption(Qt::Vertical, 0, false);
    // Length is measured along the travel and thickness across it, so a vertical slider takes them
    // from the pixmap's height and width in that order.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderLength, &option), vh);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderThickness, &option), vw);
}

TEST(AppStyle, MarginsAndSpacingFourPixelsTighterNeverNegative)
{
    TsAppStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (QStyle::PixelMetric metric : {QStyle::PM_LayoutLeftMargin, QStyle::PM_LayoutTopMargin,
             QStyle::PM_LayoutRightMargin, QStyle::PM_LayoutBottomMargin,
             QStyle::PM_LayoutHorizontalSpacing, QStyle::PM_LayoutVerticalSpacing}) {
        const int base = fusion->pixelMetric(metric);
        const int ours = style.pixelMetric(metric);
        // A negative metric passes through unchanged, because Qt reads -1 for a spacing as a
        // request to ask layoutSpacing() instead. So 9 becomes 5, 3 becomes 0 and -1 stays -1.
        EXPECT_EQ(ours, base < 0 ? base : qMax(0, base - 4)) << metric;
    }
    const int baseSpacing = fusion->layoutSpacing(QSizePolicy::PushButton,
        QSizePolicy::PushButton, Qt::Horizontal);
    EXPECT_EQ(style.layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal),
        baseSpacing < 0 ? baseSpacing : qMax(0, baseSpacing - 4));

    QWidget fusionBox, ourBox;
    // setStyle() does not take ownership. Both styles are declared before the boxes and so outlive
    // them; the layouts belong to their boxes.
    fusionBox.setStyle(fusion.get());
    ourBox.setStyle(&style);
    auto* a = new QHBoxLayout(&fusionBox);
    auto* b = new QHBoxLayout(&ourBox);
    const QMargins fm = a->contentsMargins(), om = b->contentsMargins();
    EXPECT_EQ(om.left(), qMax(0, fm.left() - 4));
    EXPECT_EQ(b->spacing(), qMax(0, a->spacing() - 4));
    EXPECT_GE(b->spacing(), 0);
}

TEST(AppStyle, Hints)
{
    TsAppStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolButton_PopupDelay),
        fusion->styleHint(QStyle::SH_ToolButton_PopupDelay) / 2);
    // The hint is a mask of mouse buttons: left (1) and middle (4) together give 5.
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), 5);
    EXPECT_EQ(style.styleHint(QStyle::SH_GroupBox_TextLabelColor), 0);
    QStyleOption option;
    option.palette.setColor(QPalette::Text, QColor(12, 34, 56));
    // The hint travels as an int, which an opaque colour makes negative, so it is cast back to
    // QRgb before comparing.
    EXPECT_EQ(QRgb(style.styleHint(QStyle::SH_GroupBox_TextLabelColor, &option)), qRgb(12, 34, 56));
}

TEST(AppStyle, MiddleClickOnGrooveJumpsToValue)
{
    TsAppStyle style;
    QSlider slider(Qt::Horizontal);
    slider.setStyle(&style);
    slider.setRange(0, 100);
    slider.resize(210, 30);
    slider.show();
    QTest::mouseClick(&slider, Qt::MiddleButton, {}, QPoint(200, 15));
    // The exact value depends on the handle's width, so only a bound is checked.
    EXPECT_GT(slider.value(), 90);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(10, 15));
    // A page step, 10 by default, would leave the value above 80; falling below 10 proves that the
    // left button jumps as well.
    EXPECT_LT(slider.value(), 10);
}

TEST(AppStyle, WidgetsKeepFusionPolish)
{
    TsAppStyle style;
    QPushButton button;
    style.polish(&button);
    EXPECT_TRUE(button.testAttribute(Qt::WA_Hover));
    EXPECT_TRUE(button.testAttribute(Qt::WA_AlwaysShowToolTips));
}

} // namespace
