#pragma once
// The foreground and background colours that best explain a pixel colour as a mixture:
// palettes of the cells containing the pixel, climbed level by level, scored first box pair
// by box pair through each box's representative, then colour pair by colour pair inside
// the best box pair, with a Mahalanobis penalty for colours far from their box's cloud.
//
// Two forms give the same results. The plain functions copy each palette as they climb and
// recompute representatives and penalties for every pair; PaletteSearch prepares both
// pyramids once (representatives, colours as doubles, penalties per colour, parent indices)
// so the per-pixel loop reads flat arrays and allocates nothing.

#include "core/EngineErrors.h"
#include "matting/PalettePyramid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace dravik::matting {

/// Colours of a pair search, in channel units; score larger is better.
struct PalettePair {
    Rgb<float> foreground{};
    Rgb<float> background{};
    float score = -FLT_MAX;
};

inline constexpr char kEmptyForegroundPalette[] = "Empty foreground palette";
inline constexpr char kEmptyBackgroundPalette[] = "Empty background palette";

/// Number of levels - 1; -1 for an empty pyramid.
template <class C> int pyramidTopLevel(const PalettePyramid<C>& pyramid)
{
    return static_cast<int>(pyramid.levels.size()) - 1;
}

template <class C> struct GatheredPalette {
    std::vector<ColourBox<C>> boxes;   ///< empty when no cell of the chain holds a colour
    int level = 0;                     ///< the level of the cell taken, or the level reached
};

/// A copy of the boxes of the first cell with colours on the chain from the cell of level
/// that contains position (row, column in source pixels) up through the parent links. A
/// position or level outside the pyramid gives an empty palette.
template <class C> GatheredPalette<C> gatherPalette(const PalettePyramid<C>& pyramid, const IntPoint& position, int level);

/// The box's colour nearest its mean (the first of equally near ones). The box must not be empty.
template <class C> Rgb<C> boxRepresentative(const ColourBox<C>& box);

/// Minus the distance of c from the segment f..b, in double, rounded to float. NaN when f = b.
inline float estimateAlpha(const Vec3& f, const Vec3& b, const Vec3& c)
{
    const double fb0 = f[0] - b[0], fb1 = f[1] - b[1], fb2 = f[2] - b[2];
    const double cb0 = c[0] - b[0], cb1 = c[1] - b[1], cb2 = c[2] - b[2];
    const double a = (cb0 * fb0 + cb1 * fb1 + cb2 * fb2) / (fb0 * fb0 + fb1 * fb1 + fb2 * fb2);
    double s;
    if (a < 0.0) {
        s = -std::sqrt(cb0 * cb0 + cb1 * cb1 + cb2 * cb2);
    } else if (a > 1.0) {
        const double cf0 = c[0] - f[0], cf1 = c[1] - f[1], cf2 = c[2] - f[2];
        s = -std::sqrt(cf0 * cf0 + cf1 * cf1 + cf2 * cf2);
    } else {
        const double v0 = cb0 - a * fb0, v1 = cb1 - a * fb1, v2 = cb2 - a * fb2;
        s = -std::sqrt(v0 * v0 + v1 * v1 + v2 * v2);
    }
    return static_cast<float>(s);
}

/// Minus the squared Mahalanobis distance of x from the box's colours, with the scatter
/// matrix as the metric; 0 when the scatter matrix is (nearly) singular.
template <class C> double boxPenalty(const ColourBox<C>& box, const Vec3& x);

/// The two-stage search over two palettes for pixel colour c. When no box pair scores
/// above -FLT_MAX the colours are (0, 0, 0) and the score is -FLT_MAX.
template <class C>
PalettePair pairSearch(const std::vector<ColourBox<C>>& foreground, const std::vector<ColourBox<C>>& background,
                       const Vec3& c);

/// The pass loop shared by both forms: gather(side, position, level) -> (palette, level
/// used, empty?) and search(fg palette, bg palette) -> PalettePair. Stops when a pass scores
/// above threshold or both sides stand at their top level; returns the best pass's
/// colours, (-1, -1, -1) for both when no pass scored. Throws the empty-palette texts,
/// foreground first.
template <class Gather, class Search>
PalettePair climbPalettes(int fgStart, int bgStart, int fgTop, int bgTop, float threshold, Gather&& gather,
                          Search&& search)
{
    PalettePair best;
    best.foreground = best.background = Rgb<float>{-1.0f, -1.0f, -1.0f};
    int fgLevel = fgStart, bgLevel = bgStart;
    for (;;) {
        const auto fg = gather(0, fgLevel);
        const auto bg = gather(1, bgLevel);
        if (fg.empty)
            throw sorvane::EmptyPaletteError(kEmptyForegroundPalette);
        if (bg.empty)
            throw sorvane::EmptyPaletteError(kEmptyBackgroundPalette);
        const PalettePair pass = search(fg, bg);
        if (pass.score > best.score)
            best = pass;
        if (pass.score > threshold)
            break;
        if (fg.level == fgTop && bg.level == bgTop)
            break;
        fgLevel = std::min(fgTop, fg.level + 1);
        bgLevel = std::min(bgTop, bg.level + 1);
    }
    return best;
}

/// The plain form: (F, B) for pixel colour c at position, copying palettes per pass.
template <class C>
PalettePair findPalettePair(const IntPoint& position, const Rgb<float>& c, const PalettePyramid<C>& foreground,
                            const PalettePyramid<C>& background, int foregroundStart, int backgroundStart,
                            float threshold);

/// Both pyramids flattened for the per-pixel search. Holds no reference to the pyramids.
template <class C> class PaletteSearch {
public:
    PaletteSearch(const PalettePyramid<C>& foreground, const PalettePyramid<C>& background);

    /// The same result as findPalettePair with the same arguments, and the same throws.
    PalettePair find(const IntPoint& position, const Rgb<float>& c, int foregroundStart, int backgroundStart,
                     float threshold) const;

    struct Colour {
        Vec3 rgb;
        double penalty;   ///< boxPenalty, or 0 for a box of one colour
    };
    struct Box {
        Vec3 representative;
        int firstColour;
        int colourCount;
    };
    struct Cell {
        int firstBox;
        int boxCount;
        bool hasColours;
        int parent;   ///< index into cells_, -1 at the top
    };
    struct Level {
        IntPoint base;
        IntPoint extent;
        int firstCell;
    };
    struct Side {
        std::vector<Level> levels;
        std::vector<Cell> cells;
        std::vector<Box> boxes;
        std::vector<Colour> colours;
    };

private:
    struct Found {
        const Cell* cell;
        int level;
        bool empty;
    };
    Found gather(const Side& side, const IntPoint& position, int level) const;
    PalettePair searchCells(const Cell& fg, const Cell& bg, const Vec3& c) const;

    Side sides_[2];
};

extern template class PaletteSearch<std::uint8_t>;
extern template class PaletteSearch<std::uint16_t>;

} // namespace dravik::matting
