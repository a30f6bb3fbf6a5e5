// Window-wide shortcuts: they work with the menu bar hidden, and keys a text field takes
// stay in the text field.

#include "WindowFixture.h"

#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/ForcedEdgeTool.h"
#include "shell/ToolOptions.h"

#include <QMap>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>

#include <algorithm>

namespace {

class Shortcuts : public WindowTest {
protected:
    void SetUp() override
    {
        makeWindow();
        openImage();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
};

TEST_F(Shortcuts, UndoAndBrushKeysWorkWithTheMenuBarHidden)
{
    window->menuBar()->hide();
    window->svUndoStackChangedSlot(1, 0);
    ASSERT_TRUE(window->action(TsMainWindow::UndoAction)->isEnabled());
    window->canvas()->setFocus();

    QTest::keyClick(window->canvas(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_EQ(fake.calls("SvUndo").size(), 1u);

    // "D" is the Delete Exact brush, "K" the Keep Exact one: the brush menu is filled after
    // the other menus joined the window, and its actions join it too.
    QTest::keyClick(window->canvas(), Qt::Key_D);
    EXPECT_EQ(KwTool::currentTool(), window->brush(1));
    QTest::keyClick(window->canvas(), Qt::Key_K);
    EXPECT_EQ(KwTool::currentTool(), window->brush(0));
}

TEST_F(Shortcuts, RedoHasASecondKey)
{
    window->svUndoStackChangedSlot(0, 1);
    window->canvas()->setFocus();
    QTest::keyClick(window->canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_EQ(fake.calls("SvRedo").size(), 1u);
    // With nothing to redo the key does what the disabled action does: nothing.
    window->svUndoStackChangedSlot(0, 0);
    QTest::keyClick(window->canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_EQ(fake.calls("SvRedo").size(), 1u);
}

TEST_F(Shortcuts, NoKeyBelongsToTwoActions)
{
    // The toolkit ignores a key claimed twice in one window: both actions would go deaf.
    QMap<QString, QString> owners;
    QList<QAction*> actions = window->actions() + window->imageView()->actions();
    for (QAction* a : actions) {
        for (const QKeySequence& key : a->shortcuts()) {
            const QString text = key.toString(QKeySequence::PortableText);
            const QString owner = owners.value(text);
            EXPECT_TRUE(owner.isEmpty() || owner == a->text())
                << text.toStdString() << ": " << owner.toStdString() << " and " << a->text().toStdString();
            owners[text] = a->text();
        }
    }
    EXPECT_GT(owners.size(), 30);
}

TEST_F(Shortcuts, SpinBoxKeepsItsKeys)
{
    auto* spin = new QSpinBox;
    spin->setRange(0, 500);
    window->statusBar()->addWidget(spin);
    spin->show();
    // The zoom actions' target comes later; enabled here so that a stolen key shows.
    QAction* zoomIn = window->action(TsMainWindow::ZoomInAction);
    zoomIn->setEnabled(true);
    QSignalSpy zooms(zoomIn, &QAction::triggered);

    struct Key {
        Qt::Key key;
        const char* name;
    };
    for (const Key& k : {Key{Qt::Key_F, "F"}, Key{Qt::Key_Equal, "="}}) {
        SCOPED_TRACE(k.name);
        spin->setFocus();
        ASSERT_TRUE(spin->hasFocus());
        QTest::keyClick(spin, k.key);
        EXPECT_EQ(window->screenMode(), 0);
        EXPECT_EQ(zooms.count(), 0);
    }

    // Outside the text field the same keys act.
    window->canvas()->setFocus();
    QTest::keyClick(window->canvas(), Qt::Key_Equal);
    EXPECT_EQ(zooms.count(), 1);
    QTest::keyClick(window->canvas(), Qt::Key_F);
    EXPECT_EQ(window->screenMode(), 1);
}

// A value typed into a number box of the tool options and entered is applied, and the keys
// go back to the tools: the next tool key selects its tool rather than going into the box.
// Keys come through the window, as the user's do.
TEST_F(Shortcuts, EnterInAToolOptionsNumberBoxHandsTheKeysBackToTheTools)
{
    markAnalysed(); // the Local brushes need the edges found
    QWindow* keys = window->windowHandle();
    ASSERT_NE(keys, nullptr);
    auto* options = window->findChild<ToolOptions*>();
    ASSERT_NE(options, nullptr);
    const auto forcedEdge = std::find_if(window->tools().begin(), window->tools().end(),
        [](KwTool* tool) { return dynamic_cast<ForcedEdgeTool*>(tool) != nullptr; });
    ASSERT_NE(forcedEdge, window->tools().end());
    const struct {
        const char* name;
        KwTool* tool;
    } tools[] = {{"Delete Local Brush", window->brush(5)}, {"forced-edge tool", *forcedEdge}};
    int boxes = 0;
    for (const auto& t : tools) {
        t.tool->installSlot();
        ASSERT_EQ(KwTool::currentTool(), t.tool) << t.name;
        for (QSpinBox* box : options->optionsStack()->currentWidget()->findChildren<QSpinBox*>()) {
            if (!box->isVisibleTo(window) || !box->isEnabled())
                continue;
            SCOPED_TRACE(::testing::Message() << t.name << ": " << box->objectName().toStdString());
            ++boxes;
            t.tool->installSlot();
            box->setFocus();
            box->selectAll();
            ASSERT_TRUE(box->hasFocus());
            QTest::keyClick(keys, Qt::Key_2);
            QTest::keyClick(keys, Qt::Key_Return);
            EXPECT_EQ(box->value(), 2);
            EXPECT_FALSE(box->hasFocus());
            QTest::keyClick(keys, Qt::Key_K);
            EXPECT_EQ(KwTool::currentTool(), window->brush(0)) << "K selects the Keep Exact Brush";
            QTest::keyClick(keys, Qt::Key_D, Qt::ShiftModifier);
            EXPECT_EQ(KwTool::currentTool(), window->brush(5)) << "Shift+D selects the Delete Local Brush";
            EXPECT_EQ(box->value(), 2);
        }
    }
    EXPECT_GE(boxes, 3) << "the brushes' size and strength, the forced edge's feather width";
}

} // namespace
