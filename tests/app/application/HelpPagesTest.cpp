// The help pages through the real start-up: every page the code links to is shipped beside
// the program, "Learn More" links open those pages as local files, and F1 without a browser
// says so in a message box.
#include "AppFixture.h"
#include "application/ProgramArguments.h"

#include "support/RecordingOpener.h"

#include "widgets/Browser.h"
#include "support/HelpLinks.h"
#include "shell/TsApp.h"
#include "shell/TsMainWindow.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <set>

#ifndef TESSARO_PROGRAM_DIR
#error "TESSARO_PROGRAM_DIR: the folder of the built program"
#endif
#ifndef TESSARO_APP_SOURCES
#error "TESSARO_APP_SOURCES: the application's source folder"
#endif

namespace {

// QStringLiteral takes only a literal, so the build must define the macro as a quoted string. The
// tests append paths that begin with a slash.
const QString kProgramFolder = QStringLiteral(TESSARO_PROGRAM_DIR);

/// Every relative help page the application's sources name ("4-Tessaro_Tools/Menus.htm").
std::set<QString> linkedPages()
{
    std::set<QString> pages;
    // Matches a whole quoted literal made of a digit, a hyphen, one folder and one file:
    // "4-Tessaro_Tools/Menus.htm" is captured without its quotes. A name without a numbered
    // folder, such as "About_Tessaro.htm", or one with an anchor after .htm is not collected.
    static const QRegularExpression page(QStringLiteral("\"(\\d-[A-Za-z_]+/[A-Za-z0-9_.-]+\\.htm)\""));
    QDirIterator files(QStringLiteral(TESSARO_APP_SOURCES), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A source that cannot be opened is skipped without a failure; the caller's minimum count
        // catches a scan that found too little.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = page.globalMatch(text); it.hasNext();)
            pages.insert(it.next().captured(1));
    }
    return pages;
}

// Adds a start-up to the fixture. What start() changes, the default locale and the user's
// settings, is undone by the fixture's TearDown.
class HelpPagesTest : public AppFixture {
public:
    /// The real start-up, with the help root where the build ships the pages.
    std::unique_ptr<TsApp> start()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // Must be stored before init() so that the start-up can find it. The temporary QSettings
        // writes its value out when it is destroyed at the end of this statement.
        QSettings(QSettings::UserScope, "BrennickTech", "Tessaro3").setValue("HelpRoot", kProgramFolder + "/Help");
        auto app = std::make_unique<TsApp>(TsApp::Interactive);
        app->init(argCount, arguments);
        return app;
    }
};

TEST_F(HelpPagesTest, EveryLinkedPageIsShippedBesideTheProgram)
{
    const std::set<QString> pages = linkedPages();
    // With an empty set the loop below would check nothing and pass, for example after a wrong
    // source folder or a changed way of quoting pages.
    EXPECT_GE(pages.size(), 10u) << "the page names were found in the sources";
    for (const QString& page : pages)
        EXPECT_TRUE(QFileInfo::exists(kProgramFolder + "/Help/en/" + page)) << page.toStdString();
    EXPECT_TRUE(QFileInfo::exists(kProgramFolder + "/Tutorials/index.htm"));

    auto app = start();
    const QUrl start(app->helpStartPage());
    // isLocalFile() is true only for a file: URL, so a bare path fails here even when the page
    // exists.
    ASSERT_TRUE(start.isLocalFile()) << start.toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(start.toLocalFile())) << start.toString().toStdString();
}

// A page gathers the help texts that link to it, one topic each: a text shown in two places
// (a window and its palette button, a tab and its action) is one topic, named once.
TEST_F(HelpPagesTest, NoShippedPageNamesATopicTwice)
{
    // The lazy group ends at the first closing tag, and the dot does not cross a line break, so a
    // title is seen only when it stands on one line.
    static const QRegularExpression title(QStringLiteral("<div class=\"topic\">\\s*<p><b>(.*?)</b>"));
    QDirIterator files(kProgramFolder + "/Help/en", {QStringLiteral("*.htm")}, QDir::Files, QDirIterator::Subdirectories);
    int pages = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++pages;
        // A new set for each page: two pages may share a title, but a second insert of it within
        // one page returns false and fails.
        std::set<QString> seen;
        for (auto it = title.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(seen.insert(name).second) << file.fileName().toStdString() << ": " << name.toStdString();
        }
    }
    // Guards against an empty or misplaced help folder, where the loop would have nothing to fail
    // on.
    EXPECT_GE(pages, 10);
}

TEST_F(HelpPagesTest, LearnMoreLinksOpenTheShippedPageAfterStartUp)
{
    auto app = start();
    RecordingPrompter prompter;
    RecordingOpener opener;
    Browser browser;
    const QString text = learnMoreLink(QStringLiteral("4-Tessaro_Tools/Clean_Tool.htm"));
    const QString link = QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(text).captured(1);
    browser.setSource(QUrl(link));
    // Has to be an ASSERT, because first() below needs a non-empty list.
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl opened(opener.opened.first());
    EXPECT_EQ(opened, QUrl::fromLocalFile(kProgramFolder + "/Help/en/4-Tessaro_Tools/Clean_Tool.htm"))
        << opener.opened.first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(opened.toLocalFile()));
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(HelpPagesTest, F1AndTutorialsWithoutABrowserSaySoInABox)
{
    auto app = start();
    RecordingPrompter prompter;
    // No program on the path can show a page.
    QTemporaryDir emptyFolder;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyFolder.path()));
    // These variables can name a browser by themselves, so an empty PATH alone would not be
    // enough.
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    QSettings(QSettings::UserScope, "BrennickTech", "Tessaro3")
        .setValue("TutorialsRoot", kProgramFolder + "/Tutorials/index.htm");

    ASSERT_TRUE(app->createMainWindow());
    // The QPointer turns null when the window is destroyed, which the wait at the end relies on.
    QPointer<TsMainWindow> window = app->mainWindow();
    ASSERT_TRUE(window);
    window->activateWindow();
    // Qt matches a window's shortcuts only while that window is active, so the key is sent after
    // activation is confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F1);
    window->action(TsMainWindow::TutorialsAction)->trigger();
    qputenv("PATH", path);

    // Stops before the indexing below if a box is missing. The order is that of the actions: F1
    // first, then Tutorials.
    ASSERT_EQ(prompter.boxes.size(), 2u);
    for (const auto& [box, page] : {std::pair{prompter.boxes[0], "About_Tessaro.htm"},
             std::pair{prompter.boxes[1], "Tutorials/index.htm"}}) {
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, QStringLiteral("Tessaro 3"));
        EXPECT_TRUE(box.text.contains(QStringLiteral("No web browser was found"))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QLatin1String(page))) << box.text.toStdString();
    }

    window->close();
    QElapsedTimer timer;
    timer.start();
    // A window's deletion can be deferred to the event loop, which qWait() runs. The loop ends as
    // soon as the window is gone and gives up after a minute.
    while (window && timer.elapsed() < 60000)
        QTest::qWait(10);
    EXPECT_TRUE(window.isNull());
}

} // namespace
