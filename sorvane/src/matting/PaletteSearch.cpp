/*
 * Finds the foreground and background colours that best explain an observed colour, given a
 * pyramid of palettes for each side. climbPalettes drives the search through two callables: one
 * fetches the palette at a position and level, moving up to the nearest ancestor with colours, the
 * other scores the pairs of two palettes. findPalettePair does this on the pyramids themselves,
 * copying boxes and working out representatives and penalties as it goes. PaletteSearch flattens
 * both pyramids once into index-linked arrays with those values stored, so find just reads them.
 * Both forms score in the same order with the same arithmetic, and a change to one must be made in
 * the other.
 */
#include "matting/PaletteSearch.h"

namespace dravik::matting {

namespace {

template <class C> Vec3 toVec(const Rgb<C>& c)
{
    return {static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2])};
}

template <class C> Rgb<float> toFloat(const Rgb<C>& c)
{
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

// The cell of level that contains position, or null outside the pyramid.
template <class C> const Quadrant<C>* cellAt(const PalettePyramid<C>& pyramid, const IntPoint& position, int level)
{
    // The limit of 30 keeps the shift below within a positive int.
    if (level < 0 || level > pyramidTopLevel(pyramid) || level >= 30)
        return nullptr;
    // A cell spans 2 pixels per axis at level 0 and twice as many at each level above. At level 1,
    // d = 4 takes row 13 to cell row 3, the same as halving it twice: 13, 6, 3.
    const int d = 1 << (level + 1);
    const PaletteLevel<C>& grid = pyramid.levels[static_cast<std::size_t>(level)];
    const int r = position[0] / d, c = position[1] / d;
    return grid.contains(r, c) ? &grid.at(r, c) : nullptr;
}

} // namespace

// Climbs the parent links from the starting cell and copies the boxes of the first cell with
// colours. The returned level is where they were found: starting at 2 with levels 2 and 3 empty
// and 4 filled, it is 4. If the whole chain is empty, the boxes are empty and the level is one
// past the top; a start outside the pyramid keeps the requested level.
template <class C> GatheredPalette<C> gatherPalette(const PalettePyramid<C>& pyramid, const IntPoint& position, int level)
{
    GatheredPalette<C> result;
    result.level = level;
    for (const Quadrant<C>* cell = cellAt(pyramid, position, level); cell != nullptr; cell = cell->parent) {
        if (cellColourCount(*cell) != 0) {
            result.boxes = cell->boxes;
            return result;
        }
        ++result.level;
    }
    return result;
}

// Picks the member colour nearest the mean, so the result is a colour the box really holds. The
// first of equally near colours wins, and an empty box gives zero in each channel.
template <class C> Rgb<C> boxRepresentative(const ColourBox<C>& box)
{
    const Vec3 m = boxMean(box);
    double best = DBL_MAX;
    Rgb<C> chosen{};
    for (const Rgb<C>& c : box.colours) {
        const double d0 = c[0] - m[0], d1 = c[1] - m[1], d2 = c[2] - m[2];
        const double d = d0 * d0 + d1 * d1 + d2 * d2;
        if (d < best) {
            best = d;
            chosen = c;
        }
    }
    return chosen;
}

// Minus the squared distance of x from the box mean, measured through the inverse of the scatter
// matrix, so a step along a direction of wide spread costs less. The scatter is not divided by the
// count, which keeps the penalty of a box's own colours between -1 and 0. For (0,0,0), (4,0,0),
// (0,4,0) and (0,0,4) the determinant is 1024 and each colour gets -0.75.
template <class C> double boxPenalty(const ColourBox<C>& box, const Vec3& x)
{
    const Vec3 m = boxMean(box);
    const double dr = x[0] - m[0], dg = x[1] - m[1], db = x[2] - m[2];
    const Scatter s = boxScatter(box);
    const Scatter k = cofactors(s);
    const double det = s[3] * k[3] + s[5] * k[5] + k[0] * s[0];
    Scatter inv{};
    // Colours lying in one plane, as two or three always do, have no invertible scatter. When the
    // determinant is this near 0 the inverse stays zero, and so does the penalty.
    if (!(std::fabs(det) < 0.00001)) {
        const double f = 1.0 / det;
        for (int i = 0; i < 6; ++i)
            inv[i] = k[i] * f;
    }
    return -(dr * dr * inv[0] + dg * dg * inv[1] + db * db * inv[2] +
             2.0 * (dr * db * inv[5] + dr * dg * inv[3] + dg * db * inv[4]));
}

// Searches in two steps: the best pair of boxes judged by their representatives, then the best
// pair of colours inside those two boxes. With 27 boxes of 27 colours on each side that is 729 +
// 729 scores in place of 729 x 729. The box choice is final, so a better pair split over other
// boxes is not found. The default result comes back when either list is empty.
template <class C>
PalettePair pairSearch(const std::vector<ColourBox<C>>& foreground, const std::vector<ColourBox<C>>& background,
                       const Vec3& c)
{
    float bestBoxes = -FLT_MAX;
    const ColourBox<C>* fgBox = nullptr;
    const ColourBox<C>* bgBox = nullptr;
    for (const ColourBox<C>& f : foreground) {
        for (const ColourBox<C>& b : background) {
            const float s = estimateAlpha(toVec(boxRepresentative(f)), toVec(boxRepresentative(b)), c);
            // The strict comparison keeps the earliest of equal scores, so the order of the boxes
            // decides ties; a NaN score never wins.
            if (s > bestBoxes) {
                bestBoxes = s;
                fgBox = &f;
                bgBox = &b;
            }
        }
    }
    PalettePair result;
    if (fgBox == nullptr)
        return result;
    for (const Rgb<C>& x : fgBox->colours) {
        for (const Rgb<C>& y : bgBox->colours) {
            const float s = estimateAlpha(toVec(x), toVec(y), c);
            // A lone colour is its own mean and has no scatter, so it carries no penalty.
            const double pf = fgBox->size() > 1 ? boxPenalty(*fgBox, toVec(x)) : 0.0;
            const double pb = bgBox->size() > 1 ? boxPenalty(*bgBox, toVec(y)) : 0.0;
            const float e = static_cast<float>(pb + s + pf);
            if (e > result.score) {
                result.score = e;
                result.foreground = toFloat(x);
                result.background = toFloat(y);
            }
        }
    }
    return result;
}

template <class C>
PalettePair findPalettePair(const IntPoint& position, const Rgb<float>& c, const PalettePyramid<C>& foreground,
                            const PalettePyramid<C>& background, int foregroundStart, int backgroundStart,
                            float threshold)
{
    struct Gathered {
        GatheredPalette<C> palette;
        int level;
        bool empty;
    };
    const Vec3 colour{c[0], c[1], c[2]};
    return climbPalettes(
        foregroundStart, backgroundStart, pyramidTopLevel(foreground), pyramidTopLevel(background), threshold,
        [&](int side, int level) {
            GatheredPalette<C> p = gatherPalette(side == 0 ? foreground : background, position, level);
            // Level and emptiness are read before p is moved from; afterwards its box list could
            // no longer tell whether anything was found.
            const int used = p.level;
            const bool empty = p.boxes.empty();
            return Gathered{std::move(p), used, empty};
        },
        [&](const Gathered& fg, const Gathered& bg) { return pairSearch(fg.palette.boxes, bg.palette.boxes, colour); });
}

// ---- the prepared form ------------------------------------------------------------------

namespace {

// Lays a pyramid out as four arrays in which cells, boxes and colours refer to each other by
// index. The offsets of the levels are collected first, because a cell needs the index of its
// parent in a level that has not been copied yet.
template <class C> typename PaletteSearch<C>::Side flatten(const PalettePyramid<C>& pyramid)
{
    using S = PaletteSearch<C>;
    typename S::Side side;
    int cellCount = 0;
    for (const PaletteLevel<C>& level : pyramid.levels) {
        side.levels.push_back({level.base, level.extent, cellCount});
        cellCount += static_cast<int>(level.cells.size());
    }
    side.cells.reserve(static_cast<std::size_t>(cellCount));
    for (std::size_t l = 0; l < pyramid.levels.size(); ++l) {
        for (const Quadrant<C>& cell : pyramid.levels[l].cells) {
            // Boxes are appended cell by cell, so the present end of the list is where this cell's
            // run starts. A cell without colours keeps a count of 0.
            typename S::Cell flat{static_cast<int>(side.boxes.size()), 0, cellColourCount(cell) != 0, -1};
            if (cell.parent != nullptr) {
                // Parents live in the next level's storage, row by row.
                const PaletteLevel<C>& up = pyramid.levels[l + 1];
                // With levels of 12, 4 and 1 cells the offsets are 0, 12 and 16, so a parent that
                // is the last of level 1 gets index 12 + 3 = 15. The top cell keeps -1, which ends
                // a climb.
                flat.parent = side.levels[l + 1].firstCell + static_cast<int>(cell.parent - up.cells.data());
            }
            if (flat.hasColours) {
                flat.boxCount = static_cast<int>(cell.boxes.size());
                for (const ColourBox<C>& box : cell.boxes) {
                    const Vec3 rep = toVec(boxRepresentative(box));
                    side.boxes.push_back({rep, static_cast<int>(side.colours.size()), static_cast<int>(box.size())});
                    // The penalty depends on the colour and its own box but not on the colour
                    // searched for, so it can be stored here once.
                    for (const Rgb<C>& x : box.colours)
                        side.colours.push_back({toVec(x), box.size() > 1 ? boxPenalty(box, toVec(x)) : 0.0});
                }
            }
            side.cells.push_back(flat);
        }
    }
    return side;
}

} // namespace

// Side 0 is the foreground and side 1 the background, an order find and searchCells rely on.
// Colours are copied as values and links as indices, so later searches do not read the pyramids.
template <class C> PaletteSearch<C>::PaletteSearch(const PalettePyramid<C>& foreground, const PalettePyramid<C>& background)
    : sides_{flatten(foreground), flatten(background)}
{
}

// The counterpart of gatherPalette that returns a pointer to the stored cell instead of a copy of
// its boxes. The pointer is into the side's own array and holds as long as that array is
// unchanged. On a miss the cell is null and empty stays true.
template <class C>
typename PaletteSearch<C>::Found PaletteSearch<C>::gather(const Side& side, const IntPoint& position, int level) const
{
    Found found{nullptr, level, true};
    if (level < 0 || level >= static_cast<int>(side.levels.size()) || level >= 30)
        return found;
    const Level& grid = side.levels[static_cast<std::size_t>(level)];
    const int d = 1 << (level + 1);
    const int r = position[0] / d - grid.base[0], c = position[1] / d - grid.base[1];
    if (position[0] / d < grid.base[0] || r >= grid.extent[0] || position[1] / d < grid.base[1] || c >= grid.extent[1])
        return found;
    int index = grid.firstCell + r * grid.extent[1] + c;
    while (index >= 0) {
        const Cell& cell = side.cells[static_cast<std::size_t>(index)];
        if (cell.hasColours) {
            found.cell = &cell;
            found.empty = false;
            return found;
        }
        index = cell.parent;
        ++found.level;
    }
    return found;
}

// The same two steps as pairSearch over the flat arrays, with representatives and penalties read
// instead of computed. Both cells must come from this object, the foreground one first, as their
// box indices count from the start of that side's list.
template <class C> PalettePair PaletteSearch<C>::searchCells(const Cell& fgCell, const Cell& bgCell, const Vec3& c) const
{
    const Side& fg = sides_[0];
    const Side& bg = sides_[1];
    const Box* fgBoxes = fg.boxes.data() + fgCell.firstBox;
    const Box* bgBoxes = bg.boxes.data() + bgCell.firstBox;
    float bestBoxes = -FLT_MAX;
    const Box* fgBox = nullptr;
    const Box* bgBox = nullptr;
    for (int i = 0; i < fgCell.boxCount; ++i) {
        for (int k = 0; k < bgCell.boxCount; ++k) {
            const float s = estimateAlpha(fgBoxes[i].representative, bgBoxes[k].representative, c);
            if (s > bestBoxes) {
                bestBoxes = s;
                fgBox = fgBoxes + i;
                bgBox = bgBoxes + k;
            }
        }
    }
    PalettePair result;
    if (fgBox == nullptr)
        return result;
    const Colour* xs = fg.colours.data() + fgBox->firstColour;
    const Colour* ys = bg.colours.data() + bgBox->firstColour;
    const Colour* bestX = nullptr;
    const Colour* bestY = nullptr;
    for (int i = 0; i < fgBox->colourCount; ++i) {
        for (int k = 0; k < bgBox->colourCount; ++k) {
            const float s = estimateAlpha(xs[i].rgb, ys[k].rgb, c);
            // Summed in the same order as in pairSearch, in double and then narrowed, so rounding
            // cannot make the two forms choose differently.
            const float e = static_cast<float>(ys[k].penalty + s + xs[i].penalty);
            if (e > result.score) {
                result.score = e;
                bestX = xs + i;
                bestY = ys + k;
            }
        }
    }
    // Still null when no pair beat the initial score; the colours then keep their defaults.
    if (bestX != nullptr) {
        for (int k = 0; k < 3; ++k) {
            result.foreground[static_cast<std::size_t>(k)] = static_cast<float>(bestX->rgb[static_cast<std::size_t>(k)]);
            result.background[static_cast<std::size_t>(k)] = static_cast<float>(bestY->rgb[static_cast<std::size_t>(k)]);
        }
    }
    return result;
}

template <class C>
PalettePair PaletteSearch<C>::find(const IntPoint& position, const Rgb<float>& c, int foregroundStart,
                                   int backgroundStart, float threshold) const
{
    const Vec3 colour{c[0], c[1], c[2]};
    // The second callable dereferences both cells, so it may be called only when neither gathered
    // side is empty.
    return climbPalettes(
        foregroundStart, backgroundStart, static_cast<int>(sides_[0].levels.size()) - 1,
        static_cast<int>(sides_[1].levels.size()) - 1, threshold,
        [&](int side, int level) { return gather(sides_[side], position, level); },
        [&](const Found& fg, const Found& bg) { return searchCells(*fg.cell, *bg.cell, colour); });
}

// The definitions are in this source file, so other sources can link only against these 8-bit and
// 16-bit instances; another channel type needs its own lines here.
template GatheredPalette<std::uint8_t> gatherPalette(const PalettePyramid<std::uint8_t>&, const IntPoint&, int);
template GatheredPalette<std::uint16_t> gatherPalette(const PalettePyramid<std::uint16_t>&, const IntPoint&, int);
template Rgb<std::uint8_t> boxRepresentative(const ColourBox<std::uint8_t>&);
template Rgb<std::uint16_t> boxRepresentative(const ColourBox<std::uint16_t>&);
template double boxPenalty(const ColourBox<std::uint8_t>&, const Vec3&);
template double boxPenalty(const ColourBox<std::uint16_t>&, const Vec3&);
template PalettePair pairSearch(const std::vector<ColourBox<std::uint8_t>>&, const std::vector<ColourBox<std::uint8_t>>&,
                                const Vec3&);
template PalettePair pairSearch(const std::vector<ColourBox<std::uint16_t>>&,
                                const std::vector<ColourBox<std::uint16_t>>&, const Vec3&);
template PalettePair findPalettePair(const IntPoint&, const Rgb<float>&, const PalettePyramid<std::uint8_t>&,
                                     const PalettePyramid<std::uint8_t>&, int, int, float);
template PalettePair findPalettePair(const IntPoint&, const Rgb<float>&, const PalettePyramid<std::uint16_t>&,
                                     const PalettePyramid<std::uint16_t>&, int, int, float);
template class PaletteSearch<std::uint8_t>;
template class PaletteSearch<std::uint16_t>;

} // namespace dravik::matting
