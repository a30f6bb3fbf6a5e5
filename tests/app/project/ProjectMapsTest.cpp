// The project maps of the document's classes through the file layout: images of every
// depth, strokes, shapes, forced edges and Patches come back as they were.

#include "project/ProjectTestSupport.h"

#include "sourceimage/SourceImageFixture.h"
#include "support/AppTestSupport.h"
#include "support/ShapeTestDocument.h"

#include "model/Brushing.h"
#include "model/ForcedEdge.h"
#include "model/Polygon.h"
#include "model/SegmentationStuff.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace project_maps_test {

using namespace projecttest;
using sourceimagetest::HostBuffer;

// Every channel carries a value that 8 bits can't hold, so a path that narrows the pixels on the
// way fails the comparison. At (4, 5) red is 257 * 4 + 3 = 1031; cut to 8 bits and widened again
// it would be 1028. Red stays within 16 bits up to x = 254 and green up to y = 65, so keep the
// images small.
QImage rgba64Ramp(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA64);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor::fromRgba64(QRgba64::fromRgba64(257 * x + 3, 1000 * y + 1, 65535 - x, 40000 + y)));
    return image;
}

// Fills the four channels with values from 0 to `top`, varying by column and row so that shifted
// or swapped pixels show. With top 255, pixel (6, 4) gets 226, 364 % 255 = 109, 249 and 251. The
// last two count down from `top`, so neither width nor height may go beyond it, or the subtraction
// would wrap.
template <class Channel>
void rampFill(HostBuffer<Channel>& buffer, int top)
{
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x) {
            Channel* p = buffer.pixel(x, y);
            p[0] = Channel((x * 37 + y) % top), p[1] = Channel((y * 91) % top), p[2] = Channel(top - x), p[3] = Channel(top - y);
        }
}

// Each image goes through toVariant(), the stream and the map constructor, and the result is
// compared with the one still in memory. samePixels() answers false for empty views, so two images
// without pixels can't pass as equal.
TEST(ProjectMaps, SourceImagesOfEveryDepthComeBackWithTheirPixels)
{
    HostBuffer<std::uint8_t> host8(7, 5, 32); // padded rows
    rampFill(host8, 255);
    HostBuffer<std::uint16_t> host16(6, 4);
    rampFill(host16, 32768);
    struct Case {
        const char* name;
        std::unique_ptr<TsSourceImage> image;
        int depthMode, pixelType;
    };
    // Depth mode alone doesn't tell the cases apart: the 16-bit image and the 16-bit host layer
    // both have mode 1 and differ in pixel type, 2 against 3. Both values therefore have to
    // survive the file.
    Case cases[] = {
        {"toolkit image", std::make_unique<TsSourceImage>(rampImage(9, 7)), 0, 1},
        {"16-bit image", std::make_unique<TsSourceImage>(rgba64Ramp(5, 6)), 1, 2},
        {"8-bit host layer", std::make_unique<TsSourceImage>(host8.view(), QString("layer 8")), 2, 1},
        {"16-bit host layer", std::make_unique<TsSourceImage>(host16.view(), QString("layer 16")), 1, 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.image->valid());
        const TsSourceImage back(throughStream(c.image->toVariant()));
        EXPECT_TRUE(back.valid());
        EXPECT_EQ(back.depthMode(), c.depthMode);
        EXPECT_EQ(back.pixelType(), c.pixelType);
        EXPECT_EQ(back.fileName(), c.image->fileName());
        EXPECT_TRUE(samePixels(back, *c.image));
        EXPECT_EQ(back.imageCheckValue(), c.image->imageCheckValue());
        // The display state isn't carried over as current: a restored image starts out stale.
        EXPECT_TRUE(back.displayStale());
    }
}

TEST(ProjectMaps, SourceImageMapsWithoutPixelsOrWithClashingModesAreNotValid)
{
    // Removing the two keys gives the map shape of an older file; the reader then falls back to
    // depth mode 0 and pixel type 1.
    const TsSourceImage toolkit(rampImage(4, 3));
    QVariantMap old = toolkit.toVariant();
    old.remove("format_");
    old.remove("imageMaster_");
    const TsSourceImage oldFile(old);
    EXPECT_TRUE(oldFile.valid()) << "an old file's image map is a toolkit image";
    EXPECT_EQ(oldFile.depthMode(), 0);
    EXPECT_EQ(oldFile.pixelType(), 1);

    const TsSourceImage wide(rgba64Ramp(4, 3));
    HostBuffer<std::uint8_t> host8(4, 3);
    rampFill(host8, 255);
    // Same 4 x 3 size as `wide`, so in the case that uses it the PNG's depth is what clashes, not
    // its dimensions.
    const QVariant png8 = TsSourceImage(host8.view(), QString("8")).toVariant().value("imageImage_");
    // Takes the map by value, so each case below is a valid map with one entry replaced and its
    // refusal comes from that entry.
    const auto with = [](QVariantMap map, const char* key, const QVariant& value) {
        map.insert(key, value);
        return map;
    };
    const struct {
        const char* name;
        QVariantMap map;
    } cases[] = {
        {"not valid when saved", with(toolkit.toVariant(), "valid_", false)},
        {"16-bit mode with pixel type 1", with(wide.toVariant(), "format_", 1)},
        {"toolkit mode with pixel type 2", with(toolkit.toVariant(), "format_", 2)},
        {"unknown depth mode", with(toolkit.toVariant(), "imageMaster_", 5)},
        {"bytes that are no PNG", with(wide.toVariant(), "imageImage_", QByteArray("x"))},
        {"8-bit PNG for a 16-bit buffer", with(wide.toVariant(), "imageImage_", png8)},
        {"no pixels", QVariantMap{{"valid_", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TsSourceImage image(c.map);
        EXPECT_FALSE(image.valid());
        // A refused image must also expose no pixel data, not merely report itself as not valid.
        EXPECT_EQ(image.descriptor().data, nullptr);
    }
}

TEST(ProjectMaps, BrushStrokesComeBackWithTheirPixelsPathRectangleAndColour)
{
    ShapeTestDocument document(40, 30, 2);
    // The size is set on the class, not on a stroke, so it comes before the stroke is made and
    // drawn.
    Brushing::setBrushSize(3);
    Brushing stroke(QColor(10, 200, 30, 128));
    stroke.beginStroke({6, 6});
    stroke.strokeTo({30, 20});
    stroke.strokeTo({34, 4});

    const Brushing back(throughStream(stroke.toVariant()));
    // Sizes must agree before the loop, which reads both strokes at the same coordinates.
    ASSERT_EQ(back.size(), stroke.size());
    int strokePixels = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            ASSERT_EQ(back.pixelIndex(x, y), stroke.pixelIndex(x, y)) << x << ", " << y;
            strokePixels += back.pixelIndex(x, y);
        }
    // Two blank strokes would match pixel for pixel; the sum of the indices shows that something
    // was drawn.
    EXPECT_GT(strokePixels, 20);
    EXPECT_EQ(back.colorTable(), stroke.colorTable());
    EXPECT_EQ(back.path(), stroke.path());
    EXPECT_EQ(back.strokeRect(), stroke.strokeRect());
    EXPECT_EQ(back.colour(), stroke.colour());
    // The last point is not restored: the stroke ended at (34, 4), yet the loaded one has the
    // default point (0, 0).
    EXPECT_EQ(back.lastPoint(), QPointF());
}

TEST(ProjectMaps, ShapesComeBackAndPatchRectanglesTakeTheSnapOfTheirMaker)
{
    ShapeTestDocument document(40, 30, 1);
    ts::Polygon edge(QPointF(1, 2), false);
    edge.addPoint({10.5, 4});
    edge.addPoint({12, 20});
    ts::Polygon patch(QPointF(3, 3), true);
    patch.addPoint({9, 3});
    patch.addPoint({6, 8});
    // One open and one closed shape, so a loader that assumed either state would fail on the
    // other.
    for (const ts::Polygon* polygon : {&edge, &patch}) {
        const ts::Polygon back(throughStream(polygon->toVariant()));
        EXPECT_EQ(back.points(), polygon->points());
        EXPECT_EQ(back.isClosed(), polygon->isClosed());
    }

    // Made without snapping, so the fractional corners 2.5 and 11.5 reach the map as they are. The
    // Rectangle read back with snapping on must still have them: loading doesn't snap the stored
    // corners again.
    Rectangle unsnapped(false, {2.5, 3});
    unsnapped.setCorner({17, 11.5});
    const QVariantMap map = throughStream(unsnapped.toVariant());
    EXPECT_EQ(map.value("snap_").toInt(), 0);
    const Rectangle patchRect(map, true);
    EXPECT_EQ(patchRect.rect(), unsnapped.rect());
    EXPECT_EQ(patchRect.corner1(), unsnapped.corner1());
    EXPECT_TRUE(patchRect.snaps()) << "the stored snap_ is not read";
}

TEST(ProjectMaps, ForcedEdgesAndPatchesKeepTheirOwnSettings)
{
    ShapeTestDocument document(40, 30, 1);
    KwModel& model = document.model();
    // Must live through the loop below: without a maker for type 0, fromVariantMap() answers null
    // for the Patch.
    TestPatchKind kind;

    auto* edge = new ForcedEdge(&model, 2, 3, 7);
    edge->polygon().addPoint({20, 25});
    TestRectPatch patch(&model, QRectF(4, 4, 12, 8));
    // These settings are given explicitly so that the restored Patch has to take them from the map
    // rather than keep what a new Patch starts with.
    patch.segmentation().options().sensitivity.current = 77;
    patch.segmentation().options().width.applied = 9;
    patch.segmentation().options().widthInImageCoords = 12;
    patch.segmentation().setChecked(true);
    patch.blending().blendRatioF_ = 0.35f;
    patch.blending().feather_ = 11;
    patch.blending().isMembrane_ = true;
    patch.blending().bgOverride_ = std::make_unique<KwColor>("Background Override", "bg", 0, QColor(1, 2, 3));
    patch.setProtected(true);

    // The casts give both pointers one type, which the braced list needs.
    for (ArrowTarget* target : {static_cast<ArrowTarget*>(edge), static_cast<ArrowTarget*>(&patch)}) {
        const QVariantMap map = throughStream(target->toVariant());
        // The caller owns the restored target, and the model doesn't list it. The targets are
        // compared through their maps, so nested settings are covered without naming each one.
        std::unique_ptr<ArrowTarget> back(ArrowTarget::fromVariantMap(&model, map));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->isForcedEdge(), target->isForcedEdge());
        EXPECT_EQ(back->toVariant(), target->toVariant());
        EXPECT_FALSE(model.arrowTargets().contains(back.get())) << "the loader adds restored targets";
    }
    const QVariantMap unknown{{"type", 7}};
    EXPECT_EQ(ArrowTarget::fromVariantMap(&model, unknown), nullptr);
    EXPECT_EQ(ArrowTarget::fromVariantMap(&model, QVariantMap{{"type", 3}}), nullptr) << "an edge without points";
    // Has to follow the loop, which needs the maker. The same Patch map that loaded there now
    // gives null, as does an unknown type or an edge without its shape.
    ArrowTarget::setPatchMaker(ArrowTarget::RectPatchType, nullptr);
    EXPECT_EQ(ArrowTarget::fromVariantMap(&model, patch.toVariant()), nullptr) << "a kind without maker";
    delete edge;
}

} // namespace project_maps_test

} // namespace
