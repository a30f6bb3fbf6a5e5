#include "selection/Select.h"

#include "classification/ClassificationState.h"
#include "classification/StatePartition.h"
#include "image/ArrayBoxes.h"
#include "status/StatusResultBuffer.h"
#include "status/EditMasks.h"
#include "status/RecordStatusUndo.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sorvane {
namespace {

// A plane addressed in image coordinates from a base point; offsets may step one pixel
// outside the base box where the plane has a frame there.
template <class T>
struct Plane {
    T* origin = nullptr;
    std::ptrdiff_t rs = 0, cs = 0;
    int r0 = 0, c0 = 0;
    T& at(int r, int c) const { return origin[(r - r0) * rs + (c - c0) * cs]; }
};

template <class T>
Plane<T> planeAt(blitz::Array<T, 2>& a, const IntPoint& base)
{
    return Plane<T>{&a(base), a.stride(0), a.stride(1), base[0], base[1]};
}

struct Point {
    int r, c;
};

// (row, column) neighbour offsets in the order every flood of a select takes them.
constexpr int kNeighbourRows[4] = {1, -1, 0, 0};
constexpr int kNeighbourCols[4] = {0, 0, 1, -1};

// One bit per label 0 .. count - 1; labels outside (-1 for an unlabelled pixel) are
// never marked.
class LabelSet {
public:
    explicit LabelSet(std::int32_t count) : bits_(static_cast<std::size_t>(std::max(count, 0)), 0) {}
    bool marked(std::int32_t l) const { return l >= 0 && static_cast<std::size_t>(l) < bits_.size() && bits_[l] != 0; }
    void mark(std::int32_t l)
    {
        if (l >= 0 && static_cast<std::size_t>(l) < bits_.size())
            bits_[static_cast<std::size_t>(l)] = 1;
    }

private:
    std::vector<std::uint8_t> bits_;
};

class SelectPass {
public:
    SelectPass(ClassificationState& state, blitz::Array<std::uint8_t, 2>& status, const SelectPaint& paint,
               const blitz::Array<std::uint8_t, 2>& stroke, const IntBox& strokeBox)
        : domain_(state.analysisDomain()), paint_(paint), edit_(state.statusEdit), stroke_(stroke)
    {
        const IntBox s = arrayDomain(status);
        if (!boxEquals(intersectBoxes(domain_, s), domain_))
            throw std::invalid_argument("select: the status array does not cover the analysis domain");
        result_ = planeAt(state.statusResult.framed(), domain_.lower);
        status_ = planeAt(status, domain_.lower);
        working_ = intersectBoxes(domain_, strokeBox);
        hasStroke_ = stroke.numElements() > 0;
        enabled_ = paint.writeMask != 0;
    }

    const IntBox& domain() const { return domain_; }
    const IntBox& working() const { return working_; }

    bool inStroke(int r, int c) const { return !hasStroke_ || stroke_(r, c) != 0; }
    // With nothing to write every pixel's new byte would equal its old one; painting
    // nothing keeps a flood over bytes of 0 from revisiting its pixels without end.
    bool passes(int r, int c) const
    {
        return enabled_ && statusFlagsCompatible(paint_.allowMask, paint_.overwriteSet, status_.at(r, c));
    }
    std::uint8_t& result(int r, int c) const { return result_.at(r, c); }
    void paint(int r, int c)
    {
        result_.at(r, c) = newStatusByte(paint_.statusClass, paint_.writeMask, status_.at(r, c));
        includePointInBox(edit_.changedBox, IntPoint(r, c));
    }

    // Floods tell the pixels they painted by a plane of their own, not by the painted byte:
    // that is 0 where a flag edit clears the only bit a pixel has. Framed by 1 like the
    // result buffer, so a flood stops at the domain's edge before a label is read.
    void startFlood()
    {
        visited_.emplace(domain_);
        visitedAt_ = planeAt(visited_->framed(), domain_.lower);
    }
    bool visited(int r, int c) const { return visitedAt_.at(r, c) != 0; }
    void paintVisited(int r, int c)
    {
        paint(r, c);
        visitedAt_.at(r, c) = 1;
    }

    void clearResult(const IntBox& box) const
    {
        for (int r = box.lower[0]; r <= box.upper[0]; ++r) {
            std::uint8_t* p = &result(r, box.lower[1]);
            for (int c = box.lower[1]; c <= box.upper[1]; ++c, p += result_.cs)
                *p = 0;
        }
    }

private:
    IntBox domain_;
    IntBox working_;
    SelectPaint paint_;
    StatusEdit& edit_;
    const blitz::Array<std::uint8_t, 2>& stroke_;
    Plane<std::uint8_t> result_;
    Plane<std::uint8_t> status_;
    std::optional<StatusResultBuffer> visited_;
    Plane<std::uint8_t> visitedAt_;
    bool hasStroke_ = false;
    bool enabled_ = true;
};

// The labels of the analysis domain from an owner's plane that must cover it.
blitz::Array<std::int32_t, 2> labelsOver(const blitz::Array<std::int32_t, 2>& labels, const IntBox& domain)
{
    if (!boxEquals(intersectBoxes(arrayDomain(labels), domain), domain))
        throw std::invalid_argument("select: no labels over the analysis domain");
    return viewOverBox(labels, domain);
}

void paintExact(SelectPass& pass)
{
    const IntBox& box = pass.working();
    if (isBoxEmpty(box))
        return;
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
            if (pass.inStroke(r, c) && pass.passes(r, c))
                pass.paint(r, c);
            else
                pass.result(r, c) = 0;
        }
}

void markStrokeLabels(SelectPass& pass, LabelSet& set, const Plane<std::int32_t>& labels)
{
    const IntBox& box = pass.working();
    if (isBoxEmpty(box))
        return;
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c)
            if (pass.inStroke(r, c) && pass.passes(r, c))
                set.mark(labels.at(r, c));
}

void paintMarkedLabels(SelectPass& pass, const LabelSet& set, const Plane<std::int32_t>& labels)
{
    const IntBox& d = pass.domain();
    for (int r = d.lower[0]; r <= d.upper[0]; ++r)
        for (int c = d.lower[1]; c <= d.upper[1]; ++c) {
            if (set.marked(labels.at(r, c)) && pass.passes(r, c))
                pass.paint(r, c);
            else
                pass.result(r, c) = 0;
        }
}

// Each passing stroke pixel not yet painted floods the 4-connected passing pixels of its
// own label; with a set, the seed labels are marked in it. The framed visited plane stops
// every flood at the domain's edge before a label is read.
void floodStrokeRegions(SelectPass& pass, const Plane<std::int32_t>& labels, LabelSet* set)
{
    pass.clearResult(pass.domain());
    const IntBox& box = pass.working();
    if (isBoxEmpty(box))
        return;
    pass.startFlood();
    std::vector<Point> stack;
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
            if (pass.visited(r, c) || !pass.inStroke(r, c) || !pass.passes(r, c))
                continue;
            const std::int32_t label = labels.at(r, c);
            if (set != nullptr)
                set->mark(label);
            stack.push_back(Point{r, c});
            while (!stack.empty()) {
                const Point p = stack.back();
                stack.pop_back();
                pass.paintVisited(p.r, p.c);
                for (int k = 0; k < 4; ++k) {
                    const int nr = p.r + kNeighbourRows[k];
                    const int nc = p.c + kNeighbourCols[k];
                    if (!pass.visited(nr, nc) && labels.at(nr, nc) == label && pass.passes(nr, nc))
                        stack.push_back(Point{nr, nc});
                }
            }
        }
}

void floodSameLabel(SelectPass& pass, const Plane<std::int32_t>& labels) { floodStrokeRegions(pass, labels, nullptr); }

// Lets the painted area continue into every marked group it touches (after
// floodStrokeRegions, whose visited plane tells the painted pixels).
void expandMarkedLabels(SelectPass& pass, StatusEdit& edit, const LabelSet& set, const Plane<std::int32_t>& labels)
{
    const IntBox box = edit.changedBox;
    if (isBoxEmpty(box))
        return;
    auto open = [&](int r, int c) {
        return !pass.visited(r, c) && set.marked(labels.at(r, c)) && pass.passes(r, c);
    };
    std::vector<Point> candidates;
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
            if (!pass.visited(r, c))
                continue;
            for (int k = 0; k < 4; ++k) {
                const int nr = r + kNeighbourRows[k];
                const int nc = c + kNeighbourCols[k];
                if (open(nr, nc))
                    candidates.push_back(Point{nr, nc});
            }
        }
    std::vector<Point> stack;
    while (!candidates.empty()) {
        const Point seed = candidates.back();
        candidates.pop_back();
        if (pass.visited(seed.r, seed.c))
            continue;
        pass.paintVisited(seed.r, seed.c);
        stack.push_back(seed);
        while (!stack.empty()) {
            const Point p = stack.back();
            stack.pop_back();
            for (int k = 0; k < 4; ++k) {
                const int nr = p.r + kNeighbourRows[k];
                const int nc = p.c + kNeighbourCols[k];
                if (open(nr, nc)) {
                    pass.paintVisited(nr, nc);
                    stack.push_back(Point{nr, nc});
                }
            }
        }
    }
}

bool isFlag(std::uint8_t v) { return v == SvPixelStatus::ForcedEdge || v == SvPixelStatus::Protected; }

// The level a partition built for this request commits: -1, or the table level 0 .. 6.
int committedLevel(int strength)
{
    const std::int64_t requested = std::int64_t{strength} - 1;
    return requested < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(requested, kGroupingLevels - 1));
}

} // namespace

void applySelect(int mode, const blitz::Array<std::uint8_t, 2>& stroke, ClassificationState& state,
                 const IntBox& strokeBox, blitz::Array<std::uint8_t, 2>& status, const SelectPaint& paint,
                 int strength, ProgressRange range)
{
    ClassificationState& owner = state.analysisOwner();
    if (selectModeReadsAnalysis(mode)) {
        // Levels past the pyramid build the same partition as its last level, so they
        // compare as that level and a repeated stroke does not rebuild.
        const int level = committedLevel(strength);
        if (owner.groupingLevel != level) {
            setStatePartitionLevel(owner, level, range.split(0.5f));
            state.groupingLevel = owner.groupingLevel;
        }
    }

    StatusEdit& edit = state.statusEdit;
    edit.resetChangedBox();
    edit.statusClass = paint.statusClass;
    edit.writeMask = paint.writeMask;
    edit.overwriteSet = paint.overwriteSet;
    edit.allowMask = paint.allowMask;
    edit.mode = mode;
    ProgressRange own = range.split(1.0f);

    SelectPass pass(state, status, paint, stroke, strokeBox);
    const bool bySegments = state.groupingLevel == -1 && state.params.imageTol > 1.0f;
    switch (mode) {
    case SelectMode::Exact:
        paintExact(pass);
        own.progress(0.5f);
        break;
    case SelectMode::Global: {
        blitz::Array<std::int32_t, 2> groups = labelsOver(owner.partition.groupLabels, pass.domain());
        const Plane<std::int32_t> labels = planeAt(groups, pass.domain().lower);
        LabelSet set(owner.partition.groupCount);
        markStrokeLabels(pass, set, labels);
        own.progress(0.25f);
        paintMarkedLabels(pass, set, labels);
        own.progress(0.75f);
        break;
    }
    case SelectMode::Local:
        if (!bySegments) {
            blitz::Array<std::int32_t, 2> groups = labelsOver(owner.partition.groupLabels, pass.domain());
            const Plane<std::int32_t> labels = planeAt(groups, pass.domain().lower);
            LabelSet set(owner.partition.groupCount);
            floodStrokeRegions(pass, labels, &set);
            own.progress(0.25f);
            expandMarkedLabels(pass, edit, set, labels);
            own.progress(0.75f);
            break;
        }
        [[fallthrough]];
    case 3: {
        blitz::Array<std::int32_t, 2> chosen =
            labelsOver(bySegments ? owner.segmentLabels : owner.partition.groupLabels, pass.domain());
        floodSameLabel(pass, planeAt(chosen, pass.domain().lower));
        own.progress(0.5f);
        break;
    }
    default:
        break;
    }

    if (paint.statusClass != paint.overwriteSet) {
        const bool flagEdit = isFlag(paint.statusClass) || isFlag(paint.overwriteSet);
        // Undo never takes a flag edit back, but a cancelled select still must.
        recordStatusUndo(state, status, &state.undoStack, flagEdit ? StepUse::RollbackOnly : StepUse::Undoable);
    }
    own.progress(1.0f);
}

} // namespace sorvane
