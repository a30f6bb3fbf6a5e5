#include "shell/Browser.h"

#include "shell/HelpLinks.h"
#include "shell/UrlOpener.h"

void Browser::doSetSource(const QUrl& link, QTextDocument::ResourceType)
{
    if (link.isEmpty())
        return;
    QUrl target = link;
    if (link.scheme().isEmpty()) {
        // A page's anchor stays an anchor, not part of the file name.
        target = QUrl::fromLocalFile(helpRoot() + QLatin1Char('/') + link.path());
        target.setFragment(link.fragment());
    }
    UrlOpener::current().open(target);
}
