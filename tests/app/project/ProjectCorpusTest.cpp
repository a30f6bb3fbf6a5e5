// The seed corpus of project_fuzz, kept in tests/app/project/corpus: small projects made by
// the program's own writer, over an 8-bit image at divisor 1 and a 16-bit one at divisor 2,
// each with marks, a Patch of every kind and a forced edge. The first case makes them (and
// writes them into the folder named by TESSARO_WRITE_PROJECT_CORPUS, which is how the kept
// files were made); the second reads the kept files back as a project load does.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/BrushRegion.h"
#include "model/ForcedEdge.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/PatchKinds.h"
#include "model/PolyRegion.h"
#include "model/ProjectFile.h"
#include "model/RectRegion.h"
#include "model/TsSourceImage.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

namespace project_corpus_test {

class ProjectCorpusTest : public ::testing::Test {
protected:
    ProjectCorpusTest() { registerPatchKinds(); }
    ~ProjectCorpusTest() override
    {
        model.closeImage();
        waitForIdle(thread, 5000);
    }

    /// The project of a document over image at the divisor, as the program writes it.
    QByteArray seed(const QImage& image, int divisor)
    {
        model.closeImage();
        EXPECT_TRUE(waitForIdle(thread, 5000));
        EXPECT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(image)));
        model.changeResolution(divisor);
        EXPECT_TRUE(waitForIdle(thread, 5000));
        SvImage* status = model.statusImage();
        if (!status)
            return {};
        auto* bytes = static_cast<unsigned char*>(status->data);
        for (int i = 0; i < status->width; ++i) {
            bytes[i] = SvPixelStatus::Keep;
            bytes[std::size_t(status->rowBytes) * (status->height - 1) + i] = SvPixelStatus::Delete | SvPixelStatus::Protected;
        }
        model.statusArray()->statusImageUpdated();
        auto* rect = new RectRegion(&model, 2, 2);
        rect->rectangle().setCorner({12, 9});
        auto* poly = new PolyRegion(&model, 14, 1);
        for (QPointF p : {QPointF(22, 3), QPointF(17, 10)})
            poly->polygon().addPoint(p);
        Brushing::setBrushSize(3);
        Brushing stroke(QColor(0, 0, 0, 0));
        stroke.beginStroke({4, 12});
        stroke.strokeTo({18, 13});
        new BrushRegion(&model, stroke);
        auto* edge = new ForcedEdge(&model, 1, 14, 4);
        edge->polygon().addPoint({23, 15});
        EXPECT_TRUE(waitForIdle(thread, 5000));
        return projectfile::projectBytes(model);
    }

    FakeSorvane fake;
    KwModel model;
    SorvaneThread thread;
};

TEST_F(ProjectCorpusTest, SeedProjectsAreSmallAndLoad)
{
    QImage wide(32, 24, QImage::Format_RGBA64);
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            wide.setPixelColor(x, y, QColor::fromRgba64(2000 * x, 2700 * y, 40000, 65535));
    const struct {
        const char* name;
        QImage image;
        int divisor;
    } seeds[] = {{"eight-bit.qrlp", rampImage(24, 16), 1}, {"sixteen-bit.qrlp", wide, 2}};
    const QString out = qEnvironmentVariable("TESSARO_WRITE_PROJECT_CORPUS");
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.name);
        const QByteArray bytes = seed(s.image, s.divisor);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_LT(bytes.size(), 12 * 1024) << "a seed stays a few KB";
        const projectfile::ProjectReading reading = projectfile::readProject(bytes, 0, nullptr);
        ASSERT_EQ(reading.fault, projectfile::Fault::None) << reading.why.toStdString();
        EXPECT_EQ(reading.state.map.value("arrowTargetList").toList().size(), 4);
        if (!out.isEmpty()) {
            QFile file(QDir(out).filePath(s.name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }
    }
}

TEST_F(ProjectCorpusTest, TheKeptSeedsLoadWithBothDepthsAndTheirPatches)
{
    const QDir corpus(QStringLiteral(TESSARO_PROJECT_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << "the corpus is kept in " << corpus.path().toStdString();
    QSet<int> depthModes;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        projectfile::ProjectReading reading = projectfile::readProject(file.readAll(), 0, nullptr);
        ASSERT_EQ(reading.fault, projectfile::Fault::None) << reading.why.toStdString();
        depthModes << reading.state.source->depthMode();
        EXPECT_EQ(reading.state.map.value("arrowTargetList").toList().size(), 4);
        EXPECT_EQ(model.restoreState(std::move(reading.state)), 0) << "every Patch and the edge restore";
        ASSERT_TRUE(waitForIdle(thread, 5000));
        model.closeImage();
        ASSERT_TRUE(waitForIdle(thread, 5000));
    }
    EXPECT_EQ(depthModes, QSet<int>({TsSourceImage::ToolkitPixels, TsSourceImage::Buffer16Pixels}));
}

} // namespace project_corpus_test

} // namespace
