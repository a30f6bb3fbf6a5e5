#pragma once
// The main window over the real engine for the file roads: an application object in run
// mode 0, its window, a scripted prompter (an unscripted box fails the test) and scripted
// file dialogs; closed without asking at the end.

#include "FileRoads.h"

#include "support/AppTestSupport.h"
#include "support/ScriptedFileDialogs.h"
#include "window/WindowFixture.h"

#include "settings/SettingsTestSupport.h"

#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/SvCmdSelect.h"
#include "shell/TsApp.h"
#include "shell/TsMainWindow.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace fileroads {

class FileWindowRoad : public ::testing::Test {
protected:
    ~FileWindowRoad() override
    {
        if (window) {
            window->setAskBeforeDiscarding(false);
            window->close();
            if (!waitUntil([this] { return window.isNull(); }, 60000))
                delete window.data();
        }
        QTest::qWait(0);
        app.reset();
    }

    void stroke(double x, int status)
    {
        thread().submit(new SvCmdSelect(KwModel::instance(), verticalStroke(x, 100, 140), 15, status,
                                        SvSelectMode::Exact, 0));
        ASSERT_TRUE(waitForIdle(thread()));
    }

    SorvaneThread& thread() { return *window->sorvaneThread(); }

    settingstest::ScriptedPrompter prompter; // any unscripted box fails the test
    ScriptedFileDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<TsApp> app = std::make_unique<TsApp>(TsApp::Interactive);
    QPointer<TsMainWindow> window = new TsMainWindow;
};

} // namespace fileroads
