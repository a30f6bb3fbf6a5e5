#pragma once
// The main window over the fake engine: an application object in a chosen run mode, the
// window, a scripted prompter, and helpers to open an image and to put mask classes into
// the overlay.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include "engine/SorvaneThread.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "shell/TsApp.h"
#include "shell/TsMainWindow.h"
#include "support/Prompter.h"

#include "support/Photos.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// Records every message box and answers from a script; an unscripted box fails the test
/// and answers Cancel.
class WindowPrompter : public Prompter {
public:
    WindowPrompter() { Prompter::install(this); }
    ~WindowPrompter() override { Prompter::install(nullptr); }

    Answer message(const Message& box) override
    {
        messages.push_back(box);
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted message box: " << box.text.toStdString();
            return {QMessageBox::Cancel, false};
        }
        const QMessageBox::StandardButton button = answers.front();
        answers.pop_front();
        return {button, false};
    }

    std::vector<Message> messages;
    std::deque<QMessageBox::StandardButton> answers;
};

/// Runs the event loop (deferred deletions included) until done() or timeoutMs.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

/// The window's first tool that is a T, or null.
template <class T>
T* toolOfType(const TsMainWindow* window)
{
    for (KwTool* tool : window->tools())
        if (auto* found = dynamic_cast<T*>(tool))
            return found;
    return nullptr;
}

/// The action text of that tool.
template <class T>
QString toolText(const TsMainWindow* window)
{
    T* tool = toolOfType<T>(window);
    return tool ? tool->action()->text() : QStringLiteral("missing tool");
}

class WindowTest : public ::testing::Test {
protected:
    ~WindowTest() override { closeForGood(); }

    /// The application object in runMode, then the window.
    TsMainWindow* makeWindow(int runMode = TsApp::Interactive)
    {
        app = std::make_unique<TsApp>(runMode);
        window = new TsMainWindow;
        return window;
    }

    KwModel& model() { return *KwModel::instance(); }
    SorvaneThread& thread() { return *window->sorvaneThread(); }

    /// A first start as the program makes it (no stored layout), its window asked to show.
    void createFirstTime()
    {
        QSettings().clear();
        app = std::make_unique<TsApp>(TsApp::Interactive);
        ASSERT_TRUE(app->createMainWindow());
        window = app->mainWindow();
    }

    /// The same, its window shown on screen.
    void startFirstTime()
    {
        ASSERT_NO_FATAL_FAILURE(createFirstTime());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    /// A ramp image of the given size through the file handler; waits for the engine. Outside
    /// run mode 0 the run owns the input and output images, as the stand-alone program does.
    void openImage(int width = 40, int height = 30)
    {
        auto input = std::make_unique<TsSourceImage>(rampImage(width, height));
        if (app->runMode() == TsApp::Interactive) {
            ASSERT_TRUE(window->fileHandler()->setSourceImage(input.release()));
        } else {
            auto output = std::make_unique<TsSourceImage>(rampImage(width, height));
            ASSERT_TRUE(window->fileHandler()->setSourceImage(input.get(), output.get()));
            runImages.push_back(std::move(input));
            runImages.push_back(std::move(output));
        }
        ASSERT_TRUE(waitForIdle(thread()));
    }

    /// A photograph (tests/support/Photos.h) as the window's image; waits for the engine.
    void openPhoto(const tessaro::testsupport::Photo& photo)
    {
        const QImage pixels =
            QImage(photo.data(), photo.width, photo.height, photo.rowBytes(), QImage::Format_RGBA8888)
                .convertToFormat(QImage::Format_ARGB32);
        ASSERT_TRUE(window->fileHandler()->setSourceImage(new TsSourceImage(pixels)));
        ASSERT_TRUE(waitForIdle(thread()));
    }

    /// The fake engine keeps no analysis: mark the image's session as segmented.
    void markAnalysed()
    {
        SvSession* session = model().segmentation()->analysisSession();
        ASSERT_NE(session, nullptr);
        session->segmented = 1;
        model().segmentation()->refreshOutlines(); // as an analysis's finish step reads it
        window->updateGenerateMaskEnablednessSlot();
    }

    /// Writes value into the first bytes of the fake status image and lets the overlay scan it.
    void putStatus(unsigned char value, int count = 1)
    {
        SvImage* status = model().statusImage();
        ASSERT_NE(status, nullptr);
        auto* bytes = static_cast<unsigned char*>(status->data);
        for (int i = 0; i < count; ++i)
            bytes[i] = value;
        model().statusArray()->statusImageUpdated();
    }

    /// Closes without asking and waits until the window is gone, then drops the application
    /// object (which deletes the document).
    void closeForGood()
    {
        if (window) {
            window->setAskBeforeDiscarding(false);
            prompter.answers.clear();
            window->close();
            if (!waitUntil([this] { return window.isNull(); }))
                delete window.data();
        }
        QTest::qWait(0);
        app.reset();
        runImages.clear();
    }

    FakeSorvane fake;
    WindowPrompter prompter;
    std::unique_ptr<TsApp> app;
    QPointer<TsMainWindow> window;
    std::vector<std::unique_ptr<TsSourceImage>> runImages;
};
