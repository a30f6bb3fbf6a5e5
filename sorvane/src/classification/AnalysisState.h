#pragma once
// What Analyse Image computes and what the selection and mask stages read back: the
// parameters with their snapshots, the images of the three phases, the pools that run
// them, the region partition and the outline parameters. The analysis phases are handed
// this part of a session's state only.

#include "classification/CellHistograms.h"
#include "classification/GlobalClassification.h"
#include "classification/GradientPool.h"
#include "classification/HistogramMode.h"
#include "classification/HistogramPool.h"
#include "classification/RegionPartition.h"
#include "geometry/Boxes.h"
#include "image/PixelViews.h"
#include "outline/RegionOutlines.h"
#include "pool/WorkerPool.h"

#include <blitz/array.h>
#include <blitz/tinyvec2.h>

#include <array>
#include <cstdint>

namespace sorvane {

class Variables;

/// The analysis parameters, fifteen 32-bit words w0..w14 in this order. Loaded from the
/// engine variables before every analysis; the steps compare them word by word with the
/// snapshots of their cached results.
struct ClassificationParameters {
    std::int32_t colourBits;        ///< w0 "#colourBits"
    float spare1;                   ///< w1 never loaded, read by no step
    float spare2;                   ///< w2 never loaded, read by no step
    float featureTol;               ///< w3 "featureTol"
    float imageTol;                 ///< w4 "imageTol"
    float focus;                    ///< w5 "focus"
    float spare6;                   ///< w6 loaded as 0.0, read by no step
    std::int32_t interpolation;     ///< w7 "interpolation" (0..3)
    std::int32_t resolution;        ///< w8 "#resolution", truncated: the cell size
    std::int32_t overlap;           ///< w9 "overlap"
    std::int32_t parameterVersion;  ///< w10 kParameterVersion once loaded
    std::int32_t inFocusEdgeWidth;  ///< w11 "inFocusEdgeWidth"
    std::int32_t blendMode;         ///< w12 "BlendMode"
    std::int32_t fgSampling;        ///< w13 "fg sampling"
    std::int32_t bgSampling;        ///< w14 "bg sampling"

    /// The version the loader writes into w10; cached histograms made under a version of 2 or
    /// less are stale.
    static constexpr std::int32_t kParameterVersion = 4;

    /// Word-for-word equality (floats compared as floats).
    bool operator==(const ClassificationParameters&) const = default;
};
static_assert(sizeof(ClassificationParameters) == 15 * 4, "the parameters are fifteen packed words");

/// A copy of all fifteen words, taken when a cached result was computed.
using ParameterSnapshot = ClassificationParameters;

/// The snapshot no cached result matches: every word a step compares holds -1 (or -1.0),
/// which no variable yields, so every comparison finds a difference.
inline constexpr ParameterSnapshot kInvalidSnapshot{-1, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
                                                     -1, -1, -1, -1, -1, 0, 1, 1};

inline bool snapshotsEqual(const ParameterSnapshot& a, const ParameterSnapshot& b) { return a == b; }

/// One feature pixel: planes 0..2 are the lower and planes 3..5 the upper envelopes of the
/// colour bytes 2, 1, 0.
using FeaturePixel = blitz::TinyVector<std::uint8_t, 6>;
using FeatureImage = blitz::Array<FeaturePixel, 2>;
inline constexpr int kFeaturePlanes = 6;

/// One pixel of the edge image: peak strength, valley strength, edge width.
using EdgePixel = blitz::TinyVector<std::uint8_t, 3>;

struct AnalysisState {
    /// sourceImage: the session's view of the client's pixels; its domain is the analysis
    /// domain (full-image coordinates for a sub-session). The parameters are provisional
    /// until loadClassificationParameters runs.
    explicit AnalysisState(const blitz::Array<Rgba8::Pixel, 2>& sourceImage);
    AnalysisState(const AnalysisState&) = delete;
    AnalysisState& operator=(const AnalysisState&) = delete;

    /// The analysis domain: the box of sourceImage.
    IntBox analysisDomain() const { return arrayDomain(sourceImage); }

    // ---- analysis parameters
    ClassificationParameters params;
    int featureBits = 8;              ///< "#maxBits": bits kept per colour value by phase 1
    float quantileFraction = 0.16f;   ///< "t%": the percentile fraction of phase 1
    int textureWindow = 1;            ///< "#texture": phase 1's window size; 0 = no filtering

    // ---- parameter snapshots
    std::array<ParameterSnapshot, kFeaturePlanes> planeSnapshots;
    ParameterSnapshot segmentationSnapshot;
    /// Phase 3 runs while any is non-zero; never cleared.
    std::array<std::uint8_t, kFeaturePlanes> planeFlags;

    // ---- classification phase
    blitz::Array<Rgba8::Pixel, 2> sourceImage;
    blitz::Array<Rgba8::Pixel, 2> workImage;   ///< phase 1's private copy of sourceImage
    int workImageValid = 0;                    ///< 1 while workImage holds the copy
    int featureImageState = 0;                 ///< kFeatureImageCurrent when featureImage is current
    FeatureImage featureImage;
    IntBox imageBox;                           ///< featureImage's box, upper corner inclusive
    WorkerPool rancourPool;                    ///< jobs 2, 1, 0 of phase 1
    static constexpr int kFeatureImageCurrent = 2;

    // ---- global classification (watershed phase): the record with the feature histograms,
    // level results and label allocators joins here, and runClassificationPhase rebinds it.
    classification::GlobalClassification<unsigned char, 6, int> globalClassification;

    // ---- segmentation phase: cell histograms, mode lists, the edge image with its views
    // and scale, the histogram and gradient pools, segment labels and their count join here.
    classification::CellHistograms cellHistograms;   ///< six histograms per cell of the grid
    classification::HistogramPool histogramPool;      ///< planes 5 .. 0 of the histogram updaters
    /// Per plane, the modes of all its cell histograms ("Watershed first").
    std::array<classification::ModeList, kFeaturePlanes> modeLists;
    /// The histogram of every mode list's sentinel record; never changes.
    const classification::Histogram1D emptyHistogram{};
    /// Peak strength, valley strength and edge width per pixel over the image box grown by 2.
    blitz::Array<EdgePixel, 2> edgeImage;
    blitz::Array<EdgePixel, 2> edgeView;           ///< edgeImage over the image box
    blitz::Array<std::uint8_t, 2> edgeWidthView;   ///< channel 2 of edgeView
    float edgeScale = 1.0f;                        ///< the factor that mapped gradients to bytes
    classification::GradientPool gradientPool;     ///< bands of block rows of the gradient updaters
    /// Segment labels over the image box grown by 2; segmentLabels is its image-box view.
    blitz::Array<std::int32_t, 2> segmentLabelFrame;
    blitz::Array<std::int32_t, 2> segmentLabels;
    std::int32_t segmentCount = -1;                ///< labels handed out, margin's 0 included; -1 for none

    // ---- region partition: groupingLevel and groupCount mirror the partition's after
    // each build (sub-sessions share those two)
    int groupingLevel = -1;
    int groupCount = 0;
    RegionPartition partition;

    // ---- outline step: "v-mdPt", "v-smplf", "v-smth", copied in by the analysis driver
    OutlineShaping outlineShaping{0, 1.0f, 1.0f};
};

/// Copies the variables' present values into state: params word by word, featureBits
/// ("#maxBits"), quantileFraction ("t%") and textureWindow ("#texture"). Run before every
/// analysis, on the engine thread.
void loadClassificationParameters(AnalysisState& state, Variables& variables);

/// Copies "v-mdPt", "v-smplf" and "v-smth" into state.outlineShaping; the analysis driver
/// runs it just before the outline step.
void loadOutlineParameters(AnalysisState& state, Variables& variables);

/// Makes featureImage a reference to image, imageBox its box, and every snapshot (the six
/// planes' and the segmentation's) invalid, so every cached step recomputes.
void resetParameterSnapshots(AnalysisState& state, const FeatureImage& image);

/// Copies record into all seven snapshots.
void storeSnapshots(const ParameterSnapshot& record, AnalysisState& state);

} // namespace sorvane
