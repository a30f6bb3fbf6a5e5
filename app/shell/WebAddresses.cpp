/*
 * Puts together the addresses of the update, download and news pages. Settings are read afresh on
 * each call, so a changed site or edition shows in the next address built, but not in one a caller
 * has kept.
 */
#include "shell/WebAddresses.h"

#include "shell/Version.h"
#include "support/SettingsHandle.h"


namespace {

const QString kUpdateFolder = QStringLiteral("current");
// The platform token of the page names: the page per version exists per platform.
const QString kPlatform = QStringLiteral("linux");

} // namespace

namespace web {

QString siteAddress()
{
    return SettingsHandle()->value(QStringLiteral("SiteAddress"), QStringLiteral("https://www.brennicktech.com")).toString();
}

QString editionToken()
{
    return SettingsHandle()->value(QStringLiteral("Edition"), QStringLiteral("tessaro3")).toString();
}

// The version constants fill the middle of the page name, so 3, 0 and 0 give ".3.0.0-linux.htm"
// after the edition. The build number takes no part.
QString updateCheckUrl()
{
    return QStringLiteral("%1/%2/%3.%4.%5.%6%7-%8.htm")
        .arg(siteAddress(), kUpdateFolder, editionToken())
        .arg(version::kMajor)
        .arg(version::kMinor)
        .arg(version::kPatch)
        .arg(QString(), kPlatform);
}

QString downloadPageUrl()
{
    return QStringLiteral("%1/%2/%3-download.htm").arg(siteAddress(), kUpdateFolder, editionToken());
}

QString newsPageUrl()
{
    // The default applies only when the setting is absent; a setting that is present but empty
    // switches the news off.
    const QString name = SettingsHandle()
                             ->value(QStringLiteral("NewsPage"),
                                    QStringLiteral("news/") + editionToken() + QStringLiteral("_latest_news.htm"))
                             .toString();
    return name.isEmpty() ? QString() : QStringLiteral("%1/%2").arg(siteAddress(), name);
}

} // namespace web
