/*
 * Turns help links into full addresses and opens them, telling the user when that fails.
 * helpPageAddress puts a relative link under the help root; openHelpAddress takes a finished
 * address, checks that a local file exists and only then hands it to UrlOpener. An empty address
 * is turned down silently, without log line or message box.
 */
#include "support/HelpPages.h"

#include "support/HelpLinks.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/UrlOpener.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("HelpPages", text);
}

// The application object stores the root as a local-file address; a plain folder is taken
// as one too.
QUrl rootAddress()
{
    const QString root = helpRoot();
    const QUrl address(root);
    return address.scheme().isEmpty() ? QUrl::fromLocalFile(root) : address;
}

void tellUser(const QString& text)
{
    Prompter::current().ask(QMessageBox::Warning, Prompter::dialogParent(), productName(), text);
}

} // namespace

QUrl helpPageAddress(const QUrl& link)
{
    if (!link.scheme().isEmpty())
        return link;
    QUrl page = rootAddress();
    // With a root path of /opt/help, the link a/b.htm#top gives /opt/help/a/b.htm; the anchor is
    // no part of the path and is copied separately.
    page.setPath(page.path() + QLatin1Char('/') + link.path());
    page.setFragment(link.fragment());
    return page;
}

bool openHelpAddress(const QUrl& address)
{
    if (address.isEmpty())
        return false;
    const QString shown = address.toDisplayString(QUrl::PreferLocalFile);
    if (address.isLocalFile() && !QFileInfo::exists(address.toLocalFile())) {
        appLog() << "Help page not installed: " << shown;
        // The message is markup, so an & or < in a folder name must be escaped to show as itself.
        tellUser(translated("<p>The help page</p><p>%1</p><p>is not installed.</p>").arg(shown.toHtmlEscaped()));
        return false;
    }
    if (UrlOpener::current().open(address))
        return true;
    appLog() << "Nothing could open " << shown;
    tellUser(translated("<p>%1 could not open</p><p>%2</p><p>No web browser was found to show it.</p>")
                 .arg(productName(), shown.toHtmlEscaped()));
    return false;
}
