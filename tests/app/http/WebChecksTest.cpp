/*
 * Runs the update and news checks, and single HTTP requests, against a loopback server in the same
 * process. The fixture points the stored site address at that server and replaces the clock and
 * the message boxes. A test then sets routes, starts a check and waits in the event loop, which
 * the server also needs in order to answer. What happened is read from the recorded request lines,
 * box titles, opened pages, settings and log text. Settings and the offline variable outlive a
 * test, so the fixture resets them around each one.
 */
#include "LoopbackServer.h"
#include "SelfSignedCertificate.h"
#include "support/RecordingOpener.h"
#include "support/WarningCatcher.h"

#include "support/Clock.h"
#include "shell/HttpRequest.h"
#include "support/Logger.h"
#include "support/PersistentOptions.h"
#include "support/Prompter.h"
#include "shell/WebChecks.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The server matches paths exactly: a check that asks for another path gets the 404 reply, not the
// routed page.
const QString kUpdatePath = "/current/tessaro3.3.0.0-linux.htm";
const QString kNewsPath = "/news/tessaro3_latest_news.htm";
const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0));

class ScriptedPrompter : public Prompter {
public:
    // Records the title before answering, so `titles` keeps the order in which the boxes came. A
    // box without custom buttons gets -1, whatever `customAnswer` holds.
    Answer message(const Message& box) override
    {
        titles.append(box.title);
        Answer answer;
        answer.customButton = box.customButtons.isEmpty() ? -1 : customAnswer;
        return answer;
    }
    QStringList titles;
    // Index into the box's custom buttons; the tests set 0 to accept the offer.
    int customAnswer = 1; // "Remind Me Later"
};

// Requests on: the variable is unset for the test and put back after it; the site is the
// loopback server.
class WebChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("TESSARO_OFFLINE");
        // A cached news page or a "Remind Me Later" time left by an earlier test would change what
        // is asked. The site address is stored after this, as clearing would erase it.
        QSettings().clear();
        setSite(server.address());
        Clock::setForTesting(&clock);
        Prompter::install(&prompter);
    }
    void TearDown() override
    {
        // The prompter and the clock are members of the fixture, so their pointers are withdrawn
        // while both still exist.
        Prompter::install(nullptr);
        Clock::setForTesting(nullptr);
        qputenv("TESSARO_OFFLINE", "1");
    }

    static void setSite(const QString& site) { QSettings().setValue("SiteAddress", site); }
    // Waits (at most 5 s) until no request of `checks` is open or waiting.
    static bool settle(const WebChecks& checks)
    {
        // Waiting runs the event loop, which moves both the requests and the server. A missing
        // news request counts as settled; a timeout returns false, hence the ASSERT_TRUE around
        // the calls.
        return QTest::qWaitFor([&] {
            return !checks.updateRequest()->isBusy()
                   && (!checks.newsRequest() || !checks.newsRequest()->isBusy());
        }, 5000);
    }
    // Reads the whole file anew at each call. The text grows during a test, so the rows of a table
    // each look for a different message.
    QString log() const
    {
        QFile file(logger.filePath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    QStringList paths(std::initializer_list<QString> list) const
    {
        QStringList lines;
        for (const QString& p : list)
            lines.append("GET " + p);
        return lines;
    }

    // Listens as soon as the fixture is constructed, so SetUp can already store its port.
    LoopbackServer server;
    FixedClock clock{kNow};
    ScriptedPrompter prompter;
    RecordingOpener opener;
    Logger logger;
};

// The server's 302 names /elsewhere.htm as its target; the exact list of requests shows that the
// redirect is not followed. The status alone makes the news available.
TEST_F(WebChecksTest, FirstStartSendsBothRequestsAndA302EnablesNews)
{
    server.route(kUpdatePath, {200, "<html>current</html>"});
    server.route(kNewsPath, {302, ""});
    WebChecks checks;
    QSignalSpy availability(&checks, &WebChecks::newsAvailability);
    checks.runStartUpChecks();
    ASSERT_TRUE(settle(checks));
    QStringList seen = server.requests();
    // The two requests may arrive in either order; "/current" sorts before "/news", as in the
    // expected list.
    seen.sort();
    EXPECT_EQ(seen, paths({kUpdatePath, kNewsPath}));
    ASSERT_EQ(availability.count(), 1);
    EXPECT_TRUE(availability.at(0).at(0).toBool());
    EXPECT_TRUE(prompter.titles.isEmpty());
    EXPECT_TRUE(log().contains("non-200 status code 302 - Reason"));
}

// Accepting the offer stores no delay, so the second start asks again. "Remind Me Later" then
// stores now + 86400 s, and a third start at now + 86399 s, one second short, sends nothing.
TEST_F(WebChecksTest, OutOfDateOffersDownloadAndRemindSuppressesADay)
{
    QSettings().setValue("NewsPage", "");
    server.route(kUpdatePath, {200, "<html>notuptodate</html>"});
    {
        WebChecks checks;
        prompter.customAnswer = 0;
        checks.runStartUpChecks();
        ASSERT_TRUE(settle(checks));
        EXPECT_EQ(prompter.titles, QStringList({"Tessaro 3 - New version available", "Tessaro 3 - Exiting"}));
        EXPECT_EQ(opener.opened, QStringList(server.address() + "/current/tessaro3-download.htm"));
    }
    prompter.titles.clear();
    prompter.customAnswer = 1;
    WebChecks checks;
    checks.runStartUpChecks();
    ASSERT_TRUE(settle(checks));
    EXPECT_EQ(prompter.titles, QStringList("Tessaro 3 - New version available"));
    EXPECT_EQ(QSettings().value("UpdateSupressUntil").toLongLong(), kNow.toSecsSinceEpoch() + 86400);
    clock.set(kNow.addSecs(86399));
    checks.runStartUpChecks();
    ASSERT_TRUE(settle(checks));
    // One request from each of the first two starts, none from the third.
    EXPECT_EQ(server.requests().size(), 2);
    // Asking by hand opens the update page itself, without a box or a request, even during the
    // delay.
    checks.checkForUpdate();
    EXPECT_EQ(opener.opened.last(), server.address() + kUpdatePath);
    EXPECT_EQ(server.requests().size(), 2);
}

// Only the part from <html> to </html> is cached, so "head" and "tail" are dropped. The box count
// goes 1 (postponed), 2 (accepted), then stays at 2 for the unchanged page and for the check the
// user asked for.
TEST_F(WebChecksTest, ChangedNewsIsOfferedOnceAndCachedAfterYes)
{
    server.route(kUpdatePath, {200, "up to date"});
    server.route(kNewsPath, {200, "head<html>news 1</html>tail"});
    WebChecks checks;
    checks.runStartUpChecks(); // "Remind Me Later": nothing cached
    ASSERT_TRUE(settle(checks));
    EXPECT_EQ(prompter.titles, QStringList("Tessaro 3 - News Update"));
    EXPECT_FALSE(QSettings().contains("NewsCache"));
    EXPECT_GT(QSettings().value("NewsSupressUntil").toLongLong(), kNow.toSecsSinceEpoch());

    // Without this the delay stored by the first answer would keep the next start from fetching
    // the news.
    QSettings().remove("NewsSupressUntil");
    prompter.customAnswer = 0;
    checks.runStartUpChecks();
    ASSERT_TRUE(settle(checks));
    EXPECT_EQ(QSettings().value("NewsCache").toString(), "<html>news 1</html>");
    EXPECT_EQ(opener.opened, QStringList(server.address() + kNewsPath));
    checks.runStartUpChecks(); // unchanged: no question
    ASSERT_TRUE(settle(checks));
    EXPECT_EQ(prompter.titles.size(), 2);

    server.route(kNewsPath, {200, "<html>news 2</html>"});
    checks.newsRequest()->supress(1);
    checks.checkForNews(); // the user asked: fetched despite the suppression, cached unasked
    ASSERT_TRUE(settle(checks));
    EXPECT_EQ(prompter.titles.size(), 2);
    EXPECT_EQ(QSettings().value("NewsCache").toString(), "<html>news 2</html>");
}

// No route is set, so the server answers 404 with a small HTML body. That body must not be taken
// for changed news, which would show a box.
TEST_F(WebChecksTest, NewsStatus404DisablesTheActionAndPassesNoText)
{
    WebChecks checks;
    QSignalSpy availability(&checks, &WebChecks::newsAvailability);
    QSignalSpy status(checks.newsRequest(), &HttpRequest::httpStatusCode);
    checks.newsRequest()->get(false);
    ASSERT_TRUE(settle(checks));
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toInt(), 404);
    EXPECT_FALSE(checks.newsAvailable());
    EXPECT_TRUE(prompter.titles.isEmpty());
    EXPECT_TRUE(log().contains("Http request for " + server.address() + kNewsPath
                               + " return no error but non-200 status code 404 - Reason"));
}

// Each row: a route that fails and the log text it leaves; nothing is shown.
TEST_F(WebChecksTest, FailuresAreLoggedAndShowNothing)
{
    struct Case {
        Route route;
        QString logText;
    };
    // The first body is one byte over the limit, 262145 bytes. The second route never answers, so
    // the 300 ms transfer timeout ends the request well inside the 5 s wait.
    const QVector<Case> cases = {
        {{200, QByteArray(HttpRequest::kMaxReplyBytes + 1, 'n')}, "aborted: reply larger than 262144 bytes"},
        {{200, "", 0, true}, "failed with error Operation canceled"},
    };
    for (const Case& c : cases) {
        server.route("/page.htm", c.route);
        HttpRequest request(server.address() + "/page.htm", "Update", 0);
        request.setTransferTimeout(300);
        QSignalSpy response(&request, &HttpRequest::response);
        request.get(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !request.isBusy(); }, 5000));
        EXPECT_EQ(response.count(), 0);
        EXPECT_TRUE(log().contains(c.logText)) << c.logText.toStdString();
    }
    // The address is built while the server still listens, because a closed server reports port 0.
    QString refused;
    {
        LoopbackServer closed; // its port refuses once it is gone
        refused = closed.address() + "/page.htm";
    }
    HttpRequest request(refused, "Update", 0);
    request.get(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !request.isBusy(); }, 5000));
    EXPECT_TRUE(log().contains("Http request for " + refused + " failed with error Connection refused"));
}

// Two replies may be open at once. The request that already ended with a 404 is used again as the
// third: it is queued behind the two slow ones and sent when one of them ends, which makes two
// fetches of /missing.htm.
TEST_F(WebChecksTest, ThirdOpenRequestWaitsItsTurnAlsoAfterAFailure)
{
    server.route("/slow.htm", {200, "slow", 700});
    HttpRequest failing(server.address() + "/missing.htm", "Update", 0);
    failing.get(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing.isBusy(); }, 5000));
    HttpRequest first(server.address() + "/slow.htm", "A", 0);
    HttpRequest second(server.address() + "/slow.htm", "B", 0);
    first.get(true);
    second.get(true);
    failing.get(true);
    // No wait lies between the gets and this check, so both slow replies are still open.
    EXPECT_TRUE(log().contains("Http request for " + failing.url() + " queued in HttpRequest::deferGet()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing.isBusy() && !first.isBusy() && !second.isBusy(); }, 5000));
    EXPECT_EQ(server.requests().count("GET /missing.htm"), 2);
    EXPECT_EQ(server.requests().count("GET /slow.htm"), 2);
}

// A get that goes out while the request waits ends the wait: the page is fetched once.
TEST_F(WebChecksTest, GetWhileWaitingSendsOnce)
{
    server.route("/slow.htm", {200, "slow", 700});
    // Held by pointer so that it can be destroyed while its reply is open, which frees a place.
    auto first = std::make_unique<HttpRequest>(server.address() + "/slow.htm", "A", 0);
    HttpRequest second(server.address() + "/slow.htm", "B", 0);
    HttpRequest waiting(server.address() + "/page.htm", "Update", 0);
    first->get(true);
    second.get(true);
    waiting.get(true);
    first.reset(); // one reply open: the next get is sent at once
    waiting.get(true);
    // A leftover queue entry would be sent when `second` ends, about 700 ms on, so the fetches are
    // counted only after that.
    QTest::qWait(700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting.isBusy() && !second.isBusy(); }, 5000));
    EXPECT_EQ(server.requests().count("GET /page.htm"), 1);
}

// Each row: an environment and a site address under which nothing is sent.
TEST_F(WebChecksTest, RefusedAddressesAndOfflineRunsSendNothing)
{
    struct Case {
        bool offline;
        QString site;
        QString logText;
    };
    const QVector<Case> cases = {
        {true, server.address(), "Update and news checks are off"},
        {false, QString("http://127.0.0.2:%1").arg(server.port()), "only https is fetched"},
        {false, "", "no valid address"},
    };
    for (const Case& c : cases) {
        if (c.offline)
            qputenv("TESSARO_OFFLINE", "1");
        setSite(c.site);
        WebChecks checks;
        checks.runStartUpChecks();
        checks.checkForNews();
        EXPECT_FALSE(checks.newsRequest()->isBusy());
        EXPECT_TRUE(log().contains(c.logText)) << c.logText.toStdString();
        qunsetenv("TESSARO_OFFLINE");
    }
    // The loop above never waits; this lets a request that was sent after all reach the server
    // before the list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

// Certificates are checked: a self-signed loopback server is refused and nothing is shown.
TEST_F(WebChecksTest, UntrustedCertificateIsRefused)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // Only the server gets this changed copy; the request keeps Qt's default configuration and its
    // certificate check.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray(kSelfSignedCertificate)));
    tls.setPrivateKey(QSslKey(QByteArray(kSelfSignedKey), QSsl::Rsa));
    QSslServer tlsServer;
    tlsServer.setSslConfiguration(tls);
    int handshakes = 0;
    QObject::connect(&tlsServer, &QSslServer::startedEncryptionHandshake, [&] { ++handshakes; });
    ASSERT_TRUE(tlsServer.listen(QHostAddress(QHostAddress::LocalHost), 0));
    HttpRequest request(QString("https://127.0.0.1:%1/page.htm").arg(tlsServer.serverPort()), "Update", 0);
    QSignalSpy response(&request, &HttpRequest::response);
    QSignalSpy status(&request, &HttpRequest::httpStatusCode);
    request.get(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !request.isBusy(); }, 5000));
    // Shows that the connection got as far as TLS, so the failure is not a refused port, and that
    // it was not tried again.
    EXPECT_EQ(handshakes, 1);
    EXPECT_EQ(response.count() + status.count(), 0);
    EXPECT_TRUE(log().contains("/page.htm failed with error SSL handshake failed")) << log().toStdString();
}

// A "Preferences/StartUpChecks" switch an earlier build stored stops nothing: the start-up
// checks are deferred only by their own "Remind Me Later" times.
TEST_F(WebChecksTest, StartUpChecksIgnoreAnEarlierStartUpSwitch)
{
    // The settings are stored before the options and the checks are made, so both start with the
    // old switch in place.
    QSettings().setValue("NewsPage", "");
    server.route(kUpdatePath, {200, "<html>current</html>"});
    QSettings().setValue("Preferences/StartUpChecks", false);
    PersistentOptions options;
    WebChecks checks;
    checks.runStartUpChecks();
    ASSERT_TRUE(settle(checks));
    EXPECT_EQ(server.requests(), paths({kUpdatePath}));
}

// The stalled route keeps the reply open while its owner is destroyed. The catcher outlives the
// checks and the short wait, so warnings from deferred deletion are caught as well.
TEST_F(WebChecksTest, ClosingWithAReplyInFlightIsQuiet)
{
    server.route(kUpdatePath, {200, "", 0, true});
    {
        WarningCatcher warnings;
        {
            WebChecks checks;
            checks.updateRequest()->get(true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
        }
        QTest::qWait(50);
    }
    // A reply that never finished must still give back its place, or later requests would wait for
    // it.
    EXPECT_EQ(HttpRequest::openReplies(), 0);
    EXPECT_TRUE(WarningCatcher::caught().isEmpty()) << WarningCatcher::caught().join("; ").toStdString();
}

} // namespace
