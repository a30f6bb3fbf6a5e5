#pragma once

#include "support/SettingsStore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class PersistentOptions;
class QTranslator;
class QWidget;
class TsApplication;
class TsMainWindow;
class TsSourceImage;
class WebChecks;

/// The one application object of a process: it owns what lives as long as the run (the
/// toolkit's application object, the default settings store, the persistent options, the
/// installed translations) and the exit code the main window leaves when it closes.
/// `init` runs the shell's start-up in a fixed order, `createMainWindow` builds the window,
/// `exec` runs the event loop; the destructor tears everything down before the toolkit's
/// application object goes. Each deliverable derives its own class (the stand-alone
/// program `TsAppStandAlone`). GUI thread only.
class TsApp : public QObject {
    Q_OBJECT
public:
    /// How the process runs: in modes 1 to 3 the image comes from outside.
    enum RunMode : int { Interactive = 0, PlugIn = 1, GpCommandLine = 2, XmlControlFile = 3 };

    /// Sets the run mode (also `runmode::current()`) and becomes the instance.
    explicit TsApp(int runMode);
    ~TsApp() override;
    TsApp(const TsApp&) = delete;
    TsApp& operator=(const TsApp&) = delete;

    /// The live application object, or nullptr.
    static TsApp* instance();

    /// The start-up: settings identity, the toolkit's application object (argc and argv
    /// must outlive it), translation, persistent options, message routing into the log, the
    /// version line, meta types, style, fonts and library paths.
    virtual void init(int& argc, char** argv);
    /// The image the run starts with, or nullptr (the base has none). The main window hands
    /// it to the file handler; it stays the run's (the document leaves images of modes 1 to
    /// 3 to their owner).
    virtual TsSourceImage* inputImage();
    /// The image the result goes to, or nullptr (the base has none); owned as inputImage.
    virtual TsSourceImage* outputImage();

    /// Builds the main window (it deletes itself when it closes). Answers true.
    bool createMainWindow();
    /// Runs the event loop until the last window closes; answers and keeps its result.
    int exec();
    /// Closes the main window the ordinary way (it may ask about unsaved changes first);
    /// without a window, ends the event loop.
    void closeMainWindow();

    int runMode() const { return runMode_; }
    TsApplication* application() const { return application_.get(); }
    /// The default settings store (user scope), made by init.
    QSettings* settings() const { return settings_.get(); }
    int execResult() const { return execResult_; }
    TsMainWindow* mainWindow() const;
    /// 0 after "&Save and Apply", 1 when changes were discarded, 2 when nothing would have
    /// been lost; 0 until the main window sets it.
    int exitCode() const { return exitCode_; }
    void setExitCode(int code) { exitCode_ = code; }
    /// Why the changes were not kept, read when exitCode() is 1: the user's Discard, a
    /// cut-out "&Save and Apply" could not make, or the run ended from outside (a
    /// termination signal) without asking.
    enum class NotKept { Discarded, CutoutFailed, EndedFromOutside };
    NotKept notKept() const { return notKept_; }
    /// Exit code 1, for that reason.
    void setNotKept(NotKept why)
    {
        exitCode_ = 1;
        notKept_ = why;
    }
    PersistentOptions* persistentOptions() const { return persistentOptions_.get(); }
    /// Whether a news page is configured (the news action's first state); set by init once
    /// the settings store has its names.
    bool newsAvailable() const { return newsAvailable_; }
    void setNewsAvailable(bool available) { newsAvailable_ = available; }
    /// The update and news requests, made by init (null before).
    WebChecks* webChecks() const { return webChecks_.get(); }

signals:
    /// Whether the news action is on: the news page's last status was below 400.
    void newsAvailability(bool available);

public slots:
    // The update and news checks (TsAppWebChecks.cpp); without init they do nothing.
    /// The silent update request and the news request (each skipped while its "Remind Me
    /// Later" time lasts). The main window runs it at the end of its construction.
    void runStartUpChecks();
    /// "&Check for Updates": opens the update page in the browser.
    void checkForUpdate();
    /// The news action: opens the news page and fetches it (suppression ignored, no question).
    void checkForNews();
    bool updateCheckerCallbackSlot(const QString& text, bool explicitFetch);
    bool newsCheckerCallbackSlot(const QString& text, bool explicitFetch);
    void newsCheckerHttpStatusCodeSlot(int status);

public:

    // ---- Settings store identity ----
    static QString organisationName();   ///< "BrennickTech"
    static QString organisationDomain(); ///< system setting "OrganisationDomain"
    static QString applicationName();    ///< "Tessaro3"

    // ---- Translation ----
    /// The language of a locale name: up to its last "_", the whole name without one.
    static QString languageOfLocale(const QString& localeName);
    /// The language of the system locale.
    static QString localeLanguage();
    /// The setting "TransDir", default the application's folder.
    QString translationsDir() const;
    /// Loads translationsDir()/name, logs "Loading translation file <dir>/<name> - ok." or
    /// "failed.", and installs it on success.
    bool loadTranslation(const QString& name);

    // ---- Addresses ----
    /// Setting "HelpRoot" (default <app folder>/Help) as a local-file address + "/" + language.
    QString helpRoot() const;
    QString helpStartPage() const;       ///< helpRoot() + "/About_Tessaro.htm"
    /// Setting "TutorialsRoot" (default <app folder>/Tutorials/index.htm) as a local-file
    /// address when the file exists, else webTutorialsUrl().
    QString tutorialsUrl() const;
    static QString webTutorialsUrl();    ///< site + "/ts_tutorials.htm"
    static QString homePageUrl();        ///< site + "/"
    static QString sitePageUrl();        ///< site + "/"
    static QString productTagline();

    // ---- About ----
    /// "3.0.0 (1)": major, minor and patch joined by points, the build in parentheses.
    static QString versionText();
    /// "Version: <versionText>\n\n" (translated in the context "QObject").
    static QString aboutText();
    /// The about box, titled productName(), over `parent` (through the Prompter). Without an
    /// application object (a host asking before any run) it makes a temporary one.
    static void showAboutBox(QWidget* parent);

protected:
    /// The teardown, in order: persistent options (they write their settings), settings
    /// flushed and deleted, the document model (with its actions) and the translators
    /// (last installed first), then the toolkit's application object. Runs once; a derived
    /// destructor calls it while its own members still live.
    void shutDown();

private:
    // Start-up steps of init, in order.
    void setStoreIdentity();
    void resetLayoutOfEarlierInstallation();
    void writeApplicationLocation();
    void loadLocaleTranslation();
    void routeMessagesIntoTheLog();
    void registerMetaTypes();
    void installStyleAndFonts();
    void useInstalledLibraryPath();
    void createWebChecks();

    int runMode_;
    std::unique_ptr<TsApplication> application_;
    std::unique_ptr<SettingsStore> settings_;
    int execResult_ = 0;
    std::vector<std::unique_ptr<QTranslator>> translators_;
    QPointer<QWidget> mainWindow_;
    int exitCode_ = 0;
    NotKept notKept_ = NotKept::Discarded;
    std::unique_ptr<PersistentOptions> persistentOptions_;
    std::unique_ptr<WebChecks> webChecks_;
    bool newsAvailable_ = false;
    bool shutDown_ = false;
};
