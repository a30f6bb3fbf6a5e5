#pragma once

#include <QUrl>

/// Opens an address in the user's browser or file manager. Help links, tutorials and the
/// update and news pages go through the installed opener, so tests record the addresses
/// instead of starting a browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    /// Opens `url`; answers whether the desktop accepted it. With TESSARO_OFFLINE=1 only
    /// local files are opened; any other address is logged and refused. GUI thread.
    virtual bool open(const QUrl& url);

    /// The installed opener: the desktop's unless a test replaced it.
    static UrlOpener& current();
    /// Makes `opener` the current one (not owned; nullptr restores the desktop's). Tests only.
    static void setForTesting(UrlOpener* opener);
};
