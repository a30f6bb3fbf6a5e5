#include "session/SvInSession.h"

#include "core/Diagnostics.h"
#include "core/EngineErrors.h"
#include "core/LiveHandles.h"
#include "image/ArrayBoxes.h"
#include "image/PixelType.h"
#include "outline/BoundaryTracer.h"
#include "outline/OutlineExport.h"
#include "outline/PolylineSimplify.h"
#include "session/SvLibrary.h"
#include "variables/EdgeDetectionBridge.h"

#include <algorithm>
#include <climits>
#include <new>
#include <sstream>

namespace sorvane {
namespace {

std::unique_ptr<SvInProgress> constructionProgress(Operation op)
{
    const ProgressSettings s = progressSettingsFor(op);
    return std::make_unique<SvInProgress>(s.callback, s.cancellable, s.title);
}

// The Patch's box and a copy of its mask bytes: the client may free its buffer once
// SvBeginSubSession returns, and the sub-session reads the mask for its whole life.
StatusDomain ownedPatchDomain(const SvStatusRecord& patch)
{
    StatusDomain d = recordDomain(patch);
    if (d.hasMask())
        d.view.reference(d.view.copy());   // same index space, own block
    return d;
}

blitz::Array<Rgba8::Pixel, 2> clientPixels(const SvImageDescriptor& image)
{
    return unownedView(static_cast<Rgba8::Pixel*>(image.data), image.width, image.height, image.rowBytes / 4);
}

// dst becomes the view of src over box, indexed in full-image coordinates, when src covers
// the box, and empty otherwise. The view holds a reference to src's block, so a parent that
// reallocates src leaves dst on the old (still live) block until the next share.
template <class T>
void shareOver(blitz::Array<T, 2>& dst, const blitz::Array<T, 2>& src, const IntBox& box)
{
    if (!isBoxEmpty(box) && boxEquals(intersectBoxes(box, arrayDomain(src)), box))
        dst.reference(viewOverBox(src, box));
    else
        dst.free();
}

} // namespace
} // namespace sorvane

SvInSession::SvInSession(SvLibrary* library, const SvImageDescriptor& image)
    : SvSession{},
      library_(library),
      parent_(nullptr),
      pixels_(sorvane::clientPixels(image)),
      progress_(sorvane::constructionProgress(sorvane::Operation::BeginSession)),
      rootRange_(progress_.get()),
      state_(std::make_unique<sorvane::ClassificationState>(nullptr, 1, pixels_)),
      variables_(std::make_unique<sorvane::Variables>())
{
    finishVariables(image.width, image.height);
    width = image.width;
    height = image.height;
    resetDirtyRect();
    progress_->reset();
    registerLast();
}

SvInSession::SvInSession(SvInSession& parent, const SvStatusRecord& patch, bool separate)
    : SvSession{},
      library_(parent.library()),
      parent_(&parent),
      pixels_(sorvane::viewOverBox(parent.pixels_, sorvane::recordDomain(patch).box)),
      progress_(sorvane::constructionProgress(sorvane::Operation::BeginSubSession)),
      rootRange_(progress_.get()),
      state_(std::make_unique<sorvane::ClassificationState>(&parent.state(), separate ? 1 : 0, pixels_)),
      variables_(std::make_unique<sorvane::Variables>()),
      patch_(sorvane::ownedPatchDomain(patch)),
      patchRowBytes_(patch.rowBytes)
{
    if (separate)
        finishVariables(patch.width, patch.height);
    else
        mirrorParentVariables();
    parent_->subSessions_.push_back(this);
    try {
        refreshSharedAnalysis();
        if (patch_->hasMask())
            publishPatchOutline();
        rootRange_.progress(1.0f);   // the application may stop the construction here
        progress_->reset();
        x = patch.x;
        y = patch.y;
        width = patch.width;
        height = patch.height;
        registerLast();
    } catch (...) {
        auto& list = parent_->subSessions_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        replaceOutlines(nullptr, 0);
        throw;
    }
}

SvInSession::~SvInSession()
{
    using namespace sorvane;
    // A sub-session reads its parent's pixels and state: it must not outlive them.
    while (!subSessions_.empty())
        delete subSessions_.back();
    if (parent_ != nullptr) {
        auto& list = parent_->subSessions_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    localImages_.clear();
    replaceOutlines(nullptr, 0);
    LiveHandles::remove(static_cast<SvSession*>(this));
    library_->sessions.erase(this);
    progress_->setActive(false);
}

void SvInSession::registerLast()
{
    using namespace sorvane;
    library_->sessions.insert(this);
    try {
        LiveHandles::add(static_cast<SvSession*>(this), HandleKind::Session);
    } catch (...) {
        library_->sessions.erase(this);
        throw;
    }
}

void SvInSession::finishVariables(int w, int h)
{
    publishVariables(*variables_, *this);
    resetVariablesForImage(*variables_, *this, w, h);
    // Analyse Image must see no change until the client sets a parameter.
    variables_->commitAll();
    variables_->refreshDisplay();
    loadClassificationParameters(*state_, *variables_);
}

// A sub-session that shares its parent's analysis shows the parameters that analysis
// reads: the parent's values, committed, and the parent's `edgeTolerance`, `edgeWidth` and
// `contrastAndTexture` as published.
void SvInSession::mirrorParentVariables()
{
    variables_->copyStoredFrom(parent_->variables());
    variables_->commitAll();
    publishVariables(*variables_, *this);
    readBackEdgeDetectionParameters(*variables_, *this);
    edgeTolerance = parent_->edgeTolerance;
    edgeWidth = parent_->edgeWidth;
    contrastAndTexture = parent_->contrastAndTexture;
}

void SvInSession::resetDirtyRect()
{
    using namespace sorvane;
    const DirtyRect r = state_->pendingDirtyBox.take();
    dirtyX = r.x;
    dirtyY = r.y;
    dirtyWidth = r.width;
    dirtyHeight = r.height;
}

void SvInSession::replaceOutlines(SvOutline* list, int count)
{
    using namespace sorvane;
    releaseOutlineArray(outlines, outlineCount);
    outlines = list;
    outlineCount = list != nullptr ? count : 0;
}

void SvInSession::publishPatchOutline()
{
    using namespace sorvane;
    // The mask bytes in a plane one pixel larger whose ring is 0: the tracer reads one pixel
    // beyond the Patch and finds the ring free of cracks.
    const IntBox& b = patch_->box;
    blitz::Array<std::uint8_t, 2> plane(blitz::Range(b.lower[0] - 1, b.upper[0] + 1),
                                        blitz::Range(b.lower[1] - 1, b.upper[1] + 1));
    plane = 0;
    copyOverBox(plane, patch_->view, b);
    std::vector<BoundaryRecord> records;
    traceRegionBoundaries(b, records, plane);
    if (records.empty())
        return;
    for (BoundaryRecord& record : records)
        simplifyPolyline(record.vertices, 0.1f);
    auto list = std::make_unique<SvOutline[]>(records.size());
    copyOutlineRecords(list.get(), records.data(), records.data() + records.size());
    replaceOutlines(list.release(), static_cast<int>(records.size()));
}

void SvInSession::refreshSharedAnalysis()
{
    if (sharesAnalysis() && parent_->segmented != 0)
        shareParentAnalysis();
}

void SvInSession::shareParentAnalysis()
{
    using namespace sorvane;
    ClassificationState& s = *state_;
    const ClassificationState& p = parent_->state();
    const IntBox d = arrayDomain(s.sourceImage);
    // The parent's results cover its whole image, which holds the Patch; a parent array that
    // does not (not built, or freed) gives an empty member rather than a view past its end.
    FeatureImage features;
    shareOver(features, p.featureImage, d);
    resetParameterSnapshots(s, features);
    s.params = p.params;
    s.groupingLevel = p.groupingLevel;
    s.groupCount = p.groupCount;

    // Segment labels exist only while "imageTol" is above 1. The frame is not shared: its
    // ring would hold the parent's labels around the Patch rather than the margin the
    // frame's readers (clean-up, outline tracer) expect, and neither runs in this session.
    s.segmentLabelFrame.free();
    if (s.params.imageTol > 1.0f) {
        shareOver(s.segmentLabels, p.segmentLabels, d);
        s.segmentCount = s.segmentLabels.numElements() > 0 ? p.segmentCount : -1;
    } else {
        s.segmentLabels.free();
        s.segmentCount = -1;
    }

    // Views, so that a rebuild of the parent's partition in place (Select regroups the
    // owner's partition) reaches this session without a new share. The frame is left out
    // for the same reason as the segment label frame.
    s.partition.groupLabelFrame.free();
    shareOver(s.partition.groupLabels, p.partition.groupLabels, d);
    s.partition.groupingLevel = p.partition.groupingLevel;
    s.partition.groupCount = p.partition.groupCount;

    // The edge image over this session's domain grown by 2, like a session's own: offsets
    // taken from its first element then name the same pixels as in the parent's frame.
    const IntBox frame(pointMinusScalar(d.lower, 2), pointPlusScalar(d.upper, 2));
    shareOver(s.edgeImage, p.edgeImage, frame);
    shareOver(s.edgeView, p.edgeView, d);
    shareOver(s.edgeWidthView, p.edgeWidthView, d);
    s.edgeScale = p.edgeScale;
    mirrorParentVariables();
}

bool SvInSession::statusImageFits(const SvImage& image) const
{
    if (image.data == nullptr)
        return false;
    const std::int64_t right = patch_ ? std::int64_t(patch_->box.upper[1]) + 1 : width;
    const std::int64_t bottom = patch_ ? std::int64_t(patch_->box.upper[0]) + 1 : height;
    return image.width >= right && image.height >= bottom && image.rowBytes >= image.width;
}

SvImage SvInSession::localStatusImage(const SvImage& image)
{
    using namespace sorvane;
    if (!patch_)
        return image;
    const auto key = reinterpret_cast<std::uintptr_t>(image.data);
    if (const auto it = localImages_.find(key); it != localImages_.end()) {
        const SvImage& k = it->second.source;
        // The same address with another shape is another image: the old entry would
        // describe bytes past the new buffer.
        if (k.width == image.width && k.height == image.height && k.rowBytes == image.rowBytes)
            return it->second.record;
        // Undo steps may still hold views of the old copy: it lives as long as they may.
        retiredBuffers_.push_back(std::move(it->second.buffer));
        localImages_.erase(it);
    }

    const IntBox& b = patch_->box;
    const blitz::Array<std::uint8_t, 2> client = byteView(image);
    LocalImage entry{image, SvImage{}, nullptr};
    if (patch_->hasMask()) {
        const std::int64_t rowBytes = std::int64_t(patchRowBytes_) * std::max(1, pixelTypeBytes(image.pixelType));
        if (rowBytes > INT32_MAX)
            throw sorvane::SizeLimitExceeded("Patch status rows too long for a record");
        entry.buffer.reset(new std::uint8_t[static_cast<std::size_t>(rowBytes * height)]);
        entry.record = SvImage{width, height, static_cast<std::int32_t>(rowBytes), image.pixelType, entry.buffer.get()};
        const blitz::Array<std::uint8_t, 2>& mask = patch_->view;
        for (int r = b.lower[0]; r <= b.upper[0]; ++r) {
            const std::uint8_t* src = &client(r, b.lower[1]);
            const std::uint8_t* m = &mask(r, b.lower[1]);
            std::uint8_t* dst = entry.buffer.get() + std::int64_t(r - b.lower[0]) * rowBytes;
            for (int c = 0; c < width; ++c)
                dst[c] = m[c] != 0 ? src[c] : 0;   // outside the mask: outside the work area
        }
    } else {
        entry.record = SvImage{width, height, image.rowBytes, 0,
                               static_cast<std::uint8_t*>(image.data) + std::int64_t(b.lower[0]) * image.rowBytes
                                   + b.lower[1]};
    }
    return localImages_.emplace(key, std::move(entry)).first->second.record;
}

blitz::Array<std::uint8_t, 2> SvInSession::reindexStatus(const SvImage& image)
{
    using namespace sorvane;
    blitz::Array<std::uint8_t, 2> status = byteView(localStatusImage(image));
    if (patch_) {
        std::ostringstream lines;
        lines << "status array's dimensions: " << arrayDomain(status) << "\n" << "Reindexing from ";
        writePoint(lines, status.lbound()) << " to ";
        writePoint(lines, patch_->box.lower) << "\n";
        writeDiagnostic(DiagnosticStream::Error, lines.str());
        status.reindexSelf(patch_->box.lower);
    }
    return status;
}
