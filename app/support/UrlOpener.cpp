#include "support/UrlOpener.h"

#include "support/Logger.h"

#include <QDesktopServices>

namespace {

UrlOpener kDesktopOpener;
UrlOpener* installedOpener = &kDesktopOpener;

} // namespace

// A browser fetching a page is a network request too: an offline run opens local files only.
bool UrlOpener::open(const QUrl& url)
{
    if (!url.isLocalFile() && qEnvironmentVariable("TESSARO_OFFLINE") == QLatin1String("1")) {
        appLog() << "Offline: not opening " << url.toString();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

UrlOpener& UrlOpener::current()
{
    return *installedOpener;
}

void UrlOpener::setForTesting(UrlOpener* opener)
{
    installedOpener = opener ? opener : &kDesktopOpener;
}
