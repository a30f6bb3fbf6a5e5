#pragma once

#include "HostImage.h"
#include "HostInterface.h"

#include "io/RgbaView.h"

#include <QString>

#include <cstdint>
#include <memory>

class TsSourceImage;

namespace hostplugin {

struct ModeLayout;

/// The two source images of a run, made over the exchange's images without copying.
struct HostSourceImages {
    std::unique_ptr<TsSourceImage> input;
    std::unique_ptr<TsSourceImage> output;
};

/// The plug-in's side of the layer exchange with the host during Start: the host rectangles,
/// the planes and bytes asked for per image mode, the four images the application works on
/// (blue, green, red, alpha; the host's buffers are red, green, blue, alpha), the write-back,
/// and the document title.
///
/// Image modes: RGB 8-bit (3), CMYK 8-bit (4), RGB 16-bit (11) and CMYK 16-bit (13), each
/// with its transparency plane; CMYK goes through the host's colour-space suite. Any other
/// mode, a layer without transparency, a single pixel, an RGB 8-bit buffer that is not 4-byte
/// aligned or packed, and host buffers too small for the filter rectangle make no images: the run opens
/// without an image and nothing is written back (each is logged in the run's log, and
/// noImageReason() says it for the window's status bar).
///
/// The images live as long as the object; the source images of sourceImages() read them in
/// place and must not outlive it. Host calling thread only.
class HostImageExchange {
public:
    /// Values of depth().
    enum Depth : int { NoDepth = -1, Depth8 = 0, Depth16 = 1 };

    /// The filter record the rectangles and the exchange use (Prepare names it).
    void useFilterRecord(FilterRecord* record) { record_ = record; }
    FilterRecord* filterRecord() const { return record_; }

    /// The big-document record's filterRect32 when the record is there with
    /// PluginUsing32BitCoordinates set, else the 16-bit filterRect; zeros without a record.
    HostVRect filterRect() const;
    /// Write inRect32/outRect32/maskRect32 under the same condition, else the 16-bit
    /// rectangles (the other kind is left alone).
    void setInRect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right);
    void setOutRect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right);
    void setMaskRect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right);

    /// Asks the host for the layer under the filter rectangle (planes, bytes, in and out
    /// rectangles, advanceState) and makes the input image and the output image, its copy.
    /// Answers advanceState's error when it fails (no images), -50 without a record or
    /// advanceState, else 0, also when the layer makes no images. A failed colour-space
    /// suite throws kCodeSuiteNotFound; an allocation failure throws std::bad_alloc.
    std::int16_t createImages();
    /// Writes the output image into the host's outData (red and blue swapped, row padding
    /// untouched; CMYK converted back). Nothing without images. When a CMYK temporary cannot
    /// be allocated, outData is left whole and error() becomes -108. Always answers 0.
    std::int16_t returnImage();
    /// The document's title from the property procs; empty when the host gives none.
    QString documentTitle() const;
    /// Source images over the input and output images (host views: 8-bit depth mode 2, or
    /// 16-bit pixel type 3), both named name; both null while depth() is NoDepth.
    HostSourceImages sourceImages(const QString& name);

    /// Why the last createImages made no images, as the user is told it; empty when it
    /// made them, failed in advanceState or has not run.
    const QString& noImageReason() const { return noImageReason_; }

    int depth() const { return depth_; }
    RgbaView8 input8() const { return input8_.view(); }
    RgbaView8 output8() const { return output8_.view(); }
    RgbaView16 input16() const { return input16_.view(); }
    RgbaView16 output16() const { return output16_.view(); }

    /// The result the host is to learn with the next call.
    std::int16_t error() const { return error_; }
    void setError(std::int16_t error) { error_ = error; }

private:
    bool uses32BitCoordinates() const;
    void makeImages(const ModeLayout& layout, int width, int height);
    void refuse(const QString& logText, const QString& reason);

    FilterRecord* record_ = nullptr;
    int depth_ = NoDepth;
    HostImage8 input8_;
    HostImage8 output8_;
    HostImage16 input16_;
    HostImage16 output16_;
    std::int16_t error_ = 0;
    QString noImageReason_;
};

} // namespace hostplugin
