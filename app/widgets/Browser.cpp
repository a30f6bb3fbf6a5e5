#include "shell/Browser.h"

#include "shell/HelpPages.h"

void Browser::doSetSource(const QUrl& link, QTextDocument::ResourceType)
{
    if (link.isEmpty())
        return;
    openHelpAddress(helpPageAddress(link));
}
