/*
 * Ends the help text it is given with a fixed learn-more link.
 */
#include "canvas/PatchToolHelp.h"

#include "support/HelpLinks.h"

QString patchToolHelp(const QString& text)
{
    return text + learnMoreLink(QStringLiteral("4-Tessaro_Tools/Working_with_Regions.htm"));
}
