#include "shell/Browser.h"

#include "shell/HelpLinks.h"
#include "shell/UrlOpener.h"

void Browser::doSetSource(const QUrl& link, QTextDocument::ResourceType)
{
    if (link.isEmpty())
        return;
    QUrl target = link;
    if (link.scheme().isEmpty())
        target = QUrl::fromLocalFile(helpRoot() + QLatin1Char('/') + link.toString());
    UrlOpener::current().open(target);
}
