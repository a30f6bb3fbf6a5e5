// The main window's Help menu: help pages, tutorials, the web pages, the update and news
// checks, and the about box.

#include "shell/TsMainWindowActionRow.h"

#include "shell/TsApp.h"
#include "shell/WebAddresses.h"
#include "support/HelpPages.h"
#include "support/Logger.h"
#include "support/SettingsHandle.h"
#include "support/UrlOpener.h"

#include <QMenu>
#include <QUrl>

namespace {

// Kept for the life of the process, so the help address goes into the log once and not at every
// press of F1.
bool helpAddressLogged = false;

} // namespace

void TsMainWindow::createHelpActions()
{
    using Row = TsMainWindowActionRow;
    // The table is built once, on the first call. QT_TR_NOOP only marks a text for the translation
    // tools and returns it unchanged, so the rows hold the source texts and no translation is
    // frozen into them.
    static const Row rows[] = {
        {.id = HelpAction, .text = QT_TR_NOOP("%1 &Help"), .name = Row::Product, .keys = QT_TR_NOOP("F1"),
            .handler = &TsMainWindow::helpSlot},
        {.id = TutorialsAction, .text = QT_TR_NOOP("&Tutorials"), .handler = &TsMainWindow::tutorialsSlot},
        {.id = HomePageAction, .text = QT_TR_NOOP("%1 Home Page"), .name = Row::Organisation,
            .handler = &TsMainWindow::homePageSlot},
        {.id = BuyBackgroundsAction, .text = QT_TR_NOOP("Buy More Backgrounds"),
            .presence = Row::WithBackgroundsPage, .handler = &TsMainWindow::buyBackgroundsSlot},
        // From then on it follows the news page's status (below).
        {.id = NewsAction, .text = QT_TR_NOOP("&Latest %1 News"), .name = Row::Product,
            .presence = Row::WithNewsPage, .handler = Row::ByName{Row::Application, SLOT(checkForNews())}},
        {.id = CheckForUpdatesAction, .text = QT_TR_NOOP("&Check for Updates"),
            .handler = Row::ByName{Row::Application, SLOT(checkForUpdate())}},
        {.id = AboutAction, .text = QT_TR_NOOP("&About %1..."), .name = Row::Product, .role = QAction::AboutRole,
            .handler = &TsMainWindow::aboutSlot},
    };
    makeActions(rows);
    if (QAction* news = actions_[NewsAction]) {
        TsApp* app = TsApp::instance();
        // A signal sent before the connection below is lost, so the present state is read first.
        // Without an application object the entry stays disabled.
        news->setEnabled(app && app->newsAvailable());
        if (app)
            connect(app, &TsApp::newsAvailability, news, &QAction::setEnabled);
    }
}

void TsMainWindow::createHelpMenu()
{
    QMenu* help = menus_[HelpMenu];
    // The order on screen is set here, not by the order of the rows in createHelpActions.
    addExisting(help, {HelpAction, TutorialsAction, HomePageAction, NewsAction});
    help->addSeparator();
    addExisting(help, {CheckForUpdatesAction, BuyBackgroundsAction});
    help->addSeparator();
    addExisting(help, {AboutAction});
}

// ---- Links -------------------------------------------------------------------------------

void TsMainWindow::openAddress(const QString& address)
{
    if (!address.isEmpty())
        UrlOpener::current().open(QUrl(address));
}

void TsMainWindow::helpSlot()
{
    TsApp* app = TsApp::instance();
    const QString address = app ? app->helpStartPage() : QString();
    // The flag is set only once there is an address, so an early call that finds none does not use
    // up the single log entry.
    if (!helpAddressLogged && !address.isEmpty()) {
        helpAddressLogged = true;
        appLog() << "Help is at hand: " << address;
    }
    openHelpAddress(QUrl(address));
}

void TsMainWindow::tutorialsSlot()
{
    // Without an application object nothing is opened, whereas helpSlot still calls
    // openHelpAddress, with an empty QUrl.
    if (TsApp* app = TsApp::instance())
        openHelpAddress(QUrl(app->tutorialsUrl()));
}

void TsMainWindow::homePageSlot()
{
    openAddress(web::siteAddress());
}

void TsMainWindow::buyBackgroundsSlot()
{
    const QString page = SettingsHandle()->value(QStringLiteral("BackgroundsPage")).toString();
    // The check has to come before the address is joined: an empty setting would give the site
    // address plus "/", which openAddress would not see as empty.
    if (!page.isEmpty())
        openAddress(QStringLiteral("%1/%2").arg(web::siteAddress(), page));
}

void TsMainWindow::aboutSlot(QWidget* parent)
{
    TsApp::showAboutBox(parent);
}
