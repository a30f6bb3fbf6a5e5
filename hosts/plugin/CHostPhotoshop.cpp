#include "CHostPhotoshop.h"

#include "HostResults.h"
#include "TsAppPsPlugin.h"

#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "shell/TestScript.h"
#include "shell/TsApp.h"

#include <QApplication>

#include <memory>

namespace hostplugin {

bool Plugin::About(AboutRecord*)
{
    return true;
}

CHostPhotoshop::CHostPhotoshop() : productName_(productName()) {}

CHostPhotoshop::~CHostPhotoshop() = default;

bool CHostPhotoshop::About(AboutRecord*)
{
    // The host has no toolkit application: the box gets one of its own, for this call only.
    std::unique_ptr<QApplication> temporary;
    if (!QCoreApplication::instance())
        temporary = std::make_unique<QApplication>(TsAppPsPlugin::argumentCount(), TsAppPsPlugin::argumentList());
#ifdef TESSARO_TEST_HOOKS
    // A scripted test closes the box at once.
    const std::unique_ptr<Prompter> answerer = TestScript::boxAnswererFromEnvironment();
    if (answerer)
        Prompter::install(answerer.get());
#endif
    TsApp::showAboutBox(nullptr);
#ifdef TESSARO_TEST_HOOKS
    if (answerer)
        Prompter::install(nullptr);
#endif
    return true;
}

bool CHostPhotoshop::Message(std::int16_t selector, void* record)
{
    callRecord_ = record;
    switch (selector) {
    case kSelectorAbout:
        About(static_cast<AboutRecord*>(record));
        return true;
    case kSelectorParameters:
        Parameters();
        return false;
    case kSelectorPrepare:
        Prepare();
        return false;
    case kSelectorStart:
        Start();
        return false;
    case kSelectorContinue:
        Continue();
        return false;
    case kSelectorFinish:
        Finish();
        return true;
    default:
        return false;
    }
}

void CHostPhotoshop::Prepare()
{
    auto* record = static_cast<FilterRecord*>(callRecord_);
    if (!record)
        throw kResultParamError;
    appLog() << "CHostPhotoshop::Prepare. maxSpace = " << record->maxSpace;
    record->bufferSpace = 0;
    useFilterRecord(record);
    if (record->bigDocumentData)
        record->bigDocumentData->PluginUsing32BitCoordinates = 1;
    appLog() << "CHostPhotoshop::Prepare finished";
}

void CHostPhotoshop::Start()
{
    appLog() << "CHostPhotoshop::Start";
    std::int16_t answer = 0;
    try {
        answer = RunSession();
    } catch (...) {
        restoreHostWindow();
        throw;
    }
    // A run that could not start (the host refused the layer) keeps the host's error for
    // Finish to report; a run that went through has set the exit code already.
    if (answer != 0)
        setError(answer);
    appLog() << "CHostPhotoshop::Start finished";
}

void CWinHostPhotoshop::hideHostWindow()
{
    ++hideCalls_;
}

void CWinHostPhotoshop::restoreHostWindow()
{
    ++restoreCalls_;
}

} // namespace hostplugin
