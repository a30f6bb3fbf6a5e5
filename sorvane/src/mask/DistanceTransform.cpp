#include "mask/DistanceTransform.h"

#include "geometry/Boxes.h"
#include "image/PixelStatus.h"
#include "pool/BandRuns.h"

#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace sorvane {

namespace {

// A pending expansion: bucket `distance` is grown by one step of length `step`.
struct Expansion {
    float distance;
    float step;
};
struct LaterFirst {
    bool operator()(const Expansion& x, const Expansion& y) const
    {
        return x.distance + x.step > y.distance + y.step;
    }
};

// The distances one pass writes: one component of the pairs, or a plane of its own.
// Raw element access: the pass walks the plane as a graph, not row by row.
class PassPlane {
public:
    PassPlane(blitz::Array<DistancePair, 2>& d, int component)
        : pairs_(d.data()), component_(component), stride_{d.stride(0), d.stride(1)}
    {
    }
    explicit PassPlane(blitz::Array<float, 2>& plane) : plain_(plane.data()), stride_{plane.stride(0), plane.stride(1)} {}

    // (r, c) relative to the box's lower corner.
    float& at(int r, int c) const
    {
        const std::ptrdiff_t i = r * stride_[0] + c * stride_[1];
        return plain_ != nullptr ? plain_[i] : pairs_[i][component_];
    }

private:
    DistancePair* pairs_ = nullptr;
    float* plain_ = nullptr;
    int component_ = 0;
    std::ptrdiff_t stride_[2];
};

// One pass for one class. Cells are labelled once, in ascending order of the bucket they
// land in, so the first label is the shortest chamfer path; the exact float keys keep
// equal path lengths in one bucket whatever order they were reached in.
class ChamferPass {
public:
    ChamferPass(const blitz::Array<std::uint8_t, 2>& status, const PassPlane& plane, std::uint8_t classBit)
        : box_(arrayDomain(status)), classBit_(classBit), plane_(plane)
    {
        if (isBoxEmpty(box_))
            return;
        status_ = status.data();
        statusStride_[0] = status.stride(0);
        statusStride_[1] = status.stride(1);
    }

    void run()
    {
        if (isBoxEmpty(box_))
            return;
        bucket(kAxialStep);
        bucket(kDiagonalStep);
        seed();
        while (!pending_.empty()) {
            const Expansion e = pending_.top();
            pending_.pop();
            expand(e);
        }
    }

private:
    using Cells = std::vector<IntPoint>;

    float& distanceAt(int r, int c) const { return plane_.at(r - box_.lower[0], c - box_.lower[1]); }
    bool hasClass(int r, int c) const
    {
        return (status_[(r - box_.lower[0]) * statusStride_[0] + (c - box_.lower[1]) * statusStride_[1]] & classBit_) != 0;
    }
    bool inside(int r, int c) const
    {
        return r >= box_.lower[0] && r <= box_.upper[0] && c >= box_.lower[1] && c <= box_.upper[1];
    }

    // The bucket of distance key, made with its two pending expansions when new.
    Cells& bucket(float key)
    {
        auto [it, isNew] = buckets_.try_emplace(key);
        if (isNew) {
            if (!spare_.empty()) {
                it->second = std::move(spare_.back());
                spare_.pop_back();
            }
            pending_.push({key, kAxialStep});
            pending_.push({key, kDiagonalStep});
        }
        return it->second;
    }

    void seed()
    {
        Cells& axial = buckets_.find(kAxialStep)->second;
        Cells& diagonal = buckets_.find(kDiagonalStep)->second;
        for (int r = box_.lower[0]; r <= box_.upper[0]; ++r)
            for (int c = box_.lower[1]; c <= box_.upper[1]; ++c) {
                float& dc = distanceAt(r, c);
                if (dc != kUnreachedDistance)
                    continue;
                if (touches(r, c, kAxialOffsets)) {
                    dc = kAxialStep;
                    axial.push_back(IntPoint(r, c));
                } else if (touches(r, c, kDiagonalOffsets)) {
                    dc = kDiagonalStep;
                    diagonal.push_back(IntPoint(r, c));
                }
            }
    }

    static constexpr int kAxialOffsets[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    static constexpr int kDiagonalOffsets[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

    bool touches(int r, int c, const int (&offsets)[4][2]) const
    {
        for (const auto& o : offsets) {
            const int nr = r + o[0];
            const int nc = c + o[1];
            if (inside(nr, nc) && hasClass(nr, nc))
                return true;
        }
        return false;
    }

    void expand(const Expansion& e)
    {
        const auto from = buckets_.find(e.distance);
        if (from != buckets_.end() && !from->second.empty()) {
            const float nd = e.distance + e.step;
            // Map nodes never move, so the source's cells stay valid while the target grows.
            Cells& to = bucket(nd);
            const auto& offsets = e.step == kAxialStep ? kAxialOffsets : kDiagonalOffsets;
            for (const IntPoint& p : from->second)
                for (const auto& o : offsets) {
                    const int nr = p[0] + o[0];
                    const int nc = p[1] + o[1];
                    if (!inside(nr, nc))
                        continue;
                    float& dq = distanceAt(nr, nc);
                    if (dq == kUnreachedDistance) {
                        dq = nd;
                        to.push_back(IntPoint(nr, nc));
                    }
                }
        }
        if (e.step == kDiagonalStep && from != buckets_.end()) {
            // Both expansions of this distance are done; keep the storage for a later bucket.
            from->second.clear();
            spare_.push_back(std::move(from->second));
            buckets_.erase(from);
        }
    }

    const IntBox box_;
    const std::uint8_t classBit_;
    const PassPlane plane_;
    const std::uint8_t* status_ = nullptr;
    std::ptrdiff_t statusStride_[2] = {0, 0};
    std::map<float, Cells> buckets_;
    std::priority_queue<Expansion, std::vector<Expansion>, LaterFirst> pending_;
    std::vector<Cells> spare_;
};

} // namespace

namespace {
constexpr int kRowBandRows = 128;   // rows a worker fills or merges at a time
} // namespace

blitz::Array<DistancePair, 2> distanceTransform(const blitz::Array<std::uint8_t, 2>& status, ProgressRange)
{
    // The passes read the status and write their own distances: the Delete pass into the
    // pairs, the Keep pass into a plane of its own (the two components of a pair share a
    // cache line, which two threads writing them would pass to and fro), side by side when
    // there are two workers. The Keep plane is copied into the pairs afterwards.
    blitz::Array<DistancePair, 2> d(status.lbound(), status.extent());
    blitz::Array<float, 2> keep(status.lbound(), status.extent());
    const int width = status.extent(1);
    const IntBox rows(0, 0, status.extent(0) - 1, width - 1);   // relative to the lower corner
    runRowBands(rows, kRowBandRows, [&](int first, int last, int) {
        for (int r = first; r <= last; ++r) {
            const std::uint8_t* s = status.data() + r * status.stride(0);
            DistancePair* out = d.data() + r * d.stride(0);
            float* keepOut = keep.data() + r * keep.stride(0);
            for (int c = 0; c < width; ++c, s += status.stride(1)) {
                const bool isClass = (*s & (SvPixelStatus::Keep | SvPixelStatus::Delete)) != 0;
                out[c][1] = keepOut[c] = isClass ? 0.0f : kUnreachedDistance;
            }
        }
    });
    ChamferPass keepPass(status, PassPlane(keep), SvPixelStatus::Keep);
    ChamferPass deletePass(status, PassPlane(d, 1), SvPixelStatus::Delete);
    runPoolItems(2, [&](int pass) { (pass == 0 ? keepPass : deletePass).run(); });
    runRowBands(rows, kRowBandRows, [&](int first, int last, int) {
        for (int r = first; r <= last; ++r) {
            const float* from = keep.data() + r * keep.stride(0);
            DistancePair* to = d.data() + r * d.stride(0);
            for (int c = 0; c < width; ++c)
                to[c][0] = from[c];
        }
    });
    return d;
}

} // namespace sorvane
