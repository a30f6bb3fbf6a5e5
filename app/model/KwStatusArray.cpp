/*
 * Keeps the engine's per-pixel status bytes, a private copy of them and a displayable rendering in
 * step. The engine's buffer is wrapped in place as statusImage_; statusImageUpdated copies a
 * changed area into overlay_ and adds it to displayPending_, and overlayDisplay converts just that
 * area into display_ when asked. A one-bit highlight_ image is computed separately by worker
 * threads from images handed to them, and threadFinished adopts a result only from the run still
 * awaited. Until setEngineImage has supplied a usable buffer, status updates and highlight
 * requests return without effect, and a restored status waits in pending_.
 */
#include "model/KwStatusArray.h"

#include "engine/SorvaneThread.h"
#include "model/HighlightThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/PixelState.h"
#include "model/SvCmdStatusImage.h"
#include "support/KwColor.h"
#include "support/ParallelBands.h"
#include "support/PersistentOptions.h"

#include <QtDebug>
#include <QtMath>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kTableSize = 256;
constexpr quint8 kClassBits = SvPixelStatus::Unassigned | SvPixelStatus::Keep | SvPixelStatus::Delete |
                              SvPixelStatus::Complex;
constexpr QRgb kTransparentWhite = 0x00FFFFFF;

// The thread, made on first use with its end-of-run signal connected.
template <typename Thread, typename Slot>
void madeOnce(std::unique_ptr<Thread>& thread, KwStatusArray* owner, Slot onFinished)
{
    // An existing thread is already connected; connecting it again would call the slot twice for
    // one run.
    if (thread)
        return;
    thread = std::make_unique<Thread>();
    QObject::connect(thread.get(), &HighlightThread::runEnded, owner, onFinished);
}

QColor workspaceColour(PersistentOptions::ColourIndex index)
{
    PersistentOptions* options = PersistentOptions::instance();
    return options ? options->colour(index).color() : PersistentOptions::defaultColour(index);
}

// OR of every byte of the rows, stopping once all class bits were seen. Zero bytes add
// nothing, so the OR of all bytes is the OR of the non-zero ones.
quint8 scanStatusesPresent(const uchar* bits, int width, int height, qsizetype rowBytes)
{
    quint8 present = 0;
    // The stop is tested between rows, so a row once begun is read to its end. After an early
    // stop, flags outside kClassBits reflect only the rows read so far.
    for (int y = 0; y < height && (present & kClassBits) != kClassBits; ++y) {
        const uchar* row = bits + y * rowBytes;
        std::uint64_t wide = 0;
        int x = 0;
        // Eight pixels are gathered per step, with memcpy because row + x need not be aligned for
        // a 64-bit read. A width of 19 takes two words, then bytes 16 to 18 one by one. Folding
        // the eight lanes together afterwards makes the byte order irrelevant.
        for (; x + 8 <= width; x += 8) {
            std::uint64_t word;
            std::memcpy(&word, row + x, sizeof word);
            wide |= word;
        }
        for (; x < width; ++x)
            wide |= row[x];
        for (int shift = 0; shift < 64; shift += 8)
            present |= quint8(wide >> shift);
    }
    return present;
}

// The table's colours premultiplied by the toolkit's own conversion of an indexed image, so
// the display holds exactly what converting the whole overlay gives.
QList<QRgb> premultipliedTable(const QList<QRgb>& table)
{
    // A strip in which pixel i has index i, so pixel i of the converted row is the premultiplied
    // form of table entry i.
    QImage indices(kTableSize, 1, QImage::Format_Indexed8);
    for (int i = 0; i < kTableSize; ++i)
        indices.scanLine(0)[i] = uchar(i);
    indices.setColorTable(table);
    const QImage converted = indices.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto* row = reinterpret_cast<const QRgb*>(converted.constScanLine(0));
    return QList<QRgb>(row, row + kTableSize);
}

// Runs work(top, bottom) over the rows of area in bands side by side; small areas on this
// thread alone. Each band touches only its own rows.
constexpr qsizetype kPixelsPerBand = qsizetype(1) << 20;

// The area must not be empty: the clamp below needs an upper bound, the height, of at least 1.
template <class Work>
void inRowBands(const QRect& area, Work work)
{
    const qsizetype pixels = qsizetype(area.width()) * area.height();
    // One band per full 2^20 pixels, but never more bands than rows. An area of 4000 x 3000 has
    // 12,000,000 pixels and gives 11 bands.
    const int bands = int(std::clamp<qsizetype>(pixels / kPixelsPerBand, 1, area.height()));
    forEachBand(bands, [&](int band) {
        // Each band ends exactly where the next begins, so no row is skipped or done twice: 10
        // rows in 3 bands give 0-3, 3-6 and 6-10, the end excluded. The product is taken in 64
        // bits to avoid overflow.
        const int top = area.top() + int(qsizetype(area.height()) * band / bands);
        const int bottom = area.top() + int(qsizetype(area.height()) * (band + 1) / bands);
        work(top, bottom);
        return true;
    });
}

} // namespace

KwStatusArray::KwStatusArray(KwModel* model) : model_(model)
{
    connectColours();
    if (PersistentOptions* options = PersistentOptions::instance())
        highlightColour_ = options->colour(PersistentOptions::ColorWorkspaceHighlight).color();
    else
        highlightColour_ = PersistentOptions::defaultColour(PersistentOptions::ColorWorkspaceHighlight);
}

KwStatusArray::~KwStatusArray()
{
    stopHighlightThreads();
}

void KwStatusArray::connectColours()
{
    PersistentOptions* options = PersistentOptions::instance();
    // The address of the keep colour tells which options object the signals are connected to. This
    // makes repeated calls harmless, and setColours can call again to connect once options exist
    // that were absent at construction.
    if (!options || connectedKeepColour_ == &options->colour(PersistentOptions::KeepMask))
        return;
    for (auto index : {PersistentOptions::KeepMask, PersistentOptions::DeleteMask, PersistentOptions::BlendMask,
                       PersistentOptions::PatchProtection})
        connect(&options->colour(index), &KwColor::colorChanged, this, &KwStatusArray::setColours);
    connect(&options->colour(PersistentOptions::ColorWorkspaceHighlight), &KwColor::colorChanged, this,
            &KwStatusArray::highlightColourChanged);
    connectedKeepColour_ = &options->colour(PersistentOptions::KeepMask);
}

// Switches to another engine buffer, or to none. The order matters: presence flags and preview
// marks of the old buffer go first, then the new one is wrapped, highlights are reset, colours are
// applied and a waiting status is submitted, and last the overlay is filled from the buffer.
void KwStatusArray::setEngineImage(SvImage* image)
{
    if (statusesPresent_ != 0) {
        statusesPresent_ = 0;
        emit statusesPresentChanged(SvPixelStatus::Outside);
    }
    engineImage_ = image;
    previewMarks_ = QRect();
    wrapEngineImage();
    if (statusImage_.isNull()) {
        // A null image is an ordinary detachment and passes silently; only an image that was given
        // but cannot be wrapped is reported.
        if (image)
            qWarning("KwStatusArray: engine status image %dx%d, row bytes %d has no usable buffer", image->width,
                     image->height, image->rowBytes);
        overlay_ = QImage();
        display_ = QImage();
        displayPending_ = QRect();
        stopHighlightThreads();
        highlight_ = QImage();
        return;
    }
    // Stopping also clears running_, so a late result of the old image cannot replace the fresh
    // highlight made below.
    stopHighlightThreads();
    highlight_ = QImage(image->width, image->height, QImage::Format_Mono);
    highlight_.fill(0);
    // Both entries start out transparent; setColours then gives entry 1, the selected pixels, its
    // tint.
    highlight_.setColorTable({kTransparentWhite, kTransparentWhite});
    setColours();
    if (!pending_.isNull())
        setPendingStatus(pending_);
    statusImageUpdated();
}

void KwStatusArray::wrapEngineImage()
{
    // Rows shorter than the width would make the wrapper read past the end of a row, so such a
    // buffer counts as unusable, as do a null one and an empty one.
    if (!engineImage_ || !engineImage_->data || engineImage_->width <= 0 || engineImage_->height <= 0 ||
        engineImage_->rowBytes < engineImage_->width) {
        statusImage_ = QImage();
        return;
    }
    // This constructor neither copies nor owns the bytes: the engine's buffer must stay alive for
    // as long as statusImage_ wraps it.
    statusImage_ = QImage(static_cast<uchar*>(engineImage_->data), engineImage_->width, engineImage_->height,
                          engineImage_->rowBytes, QImage::Format_Indexed8);
}

// Blends the fraction f with the mask opacity into one alpha: f = 0 gives the opacity itself,
// while f = 0.5 with opacity 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. Saturation shrinks by the square
// root of alpha, so an alpha of 0.25 halves it. The result is not premultiplied, and an invalid
// colour gives a fully transparent 0.
QRgb KwStatusArray::highlightTint(const QColor& c, double f, double maskOpacity)
{
    if (!c.isValid())
        return 0;
    const double alpha = f + maskOpacity * (1.0 - f);
    const QColor hsv = c.toHsv();
    const QColor tinted = QColor::fromHsvF(hsv.hsvHueF(), hsv.hsvSaturationF() * std::sqrt(alpha), hsv.valueF(),
                                           std::clamp(alpha, 0.0, 1.0));
    return tinted.rgba();
}

QList<QRgb> KwStatusArray::overlayColourTable(const QColor& keep, const QColor& del, const QColor& blend,
                                              const QColor& protection, double maskOpacity)
{
    // Values that get no colour below stay 0, which is transparent.
    QList<QRgb> table(kTableSize, 0);
    table[SvPixelStatus::Keep] = highlightTint(keep, 0, maskOpacity);
    table[SvPixelStatus::Delete] = highlightTint(del, 0, maskOpacity);
    table[SvPixelStatus::Complex] = highlightTint(blend, 0, maskOpacity);
    table[SvPixelStatus::Protected] = highlightTint(protection, 0, maskOpacity);
    table[SvPixelStatus::Outside] = highlightTint(Qt::white, 0, maskOpacity);
    // Protection shows whatever the class; the flags 16, 64 and 128 keep the class colour.
    for (int v = 15; v < kTableSize; ++v)
        table[v] = (v & SvPixelStatus::Protected) ? table[SvPixelStatus::Protected] : table[v & 15];
    return table;
}

// Rebuilds what depends on the colours: the table, its premultiplied form, the highlight tint and
// the tables of both indexed images. The status bytes themselves do not change.
void KwStatusArray::setColours()
{
    connectColours();
    colourTable_ = overlayColourTable(workspaceColour(PersistentOptions::KeepMask),
                                      workspaceColour(PersistentOptions::DeleteMask),
                                      workspaceColour(PersistentOptions::BlendMask),
                                      workspaceColour(PersistentOptions::PatchProtection), maskOpacity_);
    if (!statusImage_.isNull()) {
        // A copy someone kept would make setColorTable detach the wrapper from the engine's
        // bytes (a read of the buffer the engine may be writing): wrap the buffer anew.
        if (!statusImage_.isDetached())
            wrapEngineImage();
        statusImage_.setColorTable(colourTable_);
    }
    premultiplied_ = premultipliedTable(colourTable_);
    setHighlightTint();
    if (!overlay_.isNull()) {
        overlay_.setColorTable(colourTable_);
        // display_ holds finished colours rather than indices, so a new table makes all of its
        // pixels stale.
        displayPending_ = overlay_.rect();
    }
    model_->signalDirtyImageSlot(KeepPatchPreview);
}

void KwStatusArray::setHighlightTint()
{
    // Only entry 1 is tinted; entry 0, the unselected pixels, stays transparent.
    if (!highlight_.isNull())
        highlight_.setColor(1, highlightTint(highlightColour_, kHighlightFraction, maskOpacity_));
}

void KwStatusArray::statusImageUpdated()
{
    statusImageUpdated(statusImage_.rect());
}

// Brings the overlay up to date after the engine's bytes changed inside the given rectangle, which
// may reach past the image because it is clipped before copying.
void KwStatusArray::statusImageUpdated(const QRect& changed)
{
    if (statusImage_.isNull())
        return;
    // The whole image is scanned even for a small change: a status that vanished from the changed
    // area may still occur elsewhere, and an OR cannot be undone for one part.
    const quint8 present = scanStatusesPresent(statusImage_.constBits(), statusImage_.width(),
                                               statusImage_.height(), statusImage_.bytesPerLine());
    if (present != statusesPresent_) {
        statusesPresent_ = present;
        emit statusesPresentChanged(SvPixelStatus::Value(present));
    }
    // A size mismatch means there is no overlay yet or it belongs to an earlier buffer, so it is
    // replaced whole.
    if (overlay_.size() != statusImage_.size())
        takeOverlayCopy();
    else
        copyIntoOverlay(changed & statusImage_.rect());
    // Sent after the copy, so that receivers calling statusAt or overlayDisplay already see the
    // new bytes.
    emit statusChanged();
}

void KwStatusArray::takeOverlayCopy()
{
    // copy() is deep, so the overlay does not follow later writes of the engine by itself.
    overlay_ = statusImage_.copy();
    overlay_.setColorTable(colourTable_);
    displayPending_ = overlay_.rect();
}

void KwStatusArray::copyIntoOverlay(const QRect& area)
{
    if (area.isEmpty())
        return;
    // bits() detaches here, on this thread, from a copy a highlight run or the colour
    // workspace holds: they keep the bytes they were given.
    uchar* to = overlay_.bits();
    const qsizetype toLine = overlay_.bytesPerLine();
    const uchar* from = statusImage_.constBits();
    const qsizetype fromLine = statusImage_.bytesPerLine();
    // The two images may pad their rows differently, so each keeps its own line stride; one byte
    // per pixel lets area.left() serve directly as the byte offset.
    inRowBands(area, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            std::memcpy(to + y * toLine + area.left(), from + y * fromLine + area.left(), std::size_t(area.width()));
    });
    // The union of two QRects is their bounding rectangle, so small changes in opposite corners
    // leave the whole image to convert.
    displayPending_ |= area;
}

// Converts on demand: several updates between two calls cost one conversion of their joint area.
// The returned reference is to a member that later calls rewrite.
const QImage& KwStatusArray::overlayDisplay()
{
    if (overlay_.isNull()) {
        display_ = QImage();
        displayPending_ = QRect();
        return display_;
    }
    if (display_.size() != overlay_.size()) {
        // A new QImage has uninitialised pixels, so every one of them must be converted before it
        // is shown.
        display_ = QImage(overlay_.size(), QImage::Format_ARGB32_Premultiplied);
        displayPending_ = overlay_.rect();
    }
    if (premultiplied_.size() != kTableSize)
        premultiplied_ = premultipliedTable(overlay_.colorTable());
    const QRect area = displayPending_ & overlay_.rect();
    displayPending_ = QRect();
    if (!display_.isNull() && !area.isEmpty())
        convertIntoDisplay(area);
    return display_;
}

void KwStatusArray::convertIntoDisplay(const QRect& area)
{
    // bits() may detach the image, so it is called once here, before the bands run, and not inside
    // them.
    uchar* to = display_.bits();
    const qsizetype toLine = display_.bytesPerLine();
    const uchar* from = overlay_.constBits();
    const qsizetype fromLine = overlay_.bytesPerLine();
    const QRgb* table = premultiplied_.constData();
    inRowBands(area, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const uchar* status = from + y * fromLine + area.left();
            // The offset is added after the cast and therefore counts four-byte pixels, not bytes.
            auto* pixel = reinterpret_cast<QRgb*>(to + y * toLine) + area.left();
            for (int x = 0; x < area.width(); ++x)
                pixel[x] = table[status[x]];
        }
    });
}

// Holds a status until an engine buffer exists, then submits it as a command. setEngineImage calls
// this again for a held image, and a null image discards the one held.
void KwStatusArray::setPendingStatus(const QImage& image)
{
    pending_ = image;
    if (statusImage_.isNull() || pending_.isNull())
        return;
    auto* command = new SvCmdSetStatus(model_, pending_);
    // Cleared before submitting, so a call back into this object during submitCommand cannot
    // submit the same status twice.
    pending_ = QImage();
    submitCommand(command);
}

// Reads the overlay rather than the engine's buffer, so it gives the state as of the last update;
// outside the image, or without one, it gives 0.
int KwStatusArray::statusAt(int x, int y) const
{
    if (overlay_.isNull() || x < 0 || y < 0 || x >= overlay_.width() || y >= overlay_.height())
        return 0;
    return overlay_.constScanLine(y)[x];
}

QImage KwStatusArray::trimap() const
{
    if (overlay_.isNull())
        return {};
    // The pixels keep their status bytes and only the colour table changes: exactly Keep shows
    // white, exactly Delete black and any other value mid grey.
    QImage result = overlay_.copy();
    QList<QRgb> table(kTableSize, qRgb(128, 128, 128));
    table[SvPixelStatus::Keep] = qRgb(255, 255, 255);
    table[SvPixelStatus::Delete] = qRgb(0, 0, 0);
    result.setColorTable(table);
    return result;
}

// Sets the Previewed flag under the mask's non-zero pixels, directly in the engine's buffer,
// leaving the other bits alone. It refuses, returning false, when the blend settings or the
// statuses differ from those the preview was made with. The depth must be 8 because mask rows are
// read one byte per pixel.
bool KwStatusArray::markPreviewedPatch(const QImage& mask, const PixelState& preview, const QVariant& blendSettings)
{
    if (mask.isNull() || !engineImage_ || statusImage_.isNull() || mask.depth() != 8)
        return false;
    if (preview.blendSettingsDiffer(blendSettings) || preview.statusesDiffer(overlay_))
        return false;
    // Clipping lets a mask hang over the edge: with an offset of x = -3 the walk starts at
    // workspace column 0 and reads mask column 3.
    const QRect area = QRect(mask.offset(), mask.size()).intersected(statusImage_.rect());
    auto* bits = static_cast<uchar*>(engineImage_->data);
    const QPoint offset = mask.offset();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* maskRow = mask.constScanLine(y - offset.y());
        uchar* statusRow = bits + qsizetype(y) * engineImage_->rowBytes;
        for (int x = area.left(); x <= area.right(); ++x)
            if (maskRow[x - offset.x()])
                statusRow[x] |= SvPixelStatus::Previewed;
    }
    // Remembered so that clearPreviewMarks need visit only the rectangle around all marks set so
    // far.
    previewMarks_ |= area;
    return true;
}

void KwStatusArray::clearPreviewMarks()
{
    // Without a wrapped buffer statusImage_.rect() is empty, so the remembered marks are dropped
    // and no memory is touched.
    const QRect area = previewMarks_.intersected(statusImage_.rect());
    previewMarks_ = QRect();
    if (area.isEmpty() || !engineImage_)
        return;
    auto* bits = static_cast<uchar*>(engineImage_->data);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uchar* statusRow = bits + qsizetype(y) * engineImage_->rowBytes;
        for (int x = area.left(); x <= area.right(); ++x)
            statusRow[x] &= uchar(~SvPixelStatus::Previewed);
    }
}

void KwStatusArray::setMaskOpacity(double opacity)
{
    maskOpacity_ = std::clamp(opacity, 0.0, 1.0);
    setColours();
}

void KwStatusArray::opacityChanged(int percent)
{
    setMaskOpacity(percent / 100.0);
}

void KwStatusArray::highlightColourChanged(QColor colour)
{
    highlightColour_ = colour;
    // The selected pixels stay the same, so changing the colour entry is enough and no highlight
    // run is needed.
    setHighlightTint();
    // The model narrows this to the active Patch once it knows one.
    model_->signalDirtyImageSlot(KeepPatchPreview);
}

void KwStatusArray::unHighlight()
{
    if (highlight_.isNull())
        return;
    // Stopped before the fill; otherwise a run ending later could put its highlight back.
    stopHighlightThreads();
    highlight_.fill(0);
}

void KwStatusArray::stopHighlightThreads()
{
    // With running_ null, threadFinished drops an end signal that is already on its way.
    running_ = nullptr;
    if (set1D_)
        set1D_->stop();
    if (set2D_)
        set2D_->stop();
}

void KwStatusArray::highlightChanged(const std::vector<bool>& selected, Dv::colour::channel channel,
                                     SvPixelStatus::Value statuses)
{
    if (!model_->sourceImage() || highlight_.isNull())
        return;
    stopHighlightThreads();
    madeOnce(set1D_, this, &KwStatusArray::threadFinished);
    // Cleared first, so that entries past the end of a shorter selection count as unselected;
    // entries beyond 256 are ignored.
    set1D_->selection.fill(false);
    std::copy_n(selected.begin(), std::min<std::size_t>(selected.size(), 256), set1D_->selection.begin());
    set1D_->channel = channel;
    startHighlight(*set1D_, statuses);
}

void KwStatusArray::highlightChanged(QImage selection, Dv::colour::channel horizontal,
                                     Dv::colour::channel vertical, SvPixelStatus::Value statuses)
{
    if (!model_->sourceImage() || highlight_.isNull())
        return;
    stopHighlightThreads();
    madeOnce(set2D_, this, &KwStatusArray::threadFinished);
    // A selection of another size or format would be read out of bounds.
    set2D_->selection = selection.size() == QSize(256, 256) ? selection.convertToFormat(QImage::Format_Mono)
                                                            : QImage();
    // An unusable selection is replaced by an all-clear bitmap of the expected size, so nothing is
    // selected.
    if (set2D_->selection.isNull()) {
        set2D_->selection = QImage(256, 256, QImage::Format_Mono);
        set2D_->selection.fill(0);
    }
    set2D_->horizontalChannel = horizontal;
    set2D_->verticalChannel = vertical;
    startHighlight(*set2D_, statuses);
}

// The thread gets copies of the workspace image and of the overlay (the engine may write
// its own buffer meanwhile) and a private result started from the current highlight.
void KwStatusArray::startHighlight(HighlightThread& thread, SvPixelStatus::Value statuses)
{
    const QImage workspace = model_->workspaceImage();
    if (workspace.isNull())
        return;
    // An active Patch with a mask limits the walk to the mask's rectangle and its inside.
    QImage mask;
    if (KwRegion* active = model_->activeRegion())
        mask = active->paintShape();
    const QRect area = mask.isNull() ? workspace.rect() : QRect(mask.offset(), mask.size());
    // Set before the start, so the run's end signal finds its thread registered as the awaited
    // one.
    running_ = &thread;
    thread.startOver(highlight_, workspace, overlay_, mask, area, quint8(statuses));
}

void KwStatusArray::threadFinished(quint64 run)
{
    // Both threads share this slot, so the sender tells which one ended.
    auto* thread = qobject_cast<HighlightThread*>(sender());
    // A stopped run's signal can arrive after the same thread began its next run: joining
    // then would wait for that whole run on the GUI thread.
    if (!thread || thread != running_ || run != thread->currentRun())
        return; // a superseded run: its result is dropped
    thread->join();
    // The run's copy of the overlay would make the next change copy the overlay whole.
    thread->statusImage = QImage();
    if (!thread->completed())
        return; // a stopped run: its result is dropped
    running_ = nullptr;
    // The sizes differ if the highlight was replaced for another image; such a result is
    // discarded.
    if (thread->resultImage.size() == highlight_.size()) {
        // The tint may have changed while the run worked on its own copy, so the current table is
        // kept and only the bits are taken over.
        const QList<QRgb> table = highlight_.colorTable();
        highlight_ = std::move(thread->resultImage);
        highlight_.setColorTable(table);
    }
    model_->signalDirtyImageSlot(KeepPatchPreview);
}
