// The project maps of the three Patch kinds, through the project stream and the factory.

#include "support/ShapeTestDocument.h"

#include "model/BrushRegion.h"
#include "model/PolyRegion.h"
#include "model/RectRegion.h"
#include "project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Takes Patches to QVariantMaps and back and checks what survives the trip. The first test saves
// one Patch of each kind, passes its map through the project stream, lets
// ArrowTarget::fromVariantMap() choose the class, and compares the result with the Patch still in
// memory. The second skips the stream: it alters a saved map by hand and gives it straight to the
// RectRegion constructor.
TEST(PatchMaps, EachKindComesBackAsItselfThroughTheStreamAndTheFactory)
{
    ShapeTestDocument doc(200, 120, 2);
    KwModel& model = doc.model();
    auto* rect = new RectRegion(&model, 11, 21);
    rect->rectangle().setCorner({81, 61});
    rect->setProtected(true);
    auto* poly = new PolyRegion(&model, 10, 10);
    poly->polygon().addPoint({90, 15});
    poly->polygon().addPoint({40, 100});
    poly->segmentation().setChecked(true);
    Brushing stroke(Qt::black);
    stroke.beginStroke({50, 50});
    stroke.strokeTo({120, 70});
    auto* brushed = new BrushRegion(&model, stroke);
    brushed->blending().feather_ = 7;

    struct Row {
        KwRegion* patch;
        int type;
        const char* shapeKey;
    };
    // The type number and the shape key go together: 0 with rectangle_, 1 with poly_, 2 with
    // brushing_. A saved project depends on both staying as they are.
    for (const Row& row : {Row{rect, 0, "rectangle_"}, Row{poly, 1, "poly_"}, Row{brushed, 2, "brushing_"}}) {
        SCOPED_TRACE(row.type);
        const QVariantMap map = projecttest::throughStream(row.patch->toVariant());
        EXPECT_EQ(map.value("type").toInt(), row.type);
        EXPECT_TRUE(map.contains("KwRegion"));
        EXPECT_TRUE(map.contains(row.shapeKey));
        // The caller owns the restored object, so it is freed at the end of each pass and is not
        // in the model's list.
        std::unique_ptr<ArrowTarget> back(ArrowTarget::fromVariantMap(&model, map));
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->asRegion(), nullptr);
        KwRegion* region = back->asRegion();
        EXPECT_EQ(region->toVariant().value("KwRegion"), row.patch->toVariant().value("KwRegion"));
        EXPECT_EQ(back->isBrushRegion(), row.type == 2);
        EXPECT_EQ(region->bounds(), row.patch->bounds());
        // Pixmaps compare by identity: the shapes are compared by the masks they render.
        const QImage mask = region->paintShape(), drawn = row.patch->paintShape();
        ASSERT_FALSE(mask.isNull());
        EXPECT_EQ(mask.offset(), drawn.offset());
        EXPECT_EQ(mask.convertToFormat(QImage::Format_Grayscale8), drawn.convertToFormat(QImage::Format_Grayscale8));
        EXPECT_FALSE(model.regions().contains(back->asRegion())) << "the loader adds restored Patches";
    }
}

TEST(PatchMaps, RestoredRectangleSnapsWhateverItsStoredSnap)
{
    ShapeTestDocument doc(200, 120, 4);
    RectRegion drawn(&doc.model(), 8, 8);
    drawn.rectangle().setCorner({40, 40});
    QVariantMap map = drawn.toVariant();
    QVariantMap rectangle = map.value("rectangle_").toMap();
    rectangle["snap_"] = 0;
    // value() returned a copy of the nested map, so the changed copy has to be put back or the
    // stored snap would stay as it was.
    map["rectangle_"] = rectangle;
    RectRegion restored(&doc.model(), map);
    EXPECT_TRUE(restored.rectangle().snaps());
    restored.rectangle().setCorner({30, 31});
    // With the grid at 4, the corner (30, 31) lands on (32, 32), and 32 - 8 gives the side of 24.
    EXPECT_EQ(restored.rectangle().rect(), QRectF(8, 8, 24, 24)) << "corners on the 4-pixel grid";
}

} // namespace
