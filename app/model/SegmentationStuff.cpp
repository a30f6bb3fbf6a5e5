#include "model/SegmentationStuff.h"

#include <Sorvane.h>

SegmentationStuff::SegmentationStuff(KwRegion* owner) : owner_(owner) {}

SegmentationStuff::~SegmentationStuff() = default;

void SegmentationStuff::setSession(SvSession* session)
{
    session_ = session;
    if (!owner_)
        setAnalysisSession(session);
}

void SegmentationStuff::setAnalysisSession(SvSession* session)
{
    // The edge outlines are rebuilt from this session once the outline type joins.
    analysisSession_ = session;
}

bool SegmentationStuff::hasSegmentation() const
{
    return analysisSession_ && analysisSession_->segmented != 0;
}
