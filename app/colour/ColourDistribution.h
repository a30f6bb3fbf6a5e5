#pragma once

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QPainter;

/// What a distribution counts: the workspace pixels, their status bytes (Indexed8 or any
/// 8-bit image of the same size) and, for an active Patch, its shape image placed by its
/// offset (outside the Patch: index 0 of an indexed image, white in any other). A null mask
/// walks the whole image.
struct ColourSource {
    QImage workspace;
    QImage status;
    QImage mask;
};

/// The colours of the image (or of the active Patch) counted in bins over a pair of
/// channels, drawn as a histogram over the horizontal channel (columns stacked by the
/// vertical one) or as a plane over both. GUI thread.
class ColourDistribution {
public:
    using Key = std::pair<std::uint16_t, std::uint16_t>; // (horizontal bin, vertical bin)
    /// Hue/lightness/saturation pairs: sum R, count, sum G, sum B (means after the build).
    /// Red/green/blue pairs: sum of the third channel, count (mean after the build).
    using Sums = std::array<std::uint32_t, 5>;
    using Bins = std::map<Key, Sums>;

    enum RenderMode { Histogram = 0, Plane = 1 };

    ColourDistribution();

    /// Clears the bins and counts source over the current pair; a pair of two groups, a
    /// missing image or status image leave no bins.
    void build(const ColourSource& source);
    /// build over the document: the model's workspace image and overlay status image.
    void rebuild();
    /// Draws into a painter over a 256 x 256 pixmap; rebuilds first when the bins are stale.
    void render(QPainter& painter, int mode, const QColor& background);

    const Bins& bins() const { return bins_; }
    /// The colour a bin is drawn in (opaque).
    QRgb binColour(const Bins::value_type& bin) const;
    /// The largest column total; 0 without bins.
    std::uint64_t maxColumnCount() const;

    void setChannels(int horizontal, int vertical);
    int horizontalChannel() const { return horizontal_; }
    int verticalChannel() const { return vertical_; }
    /// 1..8 bits per axis; shift = 8 - bits.
    void setColourBits(int bits);
    int colourBits() const { return 8 - shift_; }
    int shift() const { return shift_; }
    int binsPerAxis() const { return 256 >> shift_; }
    void setStatusesMask(std::uint8_t statuses) { statuses_ = statuses; }
    std::uint8_t statusesMask() const { return statuses_; }
    void setBinsStale(bool stale) { binsStale_ = stale; }
    bool binsStale() const { return binsStale_; }
    void setPlaneStale(bool stale) { planeStale_ = stale; }
    bool planeStale() const { return planeStale_; }
    const QImage& planeImage() const { return plane_; }

    /// Widens a bin index of 8 - shift bits to a byte by repeating its bits from the top.
    static std::uint8_t expandBinValue(unsigned index, int shift);

private:
    using WideSums = std::array<std::uint64_t, 4>; // while counting: sums and count
    std::vector<WideSums> accumulate(const ColourSource& source) const;
    void meanBins(const std::vector<WideSums>& table);
    void paintPlane(const QColor& background);
    void drawHistogram(QPainter& painter, double width, double height);

    Bins bins_;
    int horizontal_;
    int vertical_;
    int shift_ = 3;
    std::uint8_t statuses_ = 15;
    bool binsStale_ = false;
    bool planeStale_ = true;
    QColor planeBackground_;
    QImage plane_;
};
