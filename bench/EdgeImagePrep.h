#pragma once
// The phases of a first analysis up to the segment labels' input (the edge image and its
// edge widths), run with kManyWorkers on a new session, for benchmarks of the segment
// labels' flood alone.

#include "WorkerRuns.h"
#include "support/Photos.h"

#include "classification/ClassificationState.h"
#include "classification/GlobalClassification.h"
#include "classification/HistogramUpdaters.h"
#include "classification/Rancour.h"
#include "segmentation/EdgeWidths.h"
#include "segmentation/GradientUpdaters.h"
#include "segmentation/Segmentation.h"
#include "session/SvInSession.h"

#include <Sorvane.h>

#include <cstdint>

namespace benchprep {

inline void prepareEdgeImage(SvInSession& s)
{
    using namespace sorvane;
    ClassificationState& st = s.state();
    workerruns::withWorkers(workerruns::kManyWorkers, [&] {
        loadClassificationParameters(st, s.variables());
        st.featureImage.free();
        st.featureImageState = 0;
        runClassificationPhase(st, ProgressRange());
        classification::buildWatershedHistograms(st.globalClassification, ProgressRange());
        classification::runWatershedPool(st.globalClassification, ProgressRange());
        bool changed = classification::runHistogramUpdaters(st, ProgressRange());
        changed = classification::watershedFirstAllPlanes(st, changed, ProgressRange()) || changed;
        changed = classification::runGradientUpdaters(st, changed, ProgressRange()) || changed;
        classification::estimateEdgeWidths(st, changed, ProgressRange());
    });
}

/// A new session on photo with its edge image made; closed with the library at the end.
class EdgeImageSession {
public:
    explicit EdgeImageSession(const tessaro::testsupport::Photo& photo)
        : library_(SvInit()), session_(SvBeginSession(library_, photo.width, photo.height, photo.rowBytes(), 1,
                                                        const_cast<std::uint8_t*>(photo.data())))
    {
        prepareEdgeImage(*static_cast<SvInSession*>(session_));
    }
    ~EdgeImageSession() { SvFinish(library_); }
    EdgeImageSession(const EdgeImageSession&) = delete;
    EdgeImageSession& operator=(const EdgeImageSession&) = delete;

    sorvane::ClassificationState& state() { return static_cast<SvInSession*>(session_)->state(); }

private:
    SvLibrary* library_;
    SvSession* session_;
};

} // namespace benchprep
