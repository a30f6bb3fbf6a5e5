// The Start selector's run: the whole application, modally, on the host's layer.

#include "CHostPhotoshop.h"
#include "HostCmykRows.h"
#include "TsAppPsPlugin.h"

#include "io/GasPipe.h"
#include "model/FileHandler.h"
#include "model/TsSourceImage.h"
#include "shell/TestScript.h"
#include "shell/TsMainWindow.h"
#include "support/Logger.h"
#include "support/Prompter.h"
#include "support/StatusMessageSink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace hostplugin {

namespace {

// The application object goes with everything it owns; objects queued for deferred deletion
// go first, while the toolkit's application still lives to deliver the event. The host may
// call again in the same process: no control-file reader outlives the run either.
void deleteApplication(std::unique_ptr<TsAppPsPlugin>& app)
{
    if (!app)
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    GasPipe::reset();
}

// A scripted test run (TESSARO_TEST_SCRIPT): every box is answered, and the script's steps
// drive the window once the first analysis is done. TESSARO_TEST_WRITE_BACK_LIMIT (bytes)
// makes larger temporaries of the write-back fail as an allocation would.
struct ScriptHooks {
#ifdef TESSARO_TEST_HOOKS
    ScriptHooks() : answerer(TestScript::boxAnswererFromEnvironment())
    {
        if (answerer)
            Prompter::install(answerer.get());
    }
    ~ScriptHooks()
    {
        script.reset();
        if (answerer)
            Prompter::install(nullptr);
        setTemporaryLimitForTesting(SIZE_MAX);
    }
    void start() { script = TestScript::fromEnvironment(TsMainWindow::instance()); }
    void noImage()
    {
        if (script)
            script->runWithoutImage();
    }
    void stop()
    {
        script.reset();
        bool limited = false;
        const qulonglong limit = qEnvironmentVariable("TESSARO_TEST_WRITE_BACK_LIMIT").toULongLong(&limited);
        if (limited)
            setTemporaryLimitForTesting(static_cast<std::size_t>(limit));
    }

    std::unique_ptr<Prompter> answerer;
    std::unique_ptr<TestScript> script;
#else
    void start() {}
    void noImage() {}
    void stop() {}
#endif
};

void clearRects(CHostPhotoshop& host)
{
    host.setInRect(0, 0, 0, 0);
    host.setOutRect(0, 0, 0, 0);
    host.setMaskRect(0, 0, 0, 0);
}

} // namespace

std::int16_t CHostPhotoshop::RunSession()
{
    appLog() << "CHostPhotoshop::RunSession";
    hideHostWindow();
    inSession_ = true;
    ScriptHooks hooks;
    // The run keeps the two source images (the document only refers to them in this mode);
    // declared before the application object so that they outlive it.
    HostSourceImages images;
    std::unique_ptr<TsAppPsPlugin> app;
    try {
        app = std::make_unique<TsAppPsPlugin>(this);
        app->startSession();
        hooks.start();
        if (const std::int16_t refused = createImages(); refused != 0) {
            deleteApplication(app);
            inSession_ = false;
            restoreHostWindow();
            return refused;
        }
        imagesCreated();
        if (depth() != NoDepth) {
            images = sourceImages(documentTitle());
            if (FileHandler* files = FileHandler::instance())
                files->setSourceImage(images.input.get(), images.output.get());
        } else {
            // The window opens empty; the user learns why there (the log has the details).
            StatusMessageSink::instance().showMessage(noImageReason());
            hooks.noImage();
        }
        app->exec();
        hooks.stop();
        setError(static_cast<std::int16_t>(app->exitCode()));
        appLog() << "CHostPhotoshop::RunSession about to delete ts";
        deleteApplication(app);
        inSession_ = false;
        restoreHostWindow();
        appLog() << "CHostPhotoshop::RunSession about to SetImageData theErr = " << error();
        if (error() == 0)
            returnImage();
        appLog() << "CHostPhotoshop::RunSession: Clearing the rects";
        clearRects(*this);
    } catch (...) {
        hooks.stop();
        deleteApplication(app);
        inSession_ = false;
        appLog() << "RunSession: Cleaning up as exception passes through our hands";
        clearRects(*this);
        restoreHostWindow();
        throw;
    }
    appLog() << "CHostPhotoshop::RunSession returns normally, " << 0;
    return 0;
}

} // namespace hostplugin
