/*
 * Takes the application object through start-up, use and teardown, and checks what it leaves in
 * the log, the user settings and Qt's process-wide state. Settings, system values and translation
 * files that a test depends on are put in place before start(), which sets the default locale,
 * builds a TsApp and runs init on it. The returned pointer owns the run, so resetting it or
 * leaving its scope is the teardown, and some tests then look at what remains. The log keeps
 * growing within a test, so tests that compare part of it first note its length or write a marker
 * line.
 */
#include "AppFixture.h"
#include "application/ProgramArguments.h"

#include "support/FileSizeLimit.h"
#include "support/PrivateFolders.h"

#include "io/GasPipe.h"
#include "model/KwModel.h"
#include "shell/TsApp.h"
#include "shell/TsApplication.h"
#include "shell/TsAppStyle.h"
#include "support/HelpLinks.h"
#include "support/PersistentOptions.h"
#include "support/SettingsStore.h"

#include <QBuffer>
#include <QFileOpenEvent>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <new>
#include <stdexcept>

namespace {

class TsAppTest : public AppFixture {
public:
    // The default locale is set before init runs, because init picks the language from it and logs
    // the choice. The caller owns the run and must end it before starting another one.
    std::unique_ptr<TsApp> start(const char* locale = "en_US")
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        auto app = std::make_unique<TsApp>(TsApp::Interactive);
        app->init(argCount, arguments);
        return app;
    }
    // Each call opens a fresh object on the settings the run itself uses. A value set on the
    // temporary is written out when it is destroyed at the end of the statement, so a following
    // start() finds it.
    static QSettings user() { return QSettings(QSettings::UserScope, "BrennickTech", "Tessaro3"); }
    // A failed ASSERT_TRUE returns from this helper only; the calling test carries on with the
    // file missing.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(TsAppTest, InitSetsUpTheShellInOrder)
{
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    // Must come before start(): the library paths checked below have to consist of exactly this
    // one folder.
    setSystemValue("Libraries", plugins);
    auto app = start();
    // Only the warning is expected in the log lines below; the info message has to be filtered
    // out.
    qInfo("info-x");
    qWarning("warning-x");

    EXPECT_EQ(logLines(), QStringList({"Your active language is en", "Version: 3.0.0 (1); Linux",
                                       "warning-x"}));
    EXPECT_EQ(QCoreApplication::organizationName(), "BrennickTech");
    EXPECT_EQ(QCoreApplication::applicationName(), "Tessaro3");
    EXPECT_EQ(app->settings()->value("Application Location").toString(),
              QDir::cleanPath(QCoreApplication::applicationDirPath()) + "/../../../");
    EXPECT_TRUE(qobject_cast<TsAppStyle*>(QApplication::style()));
    EXPECT_EQ(QApplication::font("KwSubWindow").pointSize(), QApplication::font().pointSize() - 1);
    EXPECT_EQ(QApplication::font("QToolBar").pointSize(), QApplication::font().pointSize() - 1);
    EXPECT_EQ(QCoreApplication::libraryPaths(), QStringList{plugins});
    EXPECT_TRUE(QMetaType::fromName("QPainterPath").isValid());
    EXPECT_TRUE(QMetaType::fromName("QPolygonF").isValid());
    ASSERT_TRUE(app->persistentOptions());
    EXPECT_EQ(PersistentOptions::instance(), app->persistentOptions());
    EXPECT_EQ(helpRoot(), app->helpRoot());
    EXPECT_EQ(app->helpRoot(),
              QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath()) + "/Help")
                      .toString()
                  + "/en");
    EXPECT_EQ(TsApp::instance(), app.get());
    EXPECT_EQ(app->exitCode(), 0);
}

// Images that reach the run as bytes (dropped image data, a project's images) decode through
// the toolkit at camera sizes, which its default limit of 128 MB refuses.
TEST_F(TsAppTest, CameraSizedImagesDecodeFromBytes)
{
    // The limit is static and outlives a test, so an earlier start() could have left it changed.
    // Setting it back makes this start() responsible for the result.
    QImageReader::setAllocationLimit(128); // the toolkit's own default
    auto app = start();
    // At 4 bytes a pixel, 8000 x 5000 takes 160,000,000 bytes, about 153 MB, which is above the
    // 128 MB limit. A refused decode would give a null image, whose size is 0 x 0.
    QImage photo(8000, 5000, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(photo.save(&buffer, "PNG", 90));
    EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), QSize(8000, 5000));
}

TEST_F(TsAppTest, NewInstallationIdentityForgetsTheLayoutOnce)
{
    struct Start {
        const char* systemId;   // nullptr: the installer wrote none
        bool layoutForgotten;
    };
    // The order of the rows matters, since each start compares with the ID the previous one
    // stored. "install-1" is new in the third row and forgets the layout, matches in the fourth
    // and keeps it, and "install-2" differs again. A missing or empty ID never counts as new.
    const Start starts[] = {
        {nullptr, false}, {"", false}, {"install-1", true}, {"install-1", false},
        {"install-2", true},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.systemId ? s.systemId : "no ID");
        if (s.systemId)
            setSystemValue("ID", s.systemId);
        // Written anew in each round because the round before may have removed them. The
        // preference is the control: it has to survive even when the layout goes.
        user().setValue("UI/MainWindow", "layout");
        user().setValue("PersistVersion", 3);
        user().setValue("Preferences/PersistOptions", true);

        // Starts and ends a complete run in one statement, so the settings are read only after
        // teardown.
        start().reset();

        EXPECT_EQ(!user().contains("UI/MainWindow"), s.layoutForgotten);
        EXPECT_EQ(!user().contains("PersistVersion"), s.layoutForgotten);
        EXPECT_TRUE(user().value("Preferences/PersistOptions").toBool());
        if (s.systemId && *s.systemId) {
            EXPECT_EQ(user().value("ID").toString(), s.systemId);
        }
    }
}

// Every settings object of the run writes the settings file whole or not at all: on a device
// that fills up part way the stored file stays as it was and the object reports the failure.
TEST_F(TsAppTest, SettingsOnAFillingDeviceKeepTheStoredFile)
{
    auto app = start();
    SettingsStore* store = SettingsStore::live();
    ASSERT_EQ(store, app->settings());
    // 2000 characters make the file larger than the 1000 byte limit used below, so rewriting it
    // under that limit has to fail part way.
    store->setValue("FileHandling/LastImageDir", QString(2000, 'd'));
    ASSERT_TRUE(store->save());
    const QString path = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("BrennickTech/Tessaro3.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();

    // The default constructor takes the organization and application names that init has set, so
    // this object shares the store's file only because the run has already started.
    QSettings later;
    later.setValue("FileHandling/LastImageDir", QString(2000, 'e'));
    {
        // The limit holds only within these braces, so the checks that follow run without it.
        const FileSizeLimit full(1000); // the lock file fits, the settings do not
        later.sync();
    }

    EXPECT_EQ(later.status(), QSettings::AccessError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
    file.close();

    // The run's store the same way, and it says why.
    store->setValue("FileHandling/LastImageDir", QString(2000, 'f'));
    {
        const FileSizeLimit full(1000);
        EXPECT_FALSE(store->save());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
    // The two filters keep lines that hold both the path and the reason, and exactly one is
    // allowed: the failed save() is reported once.
    EXPECT_EQ(logLines().filter(path).filter("could not be saved: File too large").size(), 1) << logLines().join('\n').toStdString();
}

TEST_F(TsAppTest, LocaleLanguageChoosesTheTranslation)
{
    const QString folder = root_.path() + "/translations";
    QDir().mkpath(folder);
    // Translates the source text "en" to "de". The help folder follows this text: de_DE ends in
    // "/de", while C, whose translation file fails to load, stays with "/en".
    writeTranslationFile(folder + "/Tessaro3_de.qm", "TsApp", "en",
                         "Two letter code of the current locale", "de");
    struct Case {
        const char* locale;
        QStringList lines;
        const char* helpLanguage;
    };
    const Case cases[] = {
        {"de_DE",
         {"Your active language is de", "Loading translation file " + folder + "/Tessaro3_de - ok."},
         "de"},
        {"en_US", {"Your active language is en"}, "en"},
        {"C",
         {"Your active language is C",
          "Loading translation file " + folder + "/Tessaro3_C - failed."},
         "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        user().setValue("TransDir", folder);
        // Earlier rounds have left lines in the log, so the comparison starts here. It covers only
        // as many lines as the case lists, which leaves later start-up output such as the version
        // out of it.
        const qsizetype before = logLines().size();
        auto app = start(c.locale);
        EXPECT_EQ(logLines().mid(before, c.lines.size()), c.lines);
        EXPECT_TRUE(app->helpRoot().endsWith(QString("/") + c.helpLanguage));
    }
    // Only the territory is cut off; the script stays part of the language.
    EXPECT_EQ(TsApp::languageOfLocale("zh_Hant_TW"), "zh_Hant");
}

TEST_F(TsAppTest, AboutBoxMakesItsOwnApplicationWhenNoneExists)
{
    RecordingPrompter prompter;
    // The first call is meaningful only without an application object. It has to create one for
    // the box and remove it again, whereas the second call must use the running one and leave it
    // in place.
    ASSERT_FALSE(QCoreApplication::instance());
    TsApp::showAboutBox(nullptr);
    EXPECT_FALSE(QCoreApplication::instance());

    auto app = start();
    QWidget parent;
    TsApp::showAboutBox(&parent);
    EXPECT_EQ(QCoreApplication::instance(), app->application());

    ASSERT_EQ(prompter.boxes.size(), 2u);
    for (const Prompter::Message& box : prompter.boxes) {
        EXPECT_EQ(box.title, "Tessaro 3");
        EXPECT_EQ(box.text, "Version: 3.0.0 (1)\n\n");
        EXPECT_EQ(box.icon, QMessageBox::Information);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
    }
    EXPECT_EQ(prompter.boxes[0].parent, nullptr);
    EXPECT_EQ(prompter.boxes[1].parent, &parent);
}

TEST_F(TsAppTest, FileOpenEventsReachTheWindowOnceItExists)
{
    RecordingPrompter prompter;
    // The pipe is static state, so it is cleared here and again at the end to keep tests
    // independent of each other.
    GasPipe::reset();
    auto app = start();
    // The upper-case suffix checks that job files are recognised whatever the case of their
    // extension.
    const QString job = root_.path() + "/job.QRLX";
    writeFile(job, R"(<job><image id="imageIn" src="a.png"/><image id="imageOut" src="b.png"/></job>)");
    // sendEvent delivers at once and returns the handler's result, so the event can live on the
    // stack and its effects can be checked on the next line.
    auto openEvent = [&](const QString& file) {
        QFileOpenEvent event(file);
        return QCoreApplication::sendEvent(app->application(), &event);
    };

    openEvent(job);
    EXPECT_EQ(app->application()->lastOpenedFile(), job);
    EXPECT_FALSE(GasPipe::instance()) << "no window yet: only remembered";

    // Declared after app and therefore destroyed before it, as a widget must not outlive the
    // application object.
    QWidget window;
    QStringList opened;
    app->application()->setMainWindow(&window, [&](const QString& f) { opened << f; });
    EXPECT_TRUE(openEvent(job));
    // The relative "a.png" in the job is resolved against the folder of the job file, not the
    // working directory.
    EXPECT_EQ(GasPipe::inputImagePath(), root_.path() + "/a.png");
    EXPECT_TRUE(openEvent(root_.path() + "/photo.jpg"));
    // The list holds the photo alone, which also shows that the job file opened before it went to
    // the pipe and not to this callback.
    EXPECT_EQ(opened, QStringList{root_.path() + "/photo.jpg"});
    EXPECT_TRUE(prompter.boxes.empty());

    // A job file that cannot be read still counts as handled: the event returns true, the user
    // gets one box, and the path is remembered as the last one opened.
    EXPECT_TRUE(openEvent(root_.path() + "/gone.qrlx"));
    EXPECT_EQ(GasPipe::inputImagePath(), root_.path() + "/a.png") << "the last good paths stay";
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Unable to open XML control file: " + root_.path() + "/gone.qrlx");
    EXPECT_EQ(prompter.boxes[0].parent, &window);
    EXPECT_EQ(app->application()->lastOpenedFile(), root_.path() + "/gone.qrlx");
    GasPipe::reset();
}

TEST_F(TsAppTest, TeardownEndsWithTheApplicationObjectAndWarnsOfNothing)
{
    const QString folder = root_.path() + "/translations";
    QDir().mkpath(folder);
    writeTranslationFile(folder + "/Tessaro3_de.qm", "TsApp", "en",
                         "Two letter code of the current locale", "de");
    user().setValue("TransDir", folder);
    auto app = start("de_DE");
    // Becomes null when the model is destroyed, which lets the test see its end without owning it.
    QPointer<KwModel> model = KwModel::instance();
    bool applicationAliveAtModelEnd = false;
    // Runs inside app.reset() below, while the model is being destroyed, and records whether the
    // application object still exists at that moment.
    QObject::connect(model, &QObject::destroyed,
                     [&] { applicationAliveAtModelEnd = QCoreApplication::instance(); });
    // Changed only in memory here; the check on the user settings after the reset shows that
    // teardown writes it out.
    app->persistentOptions()->persistOptions = true;
    // Marks the place in the log after which teardown must add nothing.
    appLog() << "teardown";

    app.reset();

    EXPECT_FALSE(model);
    EXPECT_TRUE(applicationAliveAtModelEnd) << "the model's actions go before the application";
    EXPECT_FALSE(QCoreApplication::instance());
    EXPECT_FALSE(TsApp::instance());
    EXPECT_TRUE(user().value("Preferences/PersistOptions").toBool());
    const QStringList lines = logLines();
    EXPECT_EQ(lines.mid(lines.indexOf("teardown") + 1), QStringList());
}

TEST_F(TsAppTest, ExceptionsOfEventHandlersAreLoggedAndTheRunGoesOn)
{
    // Throws one ordinary exception and one bad_alloc, because the two are logged differently: the
    // first with its what() text, the second as out of memory. QEvent::User is 1000, hence the
    // event numbers 1000 and 1001 in the expected lines.
    struct Thrower : QObject {
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw std::runtime_error("boom");
            if (e->type() == QEvent::User + 1)
                throw std::bad_alloc();
            // Needed for the queued call below, which arrives as an event and is carried out by
            // the base class.
            return QObject::event(e);
        }
    } thrower;
    thrower.setObjectName("thrower");
    auto app = start();
    const qsizetype before = logLines().size();

    QEvent first(QEvent::User);
    QEvent second(QEvent::Type(QEvent::User + 1));
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &first));
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &second));
    bool ran = false;
    // Posted after both exceptions, so its delivery shows that event handling still works.
    QMetaObject::invokeMethod(&thrower, [&] { ran = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();

    EXPECT_TRUE(ran);
    EXPECT_EQ(logLines().mid(before),
              QStringList({"Exception while QObject \"thrower\" handled event 1000: boom",
                           "Out of memory while QObject \"thrower\" handled event 1001"}));
}

} // namespace

// No application object is made here, since the tests create and destroy their own and Qt allows
// only one at a time.
int main(int argc, char** argv)
{
    return runTestsWithoutApplication(argc, argv);
}
