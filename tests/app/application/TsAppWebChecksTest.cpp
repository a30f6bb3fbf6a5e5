// The application object's update and news checks: made by init with the site address the
// settings hold at start-up, answered by a loopback server, gone before the application.
#include "AppFixture.h"
#include "application/ProgramArguments.h"

#include "http/LoopbackServer.h"
#include "support/RecordingOpener.h"
#include "support/WarningCatcher.h"

#include "shell/HttpRequest.h"
#include "shell/TsApp.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kUpdatePath = "/current/tessaro3.3.0.0-linux.htm";
const QString kNewsPath = "/news/tessaro3_latest_news.htm";

class TsAppWebChecksTest : public AppFixture {
public:
    // The site is the reserved loopback port before the application object reads it.
    std::unique_ptr<TsApp> start()
    {
        QSettings(QSettings::UserScope, "BrennickTech", "Tessaro3").setValue("SiteAddress", port.address());
        auto app = std::make_unique<TsApp>(TsApp::Interactive);
        app->init(argCount, arguments);
        return app;
    }
    ReservedPort port;
    RecordingPrompter prompter;
    RecordingOpener opener;
};

TEST_F(TsAppWebChecksTest, StartUpChecksReachTheSiteAndTheNewsStatusReachesTheApplication)
{
    qunsetenv("TESSARO_OFFLINE");
    auto app = start();
    LoopbackServer server(port);
    server.route(kUpdatePath, {200, "<html>notuptodate</html>"});
    server.route(kNewsPath, {404, "<html>gone</html>"});
    EXPECT_TRUE(app->newsAvailable()) << "a news page is configured";
    QSignalSpy news(app.get(), &TsApp::newsAvailability);

    app->runStartUpChecks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return news.count() == 1 && prompter.boxes.size() == 1; }, 5000));
    QStringList seen = server.requests();
    seen.sort();
    EXPECT_EQ(seen, QStringList({"GET " + kUpdatePath, "GET " + kNewsPath}));
    EXPECT_FALSE(news[0][0].toBool());
    EXPECT_FALSE(app->newsAvailable());
    EXPECT_EQ(prompter.boxes[0].title, "Tessaro 3 - New version available");
    EXPECT_TRUE(app->settings()->contains("UpdateSupressUntil")) << "no button pressed: reminded later";
    EXPECT_FALSE(app->settings()->contains("NewsCache"));

    // Closing with the menu's fetch still in flight: no warning, no reply left open.
    server.route(kNewsPath, {200, "", 0, true});
    app->checkForNews();
    EXPECT_EQ(opener.opened, QStringList{port.address() + kNewsPath});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, 5000));
    {
        WarningCatcher warnings;
        app.reset();
    }
    EXPECT_EQ(HttpRequest::openReplies(), 0);
    EXPECT_TRUE(WarningCatcher::caught().isEmpty()) << WarningCatcher::caught().join("; ").toStdString();
    qputenv("TESSARO_OFFLINE", "1");
}

// The test programs run with TESSARO_OFFLINE=1: neither the start-up nor the menu sends.
TEST_F(TsAppWebChecksTest, OfflineRunSendsNothingAndSaysSo)
{
    ASSERT_EQ(qgetenv("TESSARO_OFFLINE"), "1");
    auto app = start();
    LoopbackServer server(port);
    app->runStartUpChecks();
    app->checkForNews();
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(logLines().contains("Update and news checks are off")) << logLines().join('\n').toStdString();
    EXPECT_TRUE(prompter.boxes.empty());
}

} // namespace
