// The Edge Blending window as a person sees it: the width "Medium" and the group
// "Intelligent Blending:    1:3" with its slider between "Feather" and "Smart". With
// TESSARO_SCREENSHOT_DIR set the window's picture is written there.

#include "support/AppTestSupport.h"

#include "model/KwModel.h"
#include "model/TsSourceImage.h"
#include "shell/CommonBlendOptsWidget.h"
#include "shell/ImageBlendingWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Shows the real window over a visible main window, lets Qt lay it out, and then compares texts
// and widget positions. The two end labels have no accessor on the panel, so they are found by
// their exact text, padding spaces included; the result is null if no label matches.
QLabel* labelWithText(QWidget* parent, const QString& text)
{
    for (QLabel* label : parent->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

TEST(EdgeBlendingWindow, ShowsTheWidthAndTheRatioWithItsSliderBetweenItsEnds)
{
    // Without stored settings the defaults appear, which the expected texts rely on.
    QSettings().clear();
    KwModel model;
    TsSourceImage source(rampImage(16, 16));
    QWidget mainWindow;
    mainWindow.resize(600, 400);
    mainWindow.show();
    ImageBlendingWindow window(&mainWindow, nullptr);
    emit model.tellImageChanged(&source);
    window.userShow();
    window.resize(360, window.sizeHint().height());
    // Delivers the pending show and resize events, so that the geometry read below is that of the
    // finished layout.
    QApplication::processEvents();

    CommonBlendOptsWidget* panel = window.panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_EQ(panel->widthBox()->currentText(), "Medium");
    EXPECT_EQ(panel->ratioGroup()->title(), "Intelligent Blending:    1:3");
    QLabel* feather = labelWithText(panel, "Feather  ");
    QLabel* smart = labelWithText(panel, "  Smart");
    ASSERT_TRUE(feather && smart);
    const QRect slider = panel->ratioSlider()->geometry();
    EXPECT_LE(feather->geometry().right(), slider.left());
    EXPECT_LE(slider.right(), smart->geometry().left());
    // Dividing by 4 allows a small difference in height: centres at 21 and 23 both give 5.
    EXPECT_EQ(feather->geometry().center().y() / 4, slider.center().y() / 4) << "one row";

    if (const QByteArray dir = qgetenv("TESSARO_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(QString::fromLocal8Bit(dir) + "/edge-blending.png");
}

} // namespace
