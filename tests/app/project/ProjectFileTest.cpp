// Project files against the fake engine: the layout of a written file, a saved document
// loading back, an old file built byte by byte, the refusals with their messages, failed
// saves, and damaged copies of a file.

#include "project/LayoutReader.h"
#include "project/ProjectFixture.h"
#include "project/ProjectTestSupport.h"

#include "settings/SettingsTestSupport.h"
#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include "engine/SorvaneThread.h"
#include "io/BufferPng.h"
#include "io/MemoryBudget.h"
#include "model/BlendingStuff.h"
#include "model/Brushing.h"
#include "model/BrushRegion.h"
#include "model/ForcedEdge.h"
#include "model/KwStatusArray.h"
#include "model/PatchKinds.h"
#include "model/PolyRegion.h"
#include "model/ProjectFile.h"
#include "model/RectRegion.h"
#include "model/SegmentationStuff.h"
#include "support/Logger.h"
#include "support/RunMode.h"
#include "support/StatusMessageSink.h"

#include <QBitmap>
#include <QFile>
#include <QPainterPath>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace {

namespace project_file_test {

using namespace projecttest;
using settingstest::ScriptedPrompter;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ProjectFileTest : public ::testing::Test {
protected:
    ~ProjectFileTest() override
    {
        model.closeImage();
        waitForIdle(thread, 5000);
        runmode::set(runmode::Interactive);
    }

    void openImage(const QImage& image)
    {
        ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(image)));
        ASSERT_TRUE(waitForIdle(thread, 5000));
        ASSERT_NE(model.statusImage(), nullptr);
    }

    /// A document with a protected Patch of its own settings and two forced edges.
    void buildDocument(const QImage& image = rampImage(40, 30))
    {
        openImage(image);
        auto* patch = new TestRectPatch(&model, QRectF(4, 4, 16, 10));
        patch->blending().feather_ = 13;
        patch->segmentation().options().texture.current = 2;
        patch->addToModel();
        patch->setProtected(true);
        for (int i = 0; i < 2; ++i) {
            auto* edge = new ForcedEdge(&model, 3 + i, 20, 5 + i);
            edge->polygon().addPoint({30.0, 25.0 - i});
        }
        model.blending()->blendRatioF_ = 0.6f;
        model.segmentation()->options().sensitivity.current = 70;
        ASSERT_TRUE(waitForIdle(thread, 5000));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void expectOneWarning(const QString& text)
    {
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(prompter.messages[0].title, "Tessaro 3");
        EXPECT_EQ(prompter.messages[0].text, text);
        prompter.messages.clear();
    }
    void scriptWarning() { prompter.messageAnswers.push_back({QMessageBox::Ok, false}); }

    FakeSorvane fake;
    KwModel model;
    SorvaneThread thread;
    ScriptedPrompter prompter;
    TestPatchKind kind;
    QTemporaryDir dir;
};

TEST_F(ProjectFileTest, AWrittenFileHoldsTheHeaderAndEveryKeyWithItsType)
{
    buildDocument();
    ASSERT_TRUE(projectfile::saveProject(model, path("a.qrlp")));
    const QByteArray bytes = fileBytes(path("a.qrlp"));
    const Layout layout = readLayout(bytes);
    EXPECT_EQ(layout.magic, 0x08E11602u);
    EXPECT_EQ(layout.version, 11);
    EXPECT_EQ(layout.check, model.sourceImage()->imageCheckValue());
    EXPECT_EQ(layout.rootId, 8u);
    EXPECT_EQ(layout.end, std::size_t(bytes.size()));

    std::map<QString, LayoutEntry> expected;
    const auto id = [&expected](const QString& path, std::uint32_t type, const QString& user = {}) {
        expected[path] = {type, user};
    };
    for (const QString image : {"segImg_", "blendImg_"}) {
        id(image, 8);
        id(image + "/valid_", 1);
        id(image + "/filename_", 10);
        id(image + "/format_", 2);
        id(image + "/imageMaster_", 2);
        id(image + "/imageImage_", 70);
    }
    id("statusArray_", 70);
    id("resolution_", 2);
    id("arrowTargetList", 9);
    const auto edgeFinding = [&id](const QString& at) {
        id(at, 8);
        id(at + "/isChecked_", 1);
        id(at + "/edos_", 8);
        for (const QString option : {"sensitivity_", "width_", "texture_", "contrast_"}) {
            id(at + "/edos_/" + option, 9);
            for (int i = 0; i < 4; ++i)
                id(at + "/edos_/" + option + "/#" + QString::number(i), 2);
        }
        id(at + "/edos_/widthInImageCoords_", 2);
    };
    const auto blending = [&id](const QString& at) {
        id(at, 8);
        id(at + "/bos_", 8);
        const QString b = at + "/bos_/";
        for (const QString d : {"autoBlueWidthF_", "blendRatioF_", "choices1F_", "choices2F_", "membrane1F_"})
            id(b + d, 6);
        for (const QString f : {"isPatchBlendRatioTrackingImage_", "isChoices_", "isMembrane_", "isUniformBg_",
                                "fgChecked_", "bgChecked_"})
            id(b + f, 1);
        id(b + "feather_", 2);
        for (const QString c : {"fgOverride_", "bgOverride_"}) {
            id(b + c, 8);
            id(b + c + "/qColor_", 67);
            id(b + c + "/default_", 67);
            id(b + c + "/keyname_", 10);
            id(b + c + "/desc_", 10);
            id(b + c + "/persist_", 2);
        }
    };
    edgeFinding("imageSmeg_");
    blending("imageBlendage_");
    const QString patch = "arrowTargetList/#0/";
    id("arrowTargetList/#0", 8);
    id(patch + "type", 2);
    id(patch + "KwRegion", 8);
    edgeFinding(patch + "KwRegion/smeg_");
    blending(patch + "KwRegion/blendage_");
    id(patch + "KwRegion/isProtected_", 1);
    id(patch + "rectangle_", 8);
    id(patch + "rectangle_/rect_", 20);
    id(patch + "rectangle_/corner1_", 26);
    id(patch + "rectangle_/snap_", 2);
    for (const QString edge : {"arrowTargetList/#1", "arrowTargetList/#2"}) {
        id(edge, 8);
        id(edge + "/type", 2);
        id(edge + "/width_", 2);
        id(edge + "/poly_", 8);
        id(edge + "/poly_/qpoly_", 127, "QPolygonF");
        id(edge + "/poly_/openness_", 2);
    }
    for (const auto& [key, entry] : expected) {
        SCOPED_TRACE(key.toStdString());
        const auto found = layout.entries.find(key);
        ASSERT_NE(found, layout.entries.end());
        EXPECT_EQ(found->second.id, entry.id);
        EXPECT_EQ(found->second.userType, entry.userType);
    }
    EXPECT_EQ(layout.entries.size(), expected.size()) << "no key beyond the format's";
}

TEST_F(ProjectFileTest, BuffersAndStrokesUseTheirTypes)
{
    // A 16-bit image stores its pixels as a PNG in a byte array; a stroke its bitmap and path.
    openImage(rampImage(20, 10));
    QImage wide(6, 4, QImage::Format_RGBA64);
    wide.fill(QColor(1, 2, 3));
    Brushing stroke(Qt::red);
    stroke.beginStroke({2, 2});
    stroke.strokeTo({9, 5});
    const QVariantMap map{{"segImg_", TsSourceImage(wide).toVariant()}, {"stroke", stroke.toVariant()}};
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        variantstream::prepareStream(out);
        out << projectfile::kMagic << projectfile::kVersion << quint16(0);
        ASSERT_TRUE(variantstream::writeVariant(out, map));
    }
    const Layout layout = readLayout(bytes);
    EXPECT_EQ(layout.entries.at("segImg_/imageImage_").id, 12u);
    EXPECT_EQ(layout.entries.at("stroke/Bitmap").id, 73u);
    EXPECT_EQ(layout.entries.at("stroke/path_").id, 127u);
    EXPECT_EQ(layout.entries.at("stroke/path_").userType, "QPainterPath");
    EXPECT_EQ(layout.entries.at("stroke/boundingReducedRect_").id, 20u);
    EXPECT_EQ(layout.entries.at("stroke/color_").id, 67u);
}

TEST_F(ProjectFileTest, ASavedDocumentLoadsBack)
{
    buildDocument();
    const QVariantMap saved = model.saveState();
    const QList<QVariantMap> targets = [this] {
        QList<QVariantMap> maps;
        for (ArrowTarget* t : model.arrowTargets())
            maps.append(t->toVariant());
        return maps;
    }();
    ASSERT_TRUE(projectfile::saveProject(model, path("a.qrlp")));
    EXPECT_EQ(StatusMessageSink::instance().currentMessage(), "Saving project a.qrlp...");
    const std::size_t statusWrites = fake.calls("SvSetStatus").size();

    EXPECT_EQ(projectfile::loadProject(model, path("a.qrlp")), projectfile::LoadResult::Loaded);
    EXPECT_EQ(StatusMessageSink::instance().currentMessage(), "Loading Project a.qrlp...");
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "every wait cursor is gone";
    EXPECT_TRUE(prompter.messages.empty());
    ASSERT_EQ(model.regions().size(), 1);
    ASSERT_EQ(model.forcedEdges().size(), 2);
    QList<QVariantMap> restored;
    for (ArrowTarget* t : model.arrowTargets())
        restored.append(t->toVariant());
    EXPECT_EQ(restored, targets);
    EXPECT_TRUE(model.regions()[0]->isProtected());
    EXPECT_EQ(model.blending()->toVariant(), saved.value("imageBlendage_").toMap().value("bos_").toMap());
    EXPECT_EQ(model.segmentation()->options().sensitivity.current, 70);
    EXPECT_TRUE(samePixels(*model.sourceImage(), TsSourceImage(saved.value("segImg_").toMap())));
    EXPECT_EQ(fake.calls("SvSetStatus").size(), statusWrites + 1) << "the stored statuses reach the engine";
    EXPECT_TRUE(model.statusArray()->pendingStatus().isNull());
}

TEST_F(ProjectFileTest, APatchOfEachKindLoadsBackAsItsKindInItsPlace)
{
    registerPatchKinds(); // the document's own kinds, in place of the test kind
    openImage(rampImage(40, 30));
    auto* rect = new RectRegion(&model, 4, 4);
    rect->rectangle().setCorner({20, 14});
    auto* poly = new PolyRegion(&model, 22, 2);
    for (QPointF p : {QPointF(36, 4), QPointF(30, 12)})
        poly->polygon().addPoint(p);
    Brushing::setBrushSize(6);
    Brushing stroke(QColor(0, 0, 0, 0));
    stroke.beginStroke({10, 22});
    stroke.strokeTo({30, 24});
    new BrushRegion(&model, stroke);
    auto* edge = new ForcedEdge(&model, 2, 28, 7);
    edge->polygon().addPoint({38, 27});
    QList<QVariantMap> saved;
    for (ArrowTarget* t : model.arrowTargets())
        saved.append(t->toVariant());
    ASSERT_TRUE(projectfile::saveProject(model, path("kinds.qrlp")));

    ASSERT_EQ(projectfile::loadProject(model, path("kinds.qrlp")), projectfile::LoadResult::Loaded);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    ASSERT_EQ(model.regions().size(), 3);
    EXPECT_NE(dynamic_cast<RectRegion*>(model.regions()[0]), nullptr);
    EXPECT_NE(dynamic_cast<PolyRegion*>(model.regions()[1]), nullptr);
    EXPECT_NE(dynamic_cast<BrushRegion*>(model.regions()[2]), nullptr);
    QList<QVariantMap> restored;
    for (ArrowTarget* t : model.arrowTargets())
        restored.append(t->toVariant());
    // The brush Patch's bounds follow its sub-session's traced outline, which the fake
    // engine leaves empty: its stroke bits and path are what must come back.
    ASSERT_EQ(restored.size(), saved.size());
    for (int i : {0, 1, 3})
        EXPECT_EQ(restored[i], saved[i]) << "target " << i;
    const QVariantMap brushBefore = saved[2].value("brushing_").toMap();
    const QVariantMap brushAfter = restored[2].value("brushing_").toMap();
    EXPECT_EQ(restored[2].value("KwRegion"), saved[2].value("KwRegion"));
    EXPECT_EQ(brushAfter.value("path_").value<QPainterPath>(), brushBefore.value("path_").value<QPainterPath>());
    EXPECT_EQ(brushAfter.value("Bitmap").value<QBitmap>().toImage(), brushBefore.value("Bitmap").value<QBitmap>().toImage());
}

TEST_F(ProjectFileTest, AnOldFileBuiltByteByByteLoads)
{
    openImage(rampImage(20, 20));
    writeBytes(path("old.qrlp"), fixtureFile());
    ASSERT_EQ(projectfile::loadProject(model, path("old.qrlp")), projectfile::LoadResult::Loaded);
    ASSERT_TRUE(waitForIdle(thread, 5000));

    ASSERT_NE(model.sourceImage(), nullptr);
    EXPECT_EQ(model.sourceImage()->depthMode(), TsSourceImage::ToolkitPixels);
    EXPECT_EQ(model.sourceImage()->pixelType(), 1);
    EXPECT_EQ(model.sourceImage()->displayImage(), fixtureImage());
    EXPECT_EQ(model.sourceImage()->fileName(), "fixture.png");
    ASSERT_EQ(model.forcedEdges().size(), 1) << "the edge stored before the Patch is an edge";
    EXPECT_EQ(model.forcedEdges()[0]->width(), 4);
    EXPECT_EQ(model.forcedEdges()[0]->polygon().points().size(), 3);
    ASSERT_EQ(model.regions().size(), 1);
    KwRegion* patch = model.regions()[0];
    EXPECT_TRUE(patch->isProtected());
    EXPECT_EQ(patch->blending().feather_, 9);
    EXPECT_FLOAT_EQ(patch->blending().blendRatioF_, 0.7f);
    EXPECT_EQ(static_cast<TestRectPatch*>(patch)->rectangle().rect(), QRectF(2, 1, 4, 3));
    EXPECT_EQ(model.blending()->feather_, 3);
    EXPECT_EQ(model.segmentation()->options().sensitivity.current, 61);
    EXPECT_EQ(model.resolutionDivisor(), 1);
}

TEST_F(ProjectFileTest, OutsideTheInteractiveRunAProjectOfTheRunsImageKeepsTheRunsImages)
{
    runmode::set(runmode::XmlControlFile);
    auto* runImage = new TsSourceImage(fixtureImage());
    auto* runWorking = new TsSourceImage(fixtureImage());
    ASSERT_TRUE(model.setImage(runWorking, 1, runImage));
    ASSERT_TRUE(waitForIdle(thread, 5000));
    FixtureOptions options;
    options.check = runImage->imageCheckValue();
    options.sourcePng = Qt4Bytes::png(rampImage(8, 6)); // stored pixels of no interest here
    writeBytes(path("run.qrlp"), fixtureFile(options));

    EXPECT_EQ(projectfile::loadProject(model, path("run.qrlp")), projectfile::LoadResult::Loaded);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(model.sourceImage(), runImage);
    EXPECT_EQ(model.workingImage(), runWorking);
    EXPECT_EQ(model.regions().size(), 1);
    EXPECT_EQ(model.forcedEdges().size(), 1);
    model.closeImage();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    model.setImages(nullptr, nullptr); // the run's images are the run's to free
    delete runImage;
    delete runWorking;
}

TEST_F(ProjectFileTest, StatusImagesOfEitherEightBitFormRestoreTheirBytes)
{
    const QImage palette = fixtureStatus({8, 6});
    QImage grey(8, 6, QImage::Format_Grayscale8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            grey.scanLine(y)[x] = palette.constScanLine(y)[x];
    for (const QImage& stored : {palette, grey}) {
        const QImage bytes = statusBytesOf(QImage::fromData(Qt4Bytes::png(stored), "PNG"));
        ASSERT_FALSE(bytes.isNull());
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(QByteArray((const char*)bytes.constScanLine(y), 8), QByteArray((const char*)palette.constScanLine(y), 8));
    }
    EXPECT_TRUE(statusBytesOf(fixtureImage()).isNull()) << "a colour image holds no status bytes";
}

TEST_F(ProjectFileTest, RefusedFilesShowTheirMessageAndLeaveTheDocument)
{
    const QByteArray good = fixtureFile();
    QByteArray badMagic = good;
    badMagic[0] = 0x09;
    // The document map's count (after the 10-byte header, its type id and null flag) one
    // lower: the last entry, the Patches and forced edges, would be left unread.
    QByteArray shortCount = good;
    ASSERT_EQ(shortCount[18], 7);
    shortCount[18] = 6;
    const auto options = [](auto change) {
        FixtureOptions o;
        change(o);
        return fixtureFile(o);
    };
    const QString notFormat = "File is not of the correct format \n%1";
    const QString version = "Cannot load unsupported version %2 of qrlp file \n%1";
    const QString otherImage = "Cannot load qrlp file\n\n%1\n\nbecause it was not created from the current image";
    const QByteArray huge = claimedHugePng(8192, 8192);
    const quint16 runImageCheck = TsSourceImage(rampImage(40, 30)).imageCheckValue();
    // The log names the check that failed. Document images that claim 8192 x 8192 over a few
    // bytes of data would fail to decode: a refusal that names a check of their sizes was
    // made before any decode.
    const struct {
        const char* name;
        QByteArray bytes;
        int runMode;
        QString message; // %1 the path
        QString why;     // a part of the reason the log gives
    } cases[] = {
        {"wrong magic", badMagic, 0, notFormat, "magic number 0x09e11602"},
        {"version 7", options([](FixtureOptions& o) { o.version = 7; }), 0, version.arg("%1", "7"), "version 7"},
        {"version 12", options([](FixtureOptions& o) { o.version = 12; }), 0, version.arg("%1", "12"), "version 12"},
        {"other image in run mode 3", options([](FixtureOptions& o) { o.check = 1; }), 3, otherImage,
         "check value 1"},
        {"no resolution", options([](FixtureOptions& o) { o.divisor.reset(); }), 0, notFormat,
         "\"resolution_\" is 0, not 1, 2, 4 or 8"},
        {"resolution 0", options([](FixtureOptions& o) { o.divisor = 0; }), 0, notFormat, "\"resolution_\" is 0"},
        {"resolution 3", options([](FixtureOptions& o) { o.divisor = 3; }), 0, notFormat, "\"resolution_\" is 3"},
        {"truncated", good.left(good.size() / 2), 0, notFormat, "truncated"},
        {"header only", good.left(9), 0, notFormat, "truncated"},
        {"bytes after the map", good + QByteArray(3, '\0'), 0, notFormat, "3 bytes after the document map"},
        {"one entry fewer in the map's count", shortCount, 0, notFormat, "bytes after the document map"},
        {"status of another size", options([](FixtureOptions& o) { o.statusSize = {8, 5}; }), 0, notFormat,
         "the status array is 8 x 5, and the workspace of the 8 x 6 image at divisor 1 is 8 x 6"},
        {"8192 x 8192 images beside a 200 x 150 status array", options([&huge](FixtureOptions& o) {
             o.sourcePng = o.workingPng = huge;
             o.statusSize = {200, 150};
         }),
         0, notFormat, "the status array is 200 x 150, and the workspace of the 8192 x 8192 image at divisor 1"},
        {"a 16-bit 8192 x 8192 source beside an 8 x 6 working copy", options([](FixtureOptions& o) {
             o.sourcePng = claimedHugePng(8192, 8192, 16);
             o.sourceDepthMode = 1;
         }),
         0, notFormat, "the working copy is 8 x 6, the source image 8192 x 8192"},
        {"a second status array of 8192 x 8192 after one of the right size", options([&huge](FixtureOptions& o) {
             Qt4Bytes second;
             second.key("statusArray_").imagePng(huge);
             o.extraEntries = second.data;
             o.extraCount = 1;
         }),
         0, notFormat, "the status array is 8192 x 8192"},
        {"status of another size over the run's image", options([runImageCheck](FixtureOptions& o) {
             o.check = runImageCheck;
             o.statusSize = {200, 150};
         }),
         3, notFormat, "the status array is 200 x 150, and the workspace of the 40 x 30 image"},
        {"60000 x 60000 PNG", options([](FixtureOptions& o) { o.sourcePng = claimedHugePng(60000, 60000); }), 0,
         "Could not open file\n%1\n\nThe image is too large: 60000 x 60000 pixels, and at most 268435456 pixels "
         "can be opened.",
         "segImg_/imageImage_"},
    };
    openImage(rampImage(40, 30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runmode::set(c.runMode);
        const QString file = path(QString("%1.qrlp").arg(c.name));
        writeBytes(file, c.bytes);
        TsSourceImage* source = model.sourceImage();
        const int divisor = model.resolutionDivisor();
        const std::size_t calls = fake.calls().size();
        scriptWarning();
        LogCapture log;
        EXPECT_EQ(projectfile::loadProject(model, file), projectfile::LoadResult::Refused);
        expectOneWarning(c.message.arg(file));
        const QStringList lines = log.linesWith("Project file");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("Project file refused: " + logEscaped(c.message.arg(file)) + " ("))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.why)) << lines[0].toStdString();
        EXPECT_EQ(model.sourceImage(), source);
        EXPECT_EQ(model.resolutionDivisor(), divisor);
        EXPECT_TRUE(waitForIdle(thread, 5000));
        EXPECT_EQ(fake.calls().size(), calls) << "the engine saw nothing";
    }
    runmode::set(runmode::Interactive);
    scriptWarning();
    EXPECT_EQ(projectfile::loadProject(model, path("missing.qrlp")), projectfile::LoadResult::Refused);
    expectOneWarning("Could not open file\n" + path("missing.qrlp"));
}

// Stored Patches and forced edges that cannot be restored over the 8 x 6 image are counted
// and said, also Patches whose sub-session could never begin (they were deleted only after
// the box had counted them); shapes are bounded to the image before anything reads them (far
// coordinates overflowed the integer rectangles of rendering and repainting).
TEST_F(ProjectFileTest, TargetsThatCannotBeRestoredAreCountedAndShapesBoundedToTheImage)
{
    registerPatchKinds(); // the document's own kinds
    const auto region = [](Qt4Bytes& b, int type, const char* shapeKey) -> Qt4Bytes& {
        return b.map(3).key("type").integer(type).key("KwRegion").map(0).key(shapeKey);
    };
    const auto rect = [&region](Qt4Bytes& b, const QRectF& r, const QPointF& corner) {
        region(b, 0, "rectangle_").map(2).key("rect_").rectF(r).key("corner1_").pointF(corner);
    };
    const auto poly = [&region](Qt4Bytes& b, const QPolygonF& points) {
        region(b, 1, "poly_").map(2).key("qpoly_").polygon(points).key("openness_").integer(1);
    };
    const auto edge = [](Qt4Bytes& b, const QPolygonF& points, qint32 width) {
        b.map(3).key("type").integer(3).key("width_").integer(width).key("poly_").map(2);
        b.key("qpoly_").polygon(points).key("openness_").integer(0);
    };
    const auto brush = [&region](Qt4Bytes& b, QSize size) {
        QImage bits(size, QImage::Format_Mono);
        bits.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)}); // light pixels are the stroke
        bits.fill(0);
        for (int x = 2; x < 5; ++x)
            bits.setPixel(x, 2, 1);
        region(b, 2, "brushing_").map(2).key("Bitmap").id(73).u32(1).raw(Qt4Bytes::png(bits));
        b.key("boundingReducedRect_").rectF(QRectF(2, 2, 3, 1));
    };
    Qt4Bytes list;
    list.list(16);
    rect(list, {2, 1, 4, 3}, {2, 1});                                       // restored
    rect(list, {-1e300, -1e300, 2e300, 2e300}, {1e300, -1e300});              // restored, cut to the image
    rect(list, {20, 20, 4, 4}, {20, 20});                                   // outside
    rect(list, {3, 3, 0, 0}, {3, 3});                                       // no area
    // Masks over no pixel, whose sub-sessions could never begin:
    rect(list, {3.1, 2.1, 0.2, 0.2}, {3.1, 2.1});                           // between pixel centres
    region(list, 1, "poly_").map(2).key("qpoly_").polygon({QPointF(1, 1), QPointF(6, 1), QPointF(3, 5)});
    list.key("openness_").integer(0);                                       // open: no inside
    poly(list, {});                                                         // no points
    poly(list, {QPointF(1, 1), QPointF(5, 1), QPointF(1e300, 4)});          // a point far away
    poly(list, {QPointF(1, 1), QPointF(6, 1), QPointF(3, 5)});              // restored
    brush(list, {8, 6});                                                    // restored
    brush(list, {4, 4});                                                    // not the workspace size
    region(list, 2, "brushing_").map(0);                                    // no bitmap
    list.map(1).key("type").integer(9);                                     // unknown type
    edge(list, {QPointF(0, 0), QPointF(1e300, 1e300)}, 3);                  // a point far away
    edge(list, {QPointF(1, 1), QPointF(7, 5)}, 1000000000);                 // restored, width 16
    edge(list, {QPointF(1, 5), QPointF(7, 1)}, -1000000000);                // restored, width 2
    FixtureOptions options;
    options.targetList = list.data;
    writeBytes(path("targets.qrlp"), fixtureFile(options));
    openImage(rampImage(20, 20));

    scriptWarning();
    ASSERT_EQ(projectfile::loadProject(model, path("targets.qrlp")), projectfile::LoadResult::Loaded);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    expectOneWarning("Could not restore 10 of the 16 Patches and forced edges of\n" + path("targets.qrlp"));
    ASSERT_EQ(model.regions().size(), 4);
    ASSERT_EQ(model.forcedEdges().size(), 2);
    QList<QRectF> rects;
    QList<QPointF> corners;
    for (KwRegion* patch : model.regions())
        if (auto* r = dynamic_cast<RectRegion*>(patch)) {
            rects << r->rectangle().rect();
            corners << r->rectangle().corner1();
        }
    EXPECT_EQ(rects, QList<QRectF>({QRectF(2, 1, 4, 3), QRectF(0, 0, 8, 6)}));
    EXPECT_EQ(corners, QList<QPointF>({QPointF(2, 1), QPointF(8, 0)}));
    EXPECT_EQ(model.forcedEdges()[0]->width(), ForcedEdge::kMaxWidth);
    EXPECT_EQ(model.forcedEdges()[1]->width(), ForcedEdge::kMinWidth);

    // A project whose targets all restore says nothing.
    writeBytes(path("plain.qrlp"), fixtureFile());
    ASSERT_EQ(projectfile::loadProject(model, path("plain.qrlp")), projectfile::LoadResult::Loaded);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(ProjectFileTest, AFileWhoseDivisorGivesNoWorkspaceImageIsRefused)
{
    openImage(rampImage(40, 30));
    FixtureOptions options;
    options.divisor = 2;
    options.statusSize = {4, 3};
    writeBytes(path("half.qrlp"), fixtureFile(options));
    fake.scriptResults("SvScaleImage", {SvResult::Failure}); // as for an image smaller than the divisor
    TsSourceImage* source = model.sourceImage();
    scriptWarning();
    EXPECT_EQ(projectfile::loadProject(model, path("half.qrlp")), projectfile::LoadResult::Refused);
    expectOneWarning("File is not of the correct format \n" + path("half.qrlp"));
    EXPECT_EQ(model.sourceImage(), source);

    EXPECT_EQ(projectfile::loadProject(model, path("half.qrlp")), projectfile::LoadResult::Loaded);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(model.resolutionDivisor(), 2);
}

TEST_F(ProjectFileTest, HugeBufferPngsAreRefusedBeforeTheirMemoryIsTaken)
{
    RgbaBuffer16 buffer16;
    RgbaBuffer8 buffer8;
    EXPECT_FALSE(decodeRgbaPng(claimedHugePng(60000, 60000, 16), buffer16));
    EXPECT_FALSE(decodeRgbaPng(claimedHugePng(60000, 60000, 8), buffer8));
    EXPECT_FALSE(decodeRgbaPng(claimedHugePng(16, 16, 16), buffer16)) << "image data ends early";
    EXPECT_TRUE(buffer16.empty());
}

// Images and byte arrays under keys the document never reads are stepped over: neither
// counted against the machine nor decoded. Twenty 8192 x 8192 images (5.4 GB decoded) do not
// fit a machine of 8 GB, and their headers claim that size over a few bytes of data, so a
// decode of any of them would refuse the project as damaged.
TEST_F(ProjectFileTest, ImagesTheDocumentDoesNotReadAreNeitherCountedNorDecoded)
{
    const ScopedPhysicalMemory machine(std::uint64_t(8) << 30);
    FixtureOptions options;
    Qt4Bytes extra;
    for (int i = 0; i < 20; ++i)
        extra.key(QString("spare%1_").arg(i)).imagePng(claimedHugePng(8192, 8192));
    extra.key("spareBytes_").byteArray(claimedHugePng(60000, 60000, 16));
    options.extraEntries = extra.data;
    options.extraCount = 21;
    writeBytes(path("unread.qrlp"), fixtureFile(options));
    openImage(rampImage(40, 30));

    ASSERT_EQ(projectfile::loadProject(model, path("unread.qrlp")), projectfile::LoadResult::Loaded);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(model.sourceImage()->displayImage(), fixtureImage());
    EXPECT_EQ(model.regions().size(), 1);
}

// A project's images pass the checks an image file of their size passes, and then all of
// them together, before anything is decoded; the box names the cause as for an image file.
// The headers below claim their size over a few bytes of image data: a decode would fail as
// damage ("not of the correct format") instead, so each refusal shows no decode ran first.
// The projects of the last two cases agree in their sizes: source, working copy, status
// array and strokes of 16384 x 16384.
TEST_F(ProjectFileTest, ImagesTheMachineCannotHoldAreRefusedBeforeDecodingWithTheirCause)
{
    const auto project = [](int depthMode, const QByteArray& png, int brushImages = -1) {
        FixtureOptions o;
        o.sourceDepthMode = depthMode;
        o.sourcePng = png;
        if (brushImages >= 0) {
            o.workingPng = o.statusPng = png;
            Qt4Bytes list;
            list.list(quint32(brushImages));
            for (int i = 0; i < brushImages; ++i)
                list.map(2).key("type").integer(2).key("brushing_").map(1).key("Bitmap").imagePng(png);
            o.targetList = list.data;
        }
        return fixtureFile(o);
    };
    const QString couldNotOpen = "Could not open file\n%1\n\n";
    const QString memory = couldNotOpen
                           + "The image is too large for this computer: cutting out %2 pixels needs about %3 GB of "
                             "memory, and of its %4 GB at most %5 GB can be spared.";
    const QString nineGigabytes = memory.arg("%1", "12000 x 12000", "9.7", "8.0", "6.4");
    const QByteArray reported = claimedHugePng(16384, 16384, 8);
    const struct {
        const char* name;
        std::uint64_t machine;
        QByteArray bytes;
        QString message; // %1 the path
    } cases[] = {
        {"16-bit buffer on the machine of the report", std::uint64_t(24) << 30,
         project(1, claimedHugePng(16384, 16384, 16)), memory.arg("%1", "16384 x 16384", "22.0", "24.0", "19.2")},
        {"8-bit buffer", std::uint64_t(8) << 30, project(2, claimedHugePng(12000, 12000, 8)), nineGigabytes},
        {"toolkit image", std::uint64_t(8) << 30, project(0, claimedHugePng(12000, 12000, 8)), nineGigabytes},
        // Each of these fits alone (18.0 GB of 19.2), ten of them do not.
        {"ten 16384 x 16384 images on the machine of the report", std::uint64_t(24) << 30, project(0, reported, 7),
         couldNotOpen
             + "The project's images are too large for this computer together: they need about 26.0 GB of "
               "memory, and of its 24.0 GB at most 19.2 GB can be spared."},
        {"three of them fit together and reach the decode", std::uint64_t(24) << 30, project(0, reported, 0),
         "File is not of the correct format \n%1"},
    };
    openImage(rampImage(40, 30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedPhysicalMemory machine(c.machine);
        const QString file = path(QString("%1.qrlp").arg(c.name));
        writeBytes(file, c.bytes);
        TsSourceImage* source = model.sourceImage();
        const std::size_t calls = fake.calls().size();
        scriptWarning();
        EXPECT_EQ(projectfile::loadProject(model, file), projectfile::LoadResult::Refused);
        expectOneWarning(c.message.arg(file));
        EXPECT_EQ(model.sourceImage(), source);
        EXPECT_TRUE(waitForIdle(thread, 5000));
        EXPECT_EQ(fake.calls().size(), calls) << "the engine saw nothing";
    }
}

// Over a host's image the Patches are measured at the divisor the project brings, not at the
// one the image's workspace still has from the session before: at divisor 2 the corner
// Patch lies outside that workspace, at the project's 1 inside the new one.
TEST_F(ProjectFileTest, PatchesOverAHostImageAreMeasuredAtTheProjectsDivisor)
{
    registerPatchKinds();
    FixtureOptions options;
    openImage(rampImage(40, 30));
    model.changeResolution(2);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    Qt4Bytes corner;
    corner.list(1);
    const QRectF r(30, 20, 6, 6);
    corner.map(2).key("type").integer(0).key("rectangle_").map(2).key("rect_").rectF(r).key("corner1_").pointF(r.topLeft());
    options.targetList = corner.data;
    options.check = model.sourceImage()->imageCheckValue();
    options.statusSize = {40, 30};
    writeBytes(path("corner.qrlp"), fixtureFile(options));
    runmode::set(3);
    ASSERT_EQ(projectfile::loadProject(model, path("corner.qrlp")), projectfile::LoadResult::Loaded);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(model.resolutionDivisor(), 1);
    EXPECT_EQ(model.regions().size(), 1);
    runmode::set(runmode::Interactive); // the images are the model's to delete
}

TEST_F(ProjectFileTest, FailedSavesWarnAndKeepTheOldFile)
{
    buildDocument();
    writeBytes(path("file"), "not a folder");
    const QString inFile = path("file") + "/a.qrlp";
    scriptWarning();
    {
        LogCapture log;
        EXPECT_FALSE(projectfile::saveProject(model, inFile));
        const QStringList lines = log.linesWith(inFile);
        ASSERT_EQ(lines.size(), 1) << "the file's name and the reason in the log";
        EXPECT_TRUE(lines[0].contains("Could not save the project to"));
        EXPECT_TRUE(lines[0].endsWith(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << lines[0].toStdString();
    }
    expectOneWarning("Could not open file \n" + inFile + "\n\n" + QString::fromLocal8Bit(std::strerror(ENOTDIR)));

    // A device that fails part way: the process may write no file beyond 100 bytes. The box
    // gives the system's reason.
    const QByteArray old("the old project");
    writeBytes(path("old.qrlp"), old);
    scriptWarning();
    bool savedFile = true;
    {
        const FileSizeLimit limit(100);
        savedFile = projectfile::saveProject(model, path("old.qrlp"));
    }
    EXPECT_FALSE(savedFile);
    expectOneWarning("Could not save project to file\n" + path("old.qrlp") + "\n\n"
                     + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(fileBytes(path("old.qrlp")), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
}

// Truncated and bit-flipped copies of a document over a toolkit image and over a 16-bit one
// (whose pixels are a PNG the application decodes itself).
TEST_F(ProjectFileTest, DamagedCopiesOfAFileAreReadWithoutHarm)
{
    QImage wide(24, 20, QImage::Format_RGBA64);
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            wide.setPixelColor(x, y, QColor::fromRgba64(1000 * x, 3000 * y, 500, 65535));
    std::mt19937 random(27);
    for (const QImage& image : {rampImage(40, 30), wide}) {
        SCOPED_TRACE(image.format());
        buildDocument(image);
        const QByteArray good = projectfile::projectBytes(model);
        ASSERT_FALSE(good.isEmpty());
        ASSERT_EQ(projectfile::readProject(good, 0, nullptr).fault, projectfile::Fault::None);
        std::vector<QByteArray> corpus;
        for (qsizetype cut = 0; cut < good.size(); cut += 1 + cut / 8)
            corpus.push_back(good.left(cut));
        for (int i = 0; i < 300; ++i) {
            QByteArray flipped = good;
            for (int k = 0; k < 1 + i % 4; ++k)
                flipped[qsizetype(random() % std::uint32_t(good.size()))] ^= char(1 << (random() % 8));
            corpus.push_back(flipped);
        }
        int refused = 0;
        for (const QByteArray& bytes : corpus) {
            const projectfile::ProjectReading reading = projectfile::readProject(bytes, 0, nullptr);
            if (reading.fault != projectfile::Fault::None) {
                ++refused;
            } else {
                EXPECT_TRUE(projectStateUsable(reading.state, nullptr, 0));
            }
        }
        EXPECT_GT(refused, int(corpus.size()) / 2);
        model.closeImage();
        ASSERT_TRUE(waitForIdle(thread, 5000));
    }
}

} // namespace project_file_test

} // namespace
