/*
 * Passes edge-finding settings between a caller, the parameter registry and the session's public
 * record. New settings are clamped and stored in the registry, whose fractions and texts are
 * refreshed before the record is filled in. Defaults for an image depend on its larger side and
 * are read back into the record the same way.
 */
#include "variables/EdgeDetectionBridge.h"

#include "variables/Variables.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

void publishVariables(Variables& variables, SvSession& record)
{
    record.variables = variables.publicArray();
    record.variableCount = variables.count();
}

void setEdgeDetectionParameters(Variables& variables, SvSession& record, float tolerance,
                                int edgeWidth, int contrastAndTexture)
{
    // Unchecked, a negative width would become a huge unsigned one and a contrast byte
    // of 255 a negative colour-bit count: every value is held to its parameter's range.
    if (!std::isnan(tolerance))
        variables.setFraction(1.0f - std::clamp(tolerance, 0.0f, 1.0f), "imageTol");
    const int width = std::clamp(edgeWidth, 1, 32);
    variables.inFocusEdgeWidth.setStored(static_cast<float>(width));
    // An input of 0x0102 gives contrast 2 and texture 1; bits above the low sixteen are ignored.
    const int contrast = std::min(contrastAndTexture & 255, 2);
    const int texture = std::min((contrastAndTexture >> 8) & 255, 2);
    variables.edgeContrast.setStored(contrast);
    variables.textureFilter.setStored(texture);

    variables.refreshFractions();
    variables.refreshDisplay();
    // For a NaN tolerance this reports the value that was kept; otherwise the next lines replace
    // it with the clamped input, free of the rounding of a trip through exp and log.
    record.edgeTolerance = 1.0f - variables.publicRecord(variables.indexOf("imageTol")).fraction;
    if (!std::isnan(tolerance))
        record.edgeTolerance = std::clamp(tolerance, 0.0f, 1.0f);
    record.edgeWidth = width;
    record.contrastAndTexture = contrast | texture << 8;
}

void readBackEdgeDetectionParameters(Variables& variables, SvSession& record)
{
    variables.refreshFractions();
    variables.refreshDisplay();
    record.edgeTolerance = 1.0f - variables.publicRecord(variables.indexOf("imageTol")).fraction;
    // value() truncates, so the default width of about 2.83 for 1024 pixels reads back as 2.
    record.edgeWidth = variables.inFocusEdgeWidth.value();
    record.contrastAndTexture = (variables.edgeContrast.value() & 255)
                                | (variables.textureFilter.value() & 255) << 8;
}

void resetVariablesForImage(Variables& variables, SvSession& record, int width, int height)
{
    variables.resetDefaults(std::max(width, height));
    readBackEdgeDetectionParameters(variables, record);
}

} // namespace sorvane
