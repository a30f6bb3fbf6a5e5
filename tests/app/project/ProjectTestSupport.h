#pragma once
// Shared by the project tests: maps through the file layout, a Patch kind for the tests
// (the real kinds install their makers the same way), and image comparisons.

#include "io/VariantStream.h"
#include "model/ArrowTarget.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/Rectangle.h"
#include "model/TsSourceImage.h"

#include <QBuffer>

#include <cstring>

namespace projecttest {

/// The map written in the project layout and read back.
inline QVariantMap throughStream(const QVariantMap& map)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        variantstream::prepareStream(out);
        if (!variantstream::writeVariant(out, map))
            return {};
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    variantstream::prepareStream(in);
    QVariant back;
    variantstream::readVariant(in, &back);
    return back.toMap();
}

/// A rectangle Patch for the tests: the region map under "KwRegion", its rectangle under
/// "rectangle_", the mask the rectangle's workspace pixels.
class TestRectPatch : public KwRegion {
public:
    /// A rectangle of the image (cut to it), drawn with snapping like a Patch rectangle.
    TestRectPatch(KwModel* model, const QRectF& rect) : KwRegion(model), rectangle_(true, rect.topLeft())
    {
        rectangle_.setCorner(rect.bottomRight());
        renderMask();
    }
    TestRectPatch(KwModel* model, const QVariantMap& map)
        : KwRegion(model, map.value("KwRegion").toMap()), rectangle_(map.value("rectangle_").toMap(), true)
    {
        renderMask();
    }
    QVariantMap toVariant() const override
    {
        return {{"type", int(RectPatchType)}, {"KwRegion", KwRegion::toVariant()}, {"rectangle_", rectangle_.toVariant()}};
    }
    Shape* shape() override { return &rectangle_; }
    const Rectangle& rectangle() const { return rectangle_; }

    static KwRegion* make(KwModel* model, const QVariantMap& map) { return new TestRectPatch(model, map); }

private:
    void renderMask()
    {
        const QRectF rect = rectangle_.rect();
        const int d = model()->resolutionDivisor();
        const QRect w(int(rect.x()) / d, int(rect.y()) / d, int(rect.width()) / d, int(rect.height()) / d);
        QImage mask(w.size(), QImage::Format_Indexed8);
        mask.fill(1);
        mask.setOffset(w.topLeft());
        setMask(mask);
    }
    Rectangle rectangle_;
};

/// Installs the test kind's maker for type 0 while it lives.
struct TestPatchKind {
    TestPatchKind() { ArrowTarget::setPatchMaker(ArrowTarget::RectPatchType, &TestRectPatch::make); }
    ~TestPatchKind() { ArrowTarget::setPatchMaker(ArrowTarget::RectPatchType, nullptr); }
};

/// Whether two views hold the same pixels (rows compared over the width).
template <class Channel>
bool samePixels(const RgbaView<Channel>& a, const RgbaView<Channel>& b)
{
    if (a.width != b.width || a.height != b.height || a.empty() || b.empty())
        return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width) * RgbaView<Channel>::kPixelBytes) != 0)
            return false;
    return true;
}

inline bool samePixels(const TsSourceImage& a, const TsSourceImage& b)
{
    return a.depthMode() == TsSourceImage::Buffer16Pixels ? samePixels(a.view16(), b.view16())
                                                          : samePixels(a.view8(), b.view8());
}

} // namespace projecttest
