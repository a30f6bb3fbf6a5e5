/*
 * Opens web addresses in the desktop's browser through one process-wide, replaceable opener; a
 * null replacement brings back the built-in one.
 */
#include "shell/UrlOpener.h"

#include <QDesktopServices>

namespace {

UrlOpener kDesktopOpener;
UrlOpener* installedOpener = &kDesktopOpener;

} // namespace

bool UrlOpener::open(const QUrl& url)
{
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
