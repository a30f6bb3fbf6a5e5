/*
 * Starts a state's analysis and edit parts from one source image.
 */
#include "classification/ClassificationState.h"

namespace sorvane {

// Keeps only a pointer to parent, which must stay alive while analysisOwner() can return it.
ClassificationState::ClassificationState(ClassificationState* parent, std::uint8_t own,
                                         const blitz::Array<Rgba8::Pixel, 2>& source)
    : AnalysisState(source), EditState(arrayDomain(source)), parentState(parent), ownAnalysis(own)
{
}

} // namespace sorvane
