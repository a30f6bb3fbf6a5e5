/*
 * Brings one run of the program up and takes it down again. The start-up fixes the settings names,
 * makes the toolkit's application object and then opens the settings store, on which the
 * translation folder and the help address depend; the teardown releases what was built before the
 * application object goes. The main window is held only through a guarded pointer, since it
 * deletes itself. The folder lookups read a setting and fall back to a place under the
 * application's folder, also when there is no store.
 */
#include "shell/TsApp.h"

#include "io/ImageFileReader.h"
#include "io/SettingsFormat.h"
#include "model/KwModel.h"
#include "shell/TsApplication.h"
#include "shell/TsAppStyle.h"
#include "shell/Version.h"
#include "shell/WebAddresses.h"
#include "shell/WebChecks.h"
#include "support/HelpLinks.h"
#include "support/Logger.h"
#include "support/PersistentOptions.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/RunMode.h"
#include "support/ThreadCheck.h"

#include "model/FileHandler.h"
#include "shell/TsMainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QWidget>
#include <QLocale>
#include <QMetaType>
#include <QPainterPath>
#include <QPolygonF>
#include <QTranslator>
#include <QUrl>

#include <utility>

namespace {

// Set by the newest TsApp and cleared only by the object it points to.
TsApp* theApp = nullptr; // GUI thread only

constexpr auto kDefaultOrganisationDomain = "brennicktech.example";

QString applicationFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

// The tag line may carry placeholders in a translation only; filling a text without them
// would make the toolkit warn.
QString fillOptional(QString text, const QString& first, const QString& second)
{
    if (text.contains(QLatin1String("%1")))
        text = text.arg(first);
    // arg() fills the lowest-numbered marker left. A text with %1 and %2 got first above and takes
    // second here; one with %2 alone skipped the step above and still takes second.
    if (text.contains(QLatin1String("%1")) || text.contains(QLatin1String("%2")))
        text = text.arg(second);
    return text;
}

} // namespace

TsApp::TsApp(int runMode) : runMode_(runMode)
{
    runmode::set(runMode);
    theApp = this;
}

TsApp::~TsApp()
{
    // The instance pointer and run mode still stand during the teardown, so what is destroyed here
    // can reach them.
    shutDown();
    // A later TsApp may have taken over; its pointer and run mode must then stay.
    if (theApp == this) {
        theApp = nullptr;
        runmode::set(Interactive);
    }
}

TsApp* TsApp::instance()
{
    return theApp;
}

void TsApp::init(int& argc, char** argv)
{
    // These names are static in the toolkit, so they can be set before an application object
    // exists.
    setStoreIdentity();
    application_ = std::make_unique<TsApplication>(argc, argv);
    // The race checker's build only: the toolkit's own threads (ThreadCheck.h).
    uncheckToolkitThreadPool();
    uncheckToolkitFileInfoThreads();
    // The layout reset and the application location below use settings_ without a null check and
    // rely on this line.
    settings_ = std::make_unique<SettingsStore>();
    resetLayoutOfEarlierInstallation();
    // The news page is a setting: known once the store has its names.
    newsAvailable_ = !web::newsPageUrl().isEmpty();
    writeApplicationLocation();
    // Needs settings_ to find the folder and application_ to install the translator.
    loadLocaleTranslation();
    persistentOptions_ = std::make_unique<PersistentOptions>();
    createWebChecks(); // steps 10 and 11
    routeMessagesIntoTheLog();
    appLog() << "Version: " << versionText() << "; Linux";
    registerMetaTypes();
    // Opened, dropped and project images all decode through the toolkit's readers.
    allowFullSizeToolkitImages();
    installStyleAndFonts();
    useInstalledLibraryPath();
    // Comes after the translation is installed, because helpRoot() takes its language folder from
    // a translated text.
    setHelpRoot(helpRoot());
}

TsSourceImage* TsApp::inputImage()
{
    return nullptr;
}

TsSourceImage* TsApp::outputImage()
{
    return nullptr;
}

bool TsApp::createMainWindow()
{
    auto* window = new TsMainWindow();
    mainWindow_ = window;
    if (webChecks_)
        webChecks_->setMainWindow(window);
    // The callback may run after the window has deleted itself; the guarded pointer then makes it
    // drop the path.
    QPointer<TsMainWindow> guarded = window;
    if (application_)
        application_->setMainWindow(window, [guarded](const QString& path) {
            if (guarded && guarded->fileHandler())
                guarded->fileHandler()->loadFile(path);
        });
    return true;
}

TsMainWindow* TsApp::mainWindow() const
{
    // createMainWindow stores a TsMainWindow here, which makes the downcast valid. Once the window
    // is gone the answer is null.
    return static_cast<TsMainWindow*>(mainWindow_.data());
}

int TsApp::exec()
{
    // Before init or after shutDown there is no loop to run: the answer is the last result kept, 0
    // at first.
    if (!application_)
        return execResult_;
    connect(application_.get(), &QGuiApplication::lastWindowClosed, application_.get(),
            [] { QCoreApplication::quit(); });
    execResult_ = application_->exec();
    return execResult_;
}

void TsApp::closeMainWindow()
{
    // The window can refuse the close event, so the run may go on after this call.
    if (mainWindow_)
        mainWindow_->close();
    else
        QCoreApplication::quit();
}

void TsApp::shutDown()
{
    if (shutDown_)
        return;
    // Set before the work, so a nested call from a destructor below returns at once.
    shutDown_ = true;
    // Goes before the store closes, because the options write their settings as they are
    // destroyed.
    persistentOptions_.reset();
    // The requests and their shared network manager go while the application object lives.
    webChecks_.reset();
    // The one write of the close: every part wrote its keys into the run's store.
    SettingsStore::close(std::move(settings_));
    delete KwModel::instance();
    while (!translators_.empty()) {
        if (application_)
            QCoreApplication::removeTranslator(translators_.back().get());
        translators_.pop_back();
    }
    application_.reset();
}

// ---- Start-up steps ----

void TsApp::setStoreIdentity()
{
    settingsformat::makeDefault();
    QCoreApplication::setOrganizationName(organisationName());
    QCoreApplication::setOrganizationDomain(organisationDomain());
    QCoreApplication::setApplicationName(applicationName());
    // Before the first store of the run: the toolkit reads its files when a store opens.
    settingsformat::useUserFolder(organisationName(), applicationName());
}

// A new installation writes a new system "ID": the window layout of the earlier one is then
// forgotten, once.
void TsApp::resetLayoutOfEarlierInstallation()
{
    const QString id = SettingsStore::installationValue("ID").toString();
    if (id.isEmpty())
        return;
    if (settings_->ownValue("ID").toString() == id)
        return;
    settings_->remove("UI");
    settings_->remove("PersistVersion");
    // Written last, so the next start finds equal IDs and returns above. A stored A against an
    // installed B forgets the layout now, stores B, and keeps the layout until the installed ID
    // changes again.
    settings_->setOwnValue("ID", id); // the installation's value, kept as the user's
}

void TsApp::writeApplicationLocation()
{
    // The parent steps are added after the path was cleaned and are stored unresolved: /a/b/c/d is
    // written as /a/b/c/d/../../../.
    settings_->setValue("Application Location", applicationFolder() + "/../../../");
}

void TsApp::loadLocaleTranslation()
{
    const QString language = localeLanguage();
    appLog() << "Your active language is " << language;
    // The source texts are English, so "en" needs no file. For other languages a failed load is
    // only logged and the English texts stay.
    if (language != QLatin1String("en"))
        loadTranslation(applicationName() + '_' + language);
}

void TsApp::routeMessagesIntoTheLog()
{
    if (Logger* logger = Logger::instance())
        installMessageRouting(startUpConsoleSwitches(), *logger, startUpFileSwitches());
}

void TsApp::registerMetaTypes()
{
    // Project files and variants carry them; the toolkit streams registered types itself.
    qRegisterMetaType<QPolygonF>("QPolygonF");
    qRegisterMetaType<QPainterPath>("QPainterPath");
}

void TsApp::installStyleAndFonts()
{
    QApplication::setStyle(new TsAppStyle);
    QFont font = QApplication::font();
    // pointSize() is -1 for a font sized in pixels, and 1 would shrink to an invalid 0; both leave
    // the fonts alone. From 10 points, these two widget classes get 9 and the rest keep 10.
    if (font.pointSize() > 1) {
        font.setPointSize(font.pointSize() - 1);
        QApplication::setFont(font, "KwSubWindow");
        QApplication::setFont(font, "QToolBar");
    }
}

void TsApp::useInstalledLibraryPath()
{
    const QString libraries = SettingsStore::installationValue("Libraries").toString();
    // setLibraryPaths replaces the whole plugin search list, so an empty setting must not reach
    // it.
    if (!libraries.isEmpty())
        QCoreApplication::setLibraryPaths({libraries});
}

// ---- Identity and translation ----

QString TsApp::organisationName()
{
    return QStringLiteral("BrennickTech");
}

QString TsApp::organisationDomain()
{
    return SettingsStore::installationValue("OrganisationDomain", kDefaultOrganisationDomain).toString();
}

QString TsApp::applicationName()
{
    return QStringLiteral("Tessaro3");
}

QString TsApp::languageOfLocale(const QString& localeName)
{
    // The last underscore counts, so a script part is kept: en_US gives en, zh_Hans_CN gives
    // zh_Hans, and C stays C.
    const qsizetype cut = localeName.lastIndexOf('_');
    return cut < 0 ? localeName : localeName.left(cut);
}

// The default locale is the system's unless the program (or a test) sets another.
QString TsApp::localeLanguage()
{
    return languageOfLocale(QLocale().name());
}

QString TsApp::translationsDir() const
{
    const QString fallback = applicationFolder();
    return settings_ ? settings_->value("TransDir", fallback).toString() : fallback;
}

bool TsApp::loadTranslation(const QString& name)
{
    const QString folder = translationsDir();
    auto translator = std::make_unique<QTranslator>();
    const bool loaded = translator->load(name, folder);
    appLog() << "Loading translation file " << folder << '/' << name << " - "
             << (loaded ? "ok." : "failed.");
    // Without an application object the translator is dropped here, even if the log line said
    // "ok."
    if (!loaded || !application_)
        return false;
    // Installing does not pass ownership; translators_ keeps the object alive until shutDown.
    QCoreApplication::installTranslator(translator.get());
    translators_.push_back(std::move(translator));
    return true;
}

// ---- Addresses ----

QString TsApp::helpRoot() const
{
    const QString fallback = applicationFolder() + "/Help";
    const QString folder =
        QDir::cleanPath(settings_ ? settings_->value("HelpRoot", fallback).toString() : fallback);
    QString root = QUrl::fromLocalFile(folder).toString();
    while (root.endsWith('/'))
        root.chop(1);
    // One arg() call fills both markers in a single pass, so a percent sequence inside root is not
    // taken for a marker. Each translation supplies its own code; without one the address ends in
    // /en.
    return QStringLiteral("%1/%2").arg(root, tr("en", "Two letter code of the current locale"));
}

QString TsApp::helpStartPage() const
{
    return helpRoot() + "/About_Tessaro.htm";
}

QString TsApp::tutorialsUrl() const
{
    const QString fallback = applicationFolder() + "/Tutorials/index.htm";
    const QString path =
        settings_ ? settings_->value("TutorialsRoot", fallback).toString() : fallback;
    // A relative path is tested against the current directory and made absolute the same way
    // before it becomes an address.
    if (QFileInfo::exists(path))
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    return webTutorialsUrl();
}

QString TsApp::webTutorialsUrl()
{
    return web::siteAddress() + "/ts_tutorials.htm";
}

QString TsApp::homePageUrl()
{
    return web::siteAddress() + "/";
}

QString TsApp::sitePageUrl()
{
    return web::siteAddress() + "/";
}

QString TsApp::productTagline()
{
    // The English text has no markers and comes back unchanged. A translation with both gets
    // nothing for %1 and the site address for %2.
    return fillOptional(
        QCoreApplication::translate("Product", "the #1 rated masking and cut-out tool"), QString(),
        sitePageUrl());
}

// ---- About ----

QString TsApp::versionText()
{
    return QStringLiteral("%1.%2.%3 (%4)")
        .arg(version::kMajor)
        .arg(version::kMinor)
        .arg(version::kPatch)
        .arg(version::kBuild);
}

QString TsApp::aboutText()
{
    return QCoreApplication::translate("QObject", "Version: %1\n\n%2").arg(versionText(), QString());
}

void TsApp::showAboutBox(QWidget* parent)
{
    std::unique_ptr<QApplication> temporary;
    // The toolkit keeps references to these for the application's life and needs at least
    // the program name.
    static char programName[] = "tessaro3";
    static char* arguments[] = {programName, nullptr};
    static int argumentCount = 1;
    // Held until the function returns, so it outlives the box.
    if (!QCoreApplication::instance())
        temporary = std::make_unique<QApplication>(argumentCount, arguments);
    Prompter::current().ask(QMessageBox::Information, parent, productName(), aboutText(),
                            QMessageBox::Ok);
}
