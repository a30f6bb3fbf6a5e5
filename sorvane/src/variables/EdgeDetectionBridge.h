#pragma once
// How a session's public record and its parameter registry meet: the record's
// `edgeTolerance`, `edgeWidth`, `contrastAndTexture`, `variables` and `variableCount` mirror
// the registry after every change made through here.

#include <Sorvane.h>

namespace sorvane {

class Variables;

/// `variables` and `variableCount`: the registry's public array and its length.
void publishVariables(Variables& variables, SvSession& record);

/// The client's edge-finding settings into the registry, clamped to the parameters'
/// ranges: tolerance to 0..1 ("imageTol" gets the fraction 1 - tolerance; NaN keeps the
/// present one), edge width to 1..32, the contrast (byte 0) and texture (byte 1) to 0..2.
/// The clamped values become the record's `edgeTolerance`, `edgeWidth` and
/// `contrastAndTexture`; fractions and texts are refreshed.
void setEdgeDetectionParameters(Variables& variables, SvSession& record, float tolerance,
                                int edgeWidth, int contrastAndTexture);

/// `edgeTolerance`, `edgeWidth` and `contrastAndTexture` from the registry, after refreshing
/// its fractions and texts.
void readBackEdgeDetectionParameters(Variables& variables, SvSession& record);

/// Defaults for an image of that size, then the read-back.
void resetVariablesForImage(Variables& variables, SvSession& record, int width, int height);

} // namespace sorvane
