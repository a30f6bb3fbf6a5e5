// The application object's update and news checks: it owns one WebChecks (the two
// requests and the reactions to their replies) and forwards its slots and signal.

#include "shell/TsApp.h"

#include "shell/WebChecks.h"

#include <QWidget>

void TsApp::createWebChecks()
{
    webChecks_ = std::make_unique<WebChecks>();
    newsAvailable_ = webChecks_->newsAvailable();
    connect(webChecks_.get(), &WebChecks::newsAvailability, this, [this](bool available) {
        newsAvailable_ = available;
        emit newsAvailability(available);
    });
}

void TsApp::runStartUpChecks()
{
    if (webChecks_)
        webChecks_->runStartUpChecks();
}

void TsApp::checkForUpdate()
{
    if (webChecks_)
        webChecks_->checkForUpdate();
}

void TsApp::checkForNews()
{
    if (webChecks_)
        webChecks_->checkForNews();
}

bool TsApp::updateCheckerCallbackSlot(const QString& text, bool explicitFetch)
{
    return webChecks_ ? webChecks_->updateCheckerCallbackSlot(text, explicitFetch) : true;
}

bool TsApp::newsCheckerCallbackSlot(const QString& text, bool explicitFetch)
{
    return webChecks_ ? webChecks_->newsCheckerCallbackSlot(text, explicitFetch) : false;
}

void TsApp::newsCheckerHttpStatusCodeSlot(int status)
{
    if (webChecks_)
        webChecks_->newsCheckerHttpStatusCodeSlot(status);
}
