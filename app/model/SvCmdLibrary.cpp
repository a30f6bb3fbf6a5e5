#include "model/SvCmdLibrary.h"

#include "engine/SorvaneFacade.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"

#include <QCoreApplication>

SvCmdInit::SvCmdInit(KwModel* model)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdInit", "Initializing..."))
{
}

void SvCmdInit::execute()
{
    library_ = sorvaneFacade().init();
}

void SvCmdInit::hasFinished()
{
    model()->setLibrary(library_);
}

SvCmdFinish::SvCmdFinish(KwModel* model)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdFinish", "Finishing..."))
{
    result_ = SvResult::NotDone;
}

bool SvCmdFinish::prepare()
{
    library_ = model()->library();
    // Finishing the library ends every session still open, among them one whose beginning
    // was already running when the document closed: nothing may point at them afterwards.
    if (SegmentationStuff* image = model()->segmentation()) {
        image->setSession(nullptr);
        image->setAnalysisSession(nullptr);
    }
    return library_ != nullptr;
}

void SvCmdFinish::execute()
{
    result_ = sorvaneFacade().finish(library_);
}

void SvCmdFinish::hasFinished()
{
    model()->setLibrary(nullptr);
    checkLibraryAlive();
}
