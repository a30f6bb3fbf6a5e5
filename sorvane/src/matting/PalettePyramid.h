#pragma once
// A quadtree of colour palettes over one class of pixels of a source region: level 0 has a
// cell per 2x2 pixels, each level above a cell per 2x2 cells of the level below, up to one
// cell over the whole region. Cells above level 0 are clustered into at most 27 boxes of at
// most 27 representative colours each.

#include "geometry/Boxes.h"
#include "matting/ColourBox.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>
#include <blitz/tinyvec2.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace dravik::matting {

using sorvane::IntPoint;

/// A cell. One that never received a colour holds no box at all, which every reader takes
/// as the single empty box of a new cell: most cells of a large region stay empty, and a
/// box apiece would cost an allocation and some 150 bytes per cell.
template <class C> struct Quadrant {
    std::vector<ColourBox<C>> boxes;
    Quadrant* parent = nullptr;   ///< the containing cell one level up; not owned

    /// The box colours are gathered into, made when the first colour arrives.
    ColourBox<C>& firstBox()
    {
        if (boxes.empty())
            boxes.emplace_back();
        return boxes[0];
    }
};

/// One grid of cells with its own base index; cells are stored row by row.
template <class C> struct PaletteLevel {
    IntPoint base{0, 0};
    IntPoint extent{0, 0};
    std::vector<Quadrant<C>> cells;

    bool contains(int row, int column) const
    {
        return row >= base[0] && row - base[0] < extent[0] && column >= base[1] && column - base[1] < extent[1];
    }
    std::size_t indexOf(int row, int column) const
    {
        return static_cast<std::size_t>(row - base[0]) * static_cast<std::size_t>(extent[1]) +
               static_cast<std::size_t>(column - base[1]);
    }
    Quadrant<C>& at(int row, int column) { return cells[indexOf(row, column)]; }
    const Quadrant<C>& at(int row, int column) const { return cells[indexOf(row, column)]; }
};

/// Levels, level 0 first; the last has one cell. A deque never relocates its elements when
/// it grows, so the parent links into a level stay valid while levels are appended.
template <class C> struct PalettePyramid {
    std::deque<PaletteLevel<C>> levels;
};

/// Selects the pixels of one pyramid: source pixel (i, j) passes when the status byte at
/// (trunc(i * rowFactor), trunc(j * columnFactor)) has the stage mark 0x80 and classBit.
/// A position outside the status array does not pass.
struct PaletteClassTest {
    blitz::Array<std::uint8_t, 2> status;
    float rowFactor = 1.0f;
    float columnFactor = 1.0f;
    int classBit = 0;
};

/// The parent grid of an axis with base b and extent e (child k goes to k div 2).
inline void parentGrid(int b, int e, int& parentBase, int& parentExtent)
{
    parentBase = b / 2;
    parentExtent = e / 2 + 1 - ((e + 1) % 2) * ((b + 1) % 2);
}

template <class C> std::size_t cellColourCount(const Quadrant<C>& cell)
{
    std::size_t n = 0;
    for (const ColourBox<C>& b : cell.boxes)
        n += b.size();
    return n;
}

/// Builds the levels into an empty pyramid from the colours of the source pixels that
/// pass classTest. threshold is the least distance between the means of the two halves of
/// an accepted split. Reports fractions 0.5, 0.75, 0.875, ... with empty messages (a
/// report may throw SvExCancel). Throws InvalidArrayError "Palette source is empty" for an empty source and
/// "Palette pyramid is not empty" for a pyramid that already has levels and "Palette source
/// has a negative base" for a source indexed below (0, 0).
template <class C>
void buildPalettePyramid(const PaletteClassTest& classTest, PalettePyramid<C>& pyramid,
                         const blitz::Array<blitz::TinyVector<C, 4>, 2>& source, double threshold,
                         sorvane::ProgressRange progress);

extern template void buildPalettePyramid(const PaletteClassTest&, PalettePyramid<std::uint8_t>&,
                                         const blitz::Array<blitz::TinyVector<std::uint8_t, 4>, 2>&, double,
                                         sorvane::ProgressRange);
extern template void buildPalettePyramid(const PaletteClassTest&, PalettePyramid<std::uint16_t>&,
                                         const blitz::Array<blitz::TinyVector<std::uint16_t, 4>, 2>&, double,
                                         sorvane::ProgressRange);

} // namespace dravik::matting
