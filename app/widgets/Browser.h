#pragma once

#include <QTextBrowser>

/// The tip window's text view. Links never load inside it: they open in the system's browser
/// through the installed `UrlOpener`, relative ones under the help root.
class Browser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;

protected:
    void doSetSource(const QUrl& link, QTextDocument::ResourceType type) override;
};
