// The options panel shared by the tools that have none.

#include "canvas/EmptyToolOptions.h"

#include <QBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(EmptyToolOptions, OneSharedStretchPanelWhileItLivesThenANewOne)
{
    QPointer<QWidget> panel(emptyToolOptionsWidget());
    ASSERT_FALSE(panel.isNull());
    EXPECT_EQ(emptyToolOptionsWidget(), panel.data());
    auto* layout = qobject_cast<QVBoxLayout*>(panel->layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 1);
    EXPECT_NE(layout->itemAt(0)->spacerItem(), nullptr) << "only a stretch";

    {
        QStackedWidget bar; // an options bar takes the panel and deletes it with itself
        bar.addWidget(panel);
        EXPECT_EQ(emptyToolOptionsWidget(), panel.data());
    }
    EXPECT_TRUE(panel.isNull());
    QWidget* fresh = emptyToolOptionsWidget();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->layout()->count(), 1);
}

} // namespace
