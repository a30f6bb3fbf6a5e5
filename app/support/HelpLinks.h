#pragma once

#include <QString>

/// "<a href=\"address\">text</a>".
QString htmlLink(const QString& text, const QString& address);
/// A closing "Learn More" paragraph linking `page`; empty for an empty page.
QString learnMoreLink(const QString& page);

/// The folder relative help links open under. The application object sets it at start-up.
QString helpRoot();
void setHelpRoot(const QString& root);
