#pragma once

#include "engine/EngineTypes.h"
#include "io/ImageReadProblem.h"
#include "io/RgbaView.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

class TsSourceImage;
/// A reduction of a display image on a thread of its own (TsSourceImage.cpp).
struct WorkspaceReduction;

/// A workspace image still being reduced, as a reader on another thread sees it: the
/// descriptor of its pixels and a wait until they are written. Copies share the reduction,
/// which the source image alone starts and stops; its last owner joins it (GUI thread).
class WorkspaceWait {
public:
    WorkspaceWait() = default;
    /// A reduction was running when this was taken.
    bool pending() const { return reduction_ != nullptr; }
    /// The reduced image's pixels (all zero when not pending); written once wait() returns.
    SvImageDescriptor descriptor() const { return descriptor_; }
    /// Blocks until the reduction has ended; true when it wrote every pixel (false when it
    /// failed or was stopped, or when not pending).
    bool wait() const;

private:
    friend class TsSourceImage;
    SvImageDescriptor descriptor_{};
    std::shared_ptr<const WorkspaceReduction> reduction_;
};

/// The image being cut out and what is derived from it: the 8-bit display image and its
/// pixmap (Source and Cut-out views), the workspace image reduced by the resolution divisor
/// (Workspace view, shapes, the engine session), the descriptor the engine reads in place,
/// and the check value that ties a project file to its image.
///
/// The pixels are a toolkit image (depth mode 0), a 16-bit RGBA buffer (depth mode 1) or an
/// 8-bit RGBA buffer (depth mode 2), owned or lent by the plug-in host; channels lie in
/// memory as blue, green, red, alpha in every form. The engine reads the buffers in place,
/// so an image outlives every engine session or image made from its descriptors. Copies of
/// displayImage() and workspaceImage() share these pixels and must not outlive the object.
///
/// GUI thread only (the pixmaps); not a QObject.
class TsSourceImage {
public:
    /// Values of depthMode().
    enum DepthMode : int { ToolkitPixels = 0, Buffer16Pixels = 1, Buffer8Pixels = 2 };

    /// Tags of the two copying constructors.
    struct WorkingCopy {};
    struct FullRangeCopy {};

    /// An image file (wait cursor meanwhile): a 16-bit RGB or RGBA PNG or 16-bit RGB TIFF
    /// into the 16-bit buffer (depth mode 1, pixel type 2, RGB files opaque); any other file
    /// through the toolkit's reader, turned upright by its Exif orientation, as ARGB32
    /// (depth mode 0, pixel type 1). A file nothing can read gives an image that is not
    /// valid after the "Sorry - could not open file" box (through Prompter), which says why
    /// (model/ImageReadProblem.h: not a regular file, too large for the program or the
    /// machine's memory, damaged, an unsupported format); an empty name gives one without a
    /// box. A JPEG cut short opens with the part that was read, after a box (and a log line)
    /// saying the file is damaged and only partly read. Only regular files are opened.
    explicit TsSourceImage(const QString& fileName);
    /// A toolkit image, named "*QImage*", shared when it is ARGB32. RGBA64 formats are
    /// taken into a 16-bit buffer (depth mode 1, pixel type 2, un-premultiplied); every other
    /// format becomes ARGB32, un-premultiplied (depth mode 0, pixel type 1). A null image
    /// gives an image that is not valid.
    explicit TsSourceImage(const QImage& image);
    /// A host's 8-bit layer, used in place (depth mode 2, pixel type 1). A view whose rows
    /// are shorter than its width, or that is empty, gives an image that is not valid.
    TsSourceImage(const RgbaView8& hostView, const QString& name);
    /// A host's 16-bit layer in 0..32768, used in place (depth mode 1, pixel type 3).
    TsSourceImage(const RgbaView16& hostView, const QString& name);
    /// The working copy the engine writes cut-outs into: same name, depth mode, pixel type
    /// and size as other, own storage, other's pixels.
    TsSourceImage(WorkingCopy, const TsSourceImage& other);
    /// A 0..65535 copy of a 16-bit image (for export): pixel type 2, own buffer; a
    /// pixel-type-3 source is widened. A source without 16-bit pixels gives an image that
    /// is not valid.
    TsSourceImage(FullRangeCopy, const TsSourceImage& other);
    /// From a project's image map: "valid_", "filename_", "format_" (the pixel type, 1 when
    /// absent), "imageMaster_" (the depth mode, 0 when absent) and "imageImage_" (depth mode
    /// 0: the toolkit image; 1 and 2: a PNG of the buffer at 16 or 8 bits). The display is
    /// marked stale. Pixels that do not decode, or a pixel type that does not go with the
    /// depth mode, give an image that is not valid; so do buffer pixels that
    /// storedSizeProblem refuses, which are not decoded.
    explicit TsSourceImage(const QVariantMap& map);
    /// Why the buffer PNG of a project's image map (depth modes 1 and 2) may not be decoded:
    /// its header claims a size an image file of that depth could not be opened at (the
    /// pixel limit, the machine's memory); None otherwise, also when there is no header to
    /// read. A toolkit image (depth mode 0) is checked as the project is read (VariantStream.h).
    static ImageReadProblem storedSizeProblem(const QVariantMap& map);
    /// The "Sorry - could not open file" box (through Prompter) with why, and its log line.
    static void tellCouldNotOpen(const QString& fileName, const ImageReadProblem& problem);
    virtual ~TsSourceImage();

    /// The project map of the image (keys as the map constructor reads them).
    QVariantMap toVariant() const;
    /// The same without the PNG of a buffer's pixels (depth modes 1 and 2), the slow part:
    /// addBufferPng puts it in where the file is written. A toolkit image's pixels are in
    /// the map (shared; they are encoded as the map is written).
    QVariantMap toVariantWithoutBufferPng() const;
    /// Adds the PNG of a buffer's pixels to a map of toVariantWithoutBufferPng (nothing for a
    /// toolkit image). Reads only the pixels: any thread, while no one writes them. False
    /// when the encoder could not take pixels there are (out of memory).
    bool addBufferPng(QVariantMap& map) const;

    TsSourceImage(const TsSourceImage&) = delete;
    TsSourceImage& operator=(const TsSourceImage&) = delete;

    /// Builds the display image and pixmap from the pixels and logs the size (once per image
    /// that arrives: the copies made of it rebuild their display without a line).
    void init();
    /// When displayStale(): rebuilds the display from the 16-bit pixels (depth mode 1) and,
    /// in every depth mode, the display pixmap.
    void refreshDisplay();
    /// Rebuilds the workspace image, pixmap and view for divisor 1, 2, 4 or 8. At divisor 1
    /// the workspace image is the display image. False (nothing built, logged) for another
    /// divisor, an image without display, or when the engine refuses the reduction (an image
    /// smaller than the divisor, or a size the reduction does not handle).
    bool makeWorkspaceImage(int divisor);
    /// Starts building the workspace image for divisor on a thread of its own (the
    /// reduction of a camera photo takes a second or more on a busy machine) and returns at
    /// once; the accessors of the workspace image, pixmap and view wait for it and take it
    /// in. Nothing starts when the workspace image of this divisor is there or on its way;
    /// divisor 1, a display below 4,194,304 pixels, or a thread that cannot be started
    /// builds it here as makeWorkspaceImage.
    /// A reduction of another divisor still running is stopped first. ended, when given, runs
    /// on this (the GUI) thread once the reduction that builds it has ended, whether it wrote
    /// the image or failed (replacing an earlier ended of the same reduction); never when the
    /// image is built here, nor for a reduction stopped or dropped before it ended.
    void startWorkspaceImage(int divisor, std::function<void()> ended = {});
    /// For a reader that goes on with the pixels of a reduction still running (an engine
    /// session about to end): stops it without waiting and lets go of it, as a reset does;
    /// the wait returned keeps its image and thread until its last copy goes (pending only
    /// when one was running). Its wait() returns within the bands begun.
    WorkspaceWait stopWorkspaceImage();
    /// The last build of the workspace image failed for want of memory (its image, or an
    /// allocation of the engine or of the reduction); cleared by a reset.
    bool workspaceOutOfMemory() const { return workspaceOutOfMemory_; }
    /// True unless a reduction started by startWorkspaceImage is still running: the
    /// accessors then return without waiting.
    bool workspaceReady() const;
    /// The reduction still running, for a reader on another thread (the engine's); empty
    /// when none runs.
    WorkspaceWait workspaceWait() const;
    /// The size of the workspace image of a display of displaySize at divisor: each side
    /// divided and rounded up.
    static QSize workspaceSize(QSize displaySize, int divisor);
    /// Drops the workspace image and pixmap; the next user rebuilds them.
    void resetWorkspaceImage();
    /// The pixels for the engine (after refreshDisplay): pixel type 1 for depth modes 0 and
    /// 2, 2 or 3 for depth mode 1; all zero for an image that is not valid or any other
    /// combination.
    SvImageDescriptor descriptor();
    /// CRC-16/X-25 of the first width bytes of the top row, XOR height XOR width; 0 when not
    /// valid.
    std::uint16_t imageCheckValue() const;
    /// Copies other's pixels (same size, depth mode and pixel type), then rebuilds the
    /// display and takes other's name. False, nothing changed, when other does not fit.
    bool copyPixelsFrom(const TsSourceImage& other);
    /// convertRangeFrom, then rebuilds the display and takes other's name; the display is
    /// left stale. False, nothing changed, when the range cannot be converted.
    bool widenFrom(const TsSourceImage& other);
    /// Widens other's 0..32768 pixels into this image's 16-bit pixels (this pixel type 2,
    /// other's 3, same size) and marks the display stale. False, nothing changed, otherwise.
    bool convertRangeFrom(const TsSourceImage& other);

    const QString& fileName() const { return fileName_; }
    bool valid() const { return valid_; }
    bool displayStale() const { return displayStale_; }
    /// Set after the engine wrote new 16-bit pixels (a cut-out into the working copy).
    void setDisplayStale() { displayStale_ = true; }
    /// The display image as a pixmap, made when first asked for after the pixels changed.
    /// Opaque pixels the engine never writes (a source image's) are shared, not copied: the
    /// pixmap must not outlive the object either.
    /// While an engine run writes the pixels (endEngineRun not yet called), a pixmap out of
    /// date is not made: this answers an empty one and the canvas shows no picture.
    const QPixmap& displayPixmap() const;
    /// Before an engine run that writes these pixels (a cut-out into the working copy, after
    /// descriptor()): from here until endEngineRun the pixmap is not made from them. Answers
    /// the pixels the pixmap is made from (a shared copy of the display image) for
    /// convertForPixmap once the run is over; a null image, and no hold, when the pixmap
    /// does not copy pixels the engine writes (then it is made at the next paint as ever).
    QImage beginEngineRun();
    /// The pixmap's pixels as displayPixmap() converts ARGB32 pixels it does not share:
    /// premultiplied. Reads only pixels: any thread, while no one writes them (the engine
    /// thread after its run, so the window's thread does not convert a camera photo).
    static QImage convertForPixmap(const QImage& pixels);
    /// After the run, once the display was refreshed (GUI thread): converted (from
    /// convertForPixmap of beginEngineRun's pixels after the run) becomes the pixmap, unless
    /// it is null or does not fit the display; pixmaps are made again from here on.
    void endEngineRun(QImage converted);
    /// The pixels are still what copyPixelsFrom copied from another image (a working copy
    /// before its first cut-out, or reverted): no engine run has ended since.
    bool holdsCopiedPixels() const { return holdsCopiedPixels_; }
    const QPixmap& workspacePixmap() const
    {
        takeStartedWorkspace();
        return workspacePixmap_;
    }
    const QImage& displayImage() const { return displayImage_; }
    const QImage& workspaceImage() const
    {
        takeStartedWorkspace();
        return workspaceImage_;
    }
    RgbaView8 workspaceView() const
    {
        takeStartedWorkspace();
        return workspaceView_;
    }
    RgbaView8 view8() const { return view8_; }
    RgbaView16 view16() const { return view16_; }
    int depthMode() const { return depthMode_; }
    /// SvPixelType: 1 (8-bit), 2 (16-bit, 0..65535) or 3 (16-bit, 0..32768).
    int pixelType() const { return pixelType_; }

private:
    /// Reads the file into the pixels; why not, when it could not. *partlyRead: the pixels are
    /// only the part of a damaged file that could be read.
    ImageReadProblem loadFile(bool* partlyRead);
    void takeRgba64(const QImage& image);
    /// Waits for a started reduction and takes its image in (nothing when none was started).
    void takeStartedWorkspace() const;
    /// Stops a started reduction and drops its image.
    void dropStartedWorkspace();
    /// The reduced workspace image becomes this image's, with its pixmap and view.
    void adoptWorkspace(const QImage& reduced) const;
    /// init without the log line.
    void buildDisplay();
    void convertForDisplay();
    void buildDisplayOverView8();
    void markPixmapOutOfDate();
    /// The common end of copying and widening: new workspace and display, other's name.
    void takePixelsOf(const TsSourceImage& other, bool displayStale);

    QString fileName_;
    bool valid_ = false;
    bool displayStale_ = false;
    // The engine writes the working copy's 8-bit pixels while its pixmap may be painted:
    // that pixmap is always a copy.
    bool engineWritesPixels_ = false;
    // Between beginEngineRun and endEngineRun.
    bool engineRunning_ = false;
    // Since copyPixelsFrom, until an engine run ends.
    bool holdsCopiedPixels_ = false;
    // The file's format has no transparency (a JPEG): the pixmap needs no opacity scan. Set
    // only by the file read; this object's pixels never change afterwards.
    bool fileOpaque_ = false;
    mutable bool pixmapOutOfDate_ = false;
    mutable QPixmap displayPixmap_;
    // The workspace image is taken in from a started reduction by the const accessors.
    mutable QPixmap workspacePixmap_;
    QImage displayImage_;
    mutable QImage workspaceImage_;
    mutable RgbaView8 workspaceView_;
    mutable std::shared_ptr<WorkspaceReduction> started_;
    mutable bool workspaceOutOfMemory_ = false;
    RgbaView8 view8_;
    RgbaView16 view16_;
    RgbaBuffer8 buffer8_;
    RgbaBuffer16 buffer16_;
    int depthMode_ = ToolkitPixels;
    int pixelType_ = SvPixelType::Rgba8;
};

/// Describes a toolkit image to the engine, read-only: row bytes per line, pixel type 0 for
/// Indexed8 (a status image), 1 for RGB32 and ARGB32, the image's shared data. All zero for
/// a null image or any other format.
SvImageDescriptor imageDescriptor(const QImage& image);
/// The writable variant: detaches *image first, so the engine writes into it alone. All
/// zero (and *image untouched) for null, a null image or any other format.
SvImageDescriptor imageDescriptor(QImage* image);
/// A status image placed in the document: the image's offset, then its read-only
/// descriptor. All zero unless the image is Indexed8.
SvStatusRecord statusRecord(const QImage& image);
