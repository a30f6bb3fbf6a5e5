/*
 * Gathers the selected source pixels into a grid of cells and merges that grid upwards until one
 * cell is left. buildLevelZero tests each pixel against the status and files its colour;
 * mergeLevel then pools the colours of a level into the next and links each child to its parent,
 * and splitLevel clusters the pooled colours. Each level is clustered before it is merged again,
 * so higher levels are built from representatives instead of the full set of pixels.
 */
#include "matting/PalettePyramid.h"

#include "core/EngineErrors.h"

namespace dravik::matting {

namespace {

template <class C> PaletteLevel<C> gridAbove(const IntPoint& base, const IntPoint& extent)
{
    PaletteLevel<C> level;
    for (int axis = 0; axis < 2; ++axis)
        parentGrid(base[axis], extent[axis], level.base[axis], level.extent[axis]);
    // The cells are sized once and never added to, so pointers to them hold; moving the level
    // hands over the same buffer.
    level.cells.resize(static_cast<std::size_t>(level.extent[0]) * static_cast<std::size_t>(level.extent[1]));
    return level;
}

// Appending leaves a box's moments stale, so they are rebuilt once after gathering. Empty boxes
// are skipped because their mean would be 0 / 0.
template <class C> void updateFilledFirstBoxes(PaletteLevel<C>& level)
{
    for (Quadrant<C>& cell : level.cells)
        if (!cell.boxes.empty() && cell.boxes[0].size() > 0)
            updateBoxStatistics(cell.boxes[0]);
}

template <class C>
PaletteLevel<C> buildLevelZero(const PaletteClassTest& test, const blitz::Array<blitz::TinyVector<C, 4>, 2>& source)
{
    const IntPoint base(source.lbound(0), source.lbound(1));
    PaletteLevel<C> level = gridAbove<C>(base, IntPoint(source.extent(0), source.extent(1)));
    const blitz::Array<std::uint8_t, 2>& status = test.status;
    const int rows = status.extent(0), columns = status.extent(1);
    const int statusRow0 = status.lbound(0), statusColumn0 = status.lbound(1);
    for (int i = source.lbound(0); i <= source.ubound(0); ++i) {
        // With a row factor of 0.5, source rows 6 and 7 both read status row 3.
        const int sr = static_cast<int>(static_cast<float>(i) * test.rowFactor);
        if (sr < statusRow0 || sr - statusRow0 >= rows)
            continue;
        const blitz::TinyVector<C, 4>* px = &source(i, source.lbound(1));
        for (int j = source.lbound(1); j <= source.ubound(1); ++j, px += source.stride(1)) {
            const int sc = static_cast<int>(static_cast<float>(j) * test.columnFactor);
            if (sc < statusColumn0 || sc - statusColumn0 >= columns)
                continue;
            const std::uint8_t s = status(sr, sc);
            if ((s & 0x80) == 0 || (s & test.classBit) == 0)
                continue;
            level.at(i / 2, j / 2).firstBox().append(Rgb<C>{(*px)[0], (*px)[1], (*px)[2]}, 0.0f);
        }
    }
    updateFilledFirstBoxes(level);
    return level;
}

template <class C> PaletteLevel<C> mergeLevel(PaletteLevel<C>& child)
{
    PaletteLevel<C> parent = gridAbove<C>(child.base, child.extent);
    for (int r = 0; r < child.extent[0]; ++r) {
        for (int c = 0; c < child.extent[1]; ++c) {
            Quadrant<C>& cell = child.cells[static_cast<std::size_t>(r) * child.extent[1] + c];
            Quadrant<C>& up = parent.at((child.base[0] + r) / 2, (child.base[1] + c) / 2);
            for (const ColourBox<C>& box : cell.boxes) {
                if (box.size() == 0)
                    continue;
                ColourBox<C>& target = up.firstBox();
                // Children above level 0 are already reduced, so four of them bring at most 4 x 27
                // x 27 = 2916 colours.
                for (const Rgb<C>& colour : box.colours)
                    target.append(colour, 0.0f);
            }
            // Empty cells are linked too, so a search that starts in one can climb to an ancestor
            // with colours.
            cell.parent = &up;
        }
    }
    updateFilledFirstBoxes(parent);
    return parent;
}

template <class C> void splitLevel(PaletteLevel<C>& level, double threshold)
{
    for (Quadrant<C>& cell : level.cells) {
        if (cellColourCount(cell) == 0)
            continue;
        splitCell(cell.boxes, 27, threshold);
        // Half the split distance lets a cluster keep finer differences among its representatives.
        for (ColourBox<C>& box : cell.boxes)
            reduceColourBox(box, 27, threshold / 2.0);
    }
}

} // namespace

template <class C>
void buildPalettePyramid(const PaletteClassTest& classTest, PalettePyramid<C>& pyramid,
                         const blitz::Array<blitz::TinyVector<C, 4>, 2>& source, double threshold,
                         sorvane::ProgressRange progress)
{
    if (source.extent(0) <= 0 || source.extent(1) <= 0)
        throw sorvane::InvalidArrayError("Palette source is empty");
    // Cells are found by truncating division, which folds negative indices onto zero.
    if (source.lbound(0) < 0 || source.lbound(1) < 0)
        throw sorvane::InvalidArrayError("Palette source has a negative base");
    if (!pyramid.levels.empty())
        throw sorvane::InvalidArrayError("Palette pyramid is not empty");
    // Level 0 is not clustered: a cell keeps its raw colours, at most four, in one box.
    pyramid.levels.push_back(buildLevelZero(classTest, source));
    float f = 0.5f;
    float step = 0.25f;
    progress.progress(f);
    for (;;) {
        PaletteLevel<C>& last = pyramid.levels.back();
        // Widened before multiplying, so the cell count of a large grid cannot overflow int.
        if (static_cast<long long>(last.extent[0]) * last.extent[1] == 1)
            break;
        PaletteLevel<C> next = mergeLevel(last);
        splitLevel(next, threshold);
        pyramid.levels.push_back(std::move(next));
        f += step;
        step *= 0.5f;
        // A cancel thrown here leaves the finished levels in the pyramid, and another build
        // refuses it until it is emptied.
        progress.progress(f);
    }
}

template void buildPalettePyramid(const PaletteClassTest&, PalettePyramid<std::uint8_t>&,
                                  const blitz::Array<blitz::TinyVector<std::uint8_t, 4>, 2>&, double,
                                  sorvane::ProgressRange);
template void buildPalettePyramid(const PaletteClassTest&, PalettePyramid<std::uint16_t>&,
                                  const blitz::Array<blitz::TinyVector<std::uint16_t, 4>, 2>&, double,
                                  sorvane::ProgressRange);

} // namespace dravik::matting
