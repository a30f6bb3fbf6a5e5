/*
 * Sends non-empty links to the help-page opener and loads nothing here.
 */
#include "widgets/Browser.h"

#include "support/HelpPages.h"

void Browser::doSetSource(const QUrl& link, QTextDocument::ResourceType)
{
    if (link.isEmpty())
        return;
    openHelpAddress(helpPageAddress(link));
}
