// The window's answers to the engine thread, the keys it handles itself, reverting, and
// the help links.

#include "WindowFixture.h"
#include "support/RecordingOpener.h"

#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "io/GasPipe.h"
#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "support/UrlOpener.h"

#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStatusBar>

#include <algorithm>
#include <vector>

namespace {

TEST_F(WindowTest, StatusBarFollowsTheRunningCommand)
{
    makeWindow();
    openImage();
    fake.hold("SvAnalyseImage");
    model().segmentation()->analyseImage();
    ASSERT_TRUE(waitUntil([this] { return fake.waitUntilHeld(1); }));
    EXPECT_EQ(window->statusBar()->currentMessage(), "Finding Edges in Image...");
    EXPECT_EQ(window->progressBar()->toolTip(), "Finding Edges in Image...");
    EXPECT_TRUE(window->action(TsMainWindow::CancelAction)->isEnabled());

    // A clean waits in the queue; Cancel asks the analysis to stop and drops the clean.
    window->cleanAllSlot();
    window->action(TsMainWindow::CancelAction)->trigger();
    EXPECT_EQ(window->statusBar()->currentMessage(), "Cleaning... discarded");
    EXPECT_FALSE(window->action(TsMainWindow::CancelAction)->isEnabled());
    fake.release();
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(waitUntil([this] { return window->progressBar()->text().isEmpty(); }));
    EXPECT_TRUE(window->progressBar()->toolTip().isEmpty());
}

// Every engine step of an open shows its own name, painted, while its engine call runs: the
// session start too, which takes seconds on a camera photo.
TEST_F(WindowTest, EachStepOfAnOpenIsNamedInThePaintedStatusBarWhileItRuns)
{
    makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitForIdle(thread()));
    struct PaintedTexts : QObject {
        std::vector<QString> seen;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                seen.push_back(static_cast<QStatusBar*>(watched)->currentMessage());
            return false;
        }
    } painted;
    window->statusBar()->installEventFilter(&painted);
    struct Step {
        const char* function;
        const char* name;
    };
    for (const Step& step : {Step{"SvNewStatusImage", "Creating New Status Image..."},
             Step{"SvBeginSession", "Beginning Session..."}}) {
        SCOPED_TRACE(step.function);
        painted.seen.clear();
        fake.hold(step.function);
        ASSERT_TRUE(window->fileHandler()->setSourceImage(new TsSourceImage(rampImage(40, 30))));
        ASSERT_TRUE(waitUntil([this] { return fake.waitUntilHeld(1); }));
        EXPECT_EQ(window->statusBar()->currentMessage(), step.name);
        EXPECT_TRUE(waitUntil([&] {
            return std::find(painted.seen.begin(), painted.seen.end(), QString(step.name)) != painted.seen.end();
        })) << "painted: " << testing::PrintToString(painted.seen);
        fake.release();
        ASSERT_TRUE(waitForIdle(thread()));
    }
    window->statusBar()->removeEventFilter(&painted);
}

// The engine's reports may stop short of a command's end; the bar still reaches its end
// before it goes idle, and an idle bar shows no percentage. A cancelled command's bar goes
// idle where it stopped.
TEST_F(WindowTest, EveryFinishedCommandsBarEndsFullThenShowsNoPercentage)
{
    makeWindow();
    openImage();
    EXPECT_TRUE(waitUntil([this] { return window->progressBar()->text().isEmpty(); })) << "idle after the open";
    QSignalSpy values(window->progressBar(), &QProgressBar::valueChanged);
    fake.scriptProgress("SvAnalyseImage", {10, 68});
    model().segmentation()->analyseImage();
    ASSERT_TRUE(waitForIdle(thread()));
    ASSERT_GE(values.size(), 2);
    EXPECT_EQ(values.last().at(0).toInt(), 100) << "the finished analysis fills the bar";
    EXPECT_TRUE(waitUntil([this] { return window->progressBar()->text().isEmpty(); }));
    EXPECT_LT(window->progressBar()->value(), window->progressBar()->minimum());

    values.clear();
    fake.scriptProgress("SvAnalyseImage", {30});
    fake.hold("SvAnalyseImage");
    model().segmentation()->analyseImage();
    ASSERT_TRUE(waitUntil([this] { return fake.waitUntilHeld(1); }));
    window->action(TsMainWindow::CancelAction)->trigger();
    fake.release();
    ASSERT_TRUE(waitForIdle(thread()));
    for (const QList<QVariant>& value : values)
        EXPECT_NE(value.at(0).toInt(), 100) << "a cancelled command never shows its end";
    EXPECT_TRUE(window->progressBar()->text().isEmpty());
}

// A camera photo's reduction to the workspace is its slowest step on this thread: an open
// makes it once, not again when the session opens.
TEST_F(WindowTest, OpeningAnImageReducesItToTheWorkspaceOnce)
{
    makeWindow();
    openImage(2400, 2000);
    ASSERT_EQ(model().resolutionDivisor(), 2);
    int rows = 0;
    for (const FakeCall& call : fake.calls("SvScaleImage"))
        rows += call.arguments.at(1).toInt();
    EXPECT_EQ(rows, 1000) << "destination rows the engine reduced";
}

TEST_F(WindowTest, EachCommandsProgressStartsAtZeroAndItsNameOutlastsMenuHovers)
{
    makeWindow();
    openImage();
    // The undo-count query after an undo runs on this thread; a report it makes lands after the
    // undo's own finish and must not be what the next command's bar starts from.
    fake.scriptProgress("SvNumAvailableUndo", {100});
    window->undoSlot();
    ASSERT_TRUE(waitForIdle(thread()));
    fake.scriptProgress("SvNumAvailableUndo", {});
    fake.hold("SvAnalyseImage");
    model().segmentation()->analyseImage();
    ASSERT_TRUE(waitUntil([this] { return fake.waitUntilHeld(1); }));
    EXPECT_EQ(window->progressBar()->value(), 0) << "the running command's bar starts at 0";
    EXPECT_EQ(window->statusBar()->currentMessage(), "Finding Edges in Image...");

    // Hovering menu entries shows their status tips, empty ones too, and leaving the menu
    // clears them: the running command's name comes back.
    window->show();
    QMenu* menu = window->menu(TsMainWindow::ImageMenu);
    menu->popup(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (QAction* entry : menu->actions())
        if (!entry->isSeparator() && entry->isEnabled())
            QTest::mouseMove(menu, menu->actionGeometry(entry).center());
    menu->close();
    QApplication::processEvents();
    EXPECT_EQ(window->statusBar()->currentMessage(), "Finding Edges in Image...");
    fake.release();
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty()) << "the finished command's name goes";
}

TEST_F(WindowTest, ReadingAPhotoIsNamedInThePaintedStatusBarBeforeTheReadBlocks)
{
    // Reading a large photo blocks the window for seconds and reports no progress: the
    // status bar must already show what runs, painted, when the read begins.
    makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTemporaryDir folder;
    const QString path = folder.filePath("photo.png");
    ASSERT_TRUE(rampImage(40, 30).save(path));

    std::vector<QString> seen; // status texts as painted, and "<image>" once the image is in
    struct PaintWatch : QObject {
        std::vector<QString>* seen;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                seen->push_back(static_cast<QStatusBar*>(watched)->currentMessage());
            return false;
        }
    } watch;
    watch.seen = &seen;
    window->statusBar()->installEventFilter(&watch);
    QObject::connect(&model(), &KwModel::tellImageChanged, &watch, [&seen] { seen.push_back("<image>"); });

    ASSERT_TRUE(window->fileHandler()->loadImage(path));
    window->statusBar()->removeEventFilter(&watch);
    const auto reading = std::find(seen.begin(), seen.end(), QString("Loading Image photo.png..."));
    const auto arrived = std::find(seen.begin(), seen.end(), "<image>");
    ASSERT_NE(reading, seen.end()) << "never painted; painted: " << testing::PrintToString(seen);
    EXPECT_LT(reading, arrived);
    ASSERT_TRUE(waitForIdle(thread()));
}

TEST_F(WindowTest, DeadLibraryIsReportedWithTheProjectKeys)
{
    makeWindow();
    openImage();
    fake.scriptResults("SvUndo", {5});
    prompter.answers.push_back(QMessageBox::Ok);
    window->undoSlot();
    ASSERT_TRUE(waitForIdle(thread()));
    ASSERT_EQ(prompter.messages.size(), 1u);
    const Prompter::Message& box = prompter.messages[0];
    EXPECT_EQ(box.title, "Internal Error");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.text.contains("Tessaro 3 has detected an internal error")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("Undoing...")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("(Ctrl+Shift+S)")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("(Ctrl+Shift+O)")) << box.text.toStdString();

    // Every later submission is refused with a status text only.
    window->redoSlot();
    EXPECT_EQ(window->statusBar()->currentMessage(), "Please save project and exit");
    EXPECT_EQ(prompter.messages.size(), 1u);
}

TEST_F(WindowTest, EscapeAndCtrlPeriodCancelTheToolThePeriodAloneDoesNot)
{
    makeWindow();
    openImage();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool cancels;
    };
    for (const Key& k : {Key{Qt::Key_Period, Qt::NoModifier, false}, Key{Qt::Key_Period, Qt::ControlModifier, true},
             Key{Qt::Key_Escape, Qt::NoModifier, true}}) {
        SCOPED_TRACE(testing::Message() << "key " << k.key << " modifiers " << int(k.modifiers));
        window->brush(1)->installSlot();
        ASSERT_EQ(KwTool::currentTool(), window->brush(1));
        QTest::keyClick(window, k.key, k.modifiers);
        // Without an arrow tool the brush gives way to the inert tool.
        EXPECT_EQ(KwTool::currentTool() != window->brush(1), k.cancels);
    }
}

TEST_F(WindowTest, ToolForTabFallsBackWhenTheToolCannotWorkThere)
{
    makeWindow();
    openImage();
    KwTool* keep = window->brush(0);
    window->setCurrentViewTab(KwModel::CutoutTab);
    window->selectToolForTab(keep);
    EXPECT_EQ(KwTool::currentTool(), window->noTool()) << "brushes do not paint in the Cut-out tab";
    EXPECT_EQ(window->currentViewTab(), KwModel::CutoutTab);
    window->setCurrentViewTab(KwModel::WorkspaceTab);
    window->selectToolForTab(keep);
    EXPECT_EQ(KwTool::currentTool(), keep);

    // Installing a brush from the Source tab brings its own tab.
    window->noTool()->installSlot();
    window->setCurrentViewTab(KwModel::SourceTab);
    window->brush(1)->installSlot();
    EXPECT_EQ(window->currentViewTab(), KwModel::WorkspaceTab);
}

TEST_F(WindowTest, BackspaceDeletesTheActivePatch)
{
    makeWindow();
    openImage();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* patch = new KwRegion(&model());
    model().addRegion(patch);
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(model().regions().size(), 1) << "no active Patch: nothing deleted";
    model().setActiveRegion(patch, KwModel::Permanent);
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_TRUE(model().regions().isEmpty());
    ASSERT_TRUE(waitForIdle(thread()));
}

// A preview shows the marks as they were before the undo or redo: it must not outlive them.
TEST_F(WindowTest, UndoAndRedoEndAPreview)
{
    makeWindow();
    openImage();
    auto* patch = new KwRegion(&model());
    QImage mask(4, 4, QImage::Format_Indexed8);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(1);
    patch->setMask(mask);
    model().addRegion(patch);
    for (auto step : {&TsMainWindow::undoSlot, &TsMainWindow::redoSlot}) {
        model().setPreviewRect(0, 0, 20, 10);
        window->canvas()->patchPreviewAvailableSlot(patch);
        ASSERT_EQ(window->canvas()->previewOwner(), patch);
        (window->*step)();
        EXPECT_EQ(model().previewRect(), nullptr);
        EXPECT_EQ(window->canvas()->previewOwner(), nullptr);
        ASSERT_TRUE(waitForIdle(thread()));
    }
}

TEST_F(WindowTest, RevertAllDropsPatchesAndUnassignsEveryMask)
{
    makeWindow();
    openImage();
    model().addRegion(new KwRegion(&model()));
    putStatus(2 | 4, 8);
    window->setCurrentViewTab(KwModel::CutoutTab);
    window->action(TsMainWindow::ShowEdgesAction)->setChecked(false);
    ASSERT_TRUE(window->action(TsMainWindow::RevertAllAction)->isEnabled());

    window->action(TsMainWindow::RevertAllAction)->trigger();
    EXPECT_FALSE(window->action(TsMainWindow::RevertAllAction)->isEnabled());
    EXPECT_TRUE(model().regions().isEmpty());
    EXPECT_EQ(window->currentViewTab(), KwModel::WorkspaceTab);
    EXPECT_TRUE(window->action(TsMainWindow::ShowEdgesAction)->isChecked());
    ASSERT_TRUE(waitForIdle(thread()));
    const auto selects = fake.calls("SvSelect");
    ASSERT_EQ(selects.size(), 1u);
    const QVariantList& a = selects[0].arguments;
    // mode, image, session, six record words, class, overwrite set, strength.
    EXPECT_EQ(a.value(0).toInt(), 0) << "exact";
    EXPECT_EQ(a.value(9).toInt(), 1) << "unassigned";
    EXPECT_EQ(a.value(10).toInt(), 14) << "over Keep, Delete and Blend";
}

TEST_F(WindowTest, HelpLinksOpenTheirAddresses)
{
    makeWindow();
    RecordingOpener opener;
    // This test program's folder has no help pages (the build puts them beside tessaro3).
    prompter.answers.push_back(QMessageBox::Ok);
    window->action(TsMainWindow::HelpAction)->trigger();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(app->helpStartPage().endsWith("/About_Tessaro.htm")) << app->helpStartPage().toStdString();
    EXPECT_TRUE(prompter.messages[0].text.contains("About_Tessaro.htm"));
    EXPECT_TRUE(prompter.messages[0].text.contains("is not installed")) << prompter.messages[0].text.toStdString();
    window->action(TsMainWindow::TutorialsAction)->trigger();
    window->action(TsMainWindow::HomePageAction)->trigger();
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0], app->tutorialsUrl());
    EXPECT_TRUE(opener.opened[1].startsWith("https://")) << opener.opened[1].toStdString();
    // No backgrounds page is configured: no action for it.
    EXPECT_EQ(window->action(TsMainWindow::BuyBackgroundsAction), nullptr);
}

} // namespace

namespace {

// The window takes the control file as the start read and checked it: one removed, damaged
// or swapped for another job since (an output name too long to make, another output) changes
// neither the paths nor where the output goes.
TEST_F(WindowTest, TheWindowKeepsTheControlFileReadAtStart)
{
    const QByteArray job = R"(<run><image id="imageIn" src="in.png"/><image id="imageOut" src="out.png"/></run>)";
    const struct {
        const char* what;
        QByteArray swapped; // empty: the file is removed
    } cases[] = {
        {"removed", {}},
        {"no longer XML", "<run>"},
        {"an output name too long",
         "<run><image id=\"imageIn\" src=\"in.png\"/><image id=\"imageOut\" src=\"" + QByteArray(300, 'o')
             + ".png\"/></run>"},
        {"another output", R"(<run><image id="imageIn" src="in.png"/><image id="imageOut" src="other.png"/></run>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString control = folder.filePath("run.qrlx");
        const auto write = [&control](const QByteArray& bytes) {
            QFile file(control);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
        };
        ASSERT_TRUE(write(job));
        GasPipe::create(control);
        ASSERT_TRUE(GasPipe::load());
        const QString input = GasPipe::inputImagePath();
        const QString output = GasPipe::outputImagePath();
        ASSERT_TRUE(c.swapped.isEmpty() ? QFile::remove(control) : write(c.swapped));

        makeWindow(TsApp::XmlControlFile);
        EXPECT_EQ(GasPipe::inputImagePath(), input);
        EXPECT_EQ(GasPipe::outputImagePath(), output);
        EXPECT_EQ(GasPipe::outputFileName(), "out.png");
        EXPECT_TRUE(window->isVisible());
        closeForGood();
        GasPipe::reset();
    }
}

} // namespace
