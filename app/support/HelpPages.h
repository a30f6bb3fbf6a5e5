#pragma once

#include <QUrl>

/// The address of a help page: a relative page name (such as
/// "4-Tessaro_Tools/Clean_Tool.htm", an anchor kept) under the help root; an address with
/// a scheme stays as it is.
QUrl helpPageAddress(const QUrl& link);

/// Opens a help page, the tutorials or another address through the installed `UrlOpener`.
/// A local page that is not installed, or an address nothing could open (no browser found),
/// is reported in a message box instead of only in the log. Answers whether it was opened.
bool openHelpAddress(const QUrl& address);
