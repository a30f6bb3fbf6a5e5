#pragma once

#include <QString>

/// The web addresses of the update and news checks, all built from settings (user scope) and
/// constants: "SiteAddress" (default the maker's https site), "Edition" (the edition token)
/// and "NewsPage" (default "news/" + edition + "_latest_news.htm"; empty: no news).
namespace web {

QString siteAddress();
QString editionToken();
/// site/current/<edition>.<major>.<minor>.<patch>-linux.htm
QString updateCheckUrl();
/// site/current/<edition>-download.htm
QString downloadPageUrl();
/// site/<news page>, or empty when no news page is configured.
QString newsPageUrl();

} // namespace web
