/*
 * Builds HTML links for help texts and stores the help root.
 */
#include "support/HelpLinks.h"

#include <QObject>

namespace {
QString& storedHelpRoot()
{
    // A function-local static exists from first use, whatever order other files' globals are
    // initialised in.
    static QString root;
    return root;
}
} // namespace

QString htmlLink(const QString& text, const QString& address)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(address, text);
}

QString learnMoreLink(const QString& page)
{
    // No page, no paragraph.
    if (page.isEmpty())
        return {};
    return QStringLiteral("<p>") + htmlLink(QObject::tr("Learn More"), page) + QStringLiteral("</p>");
}

QString helpRoot()
{
    return storedHelpRoot();
}

void setHelpRoot(const QString& root)
{
    storedHelpRoot() = root;
}
