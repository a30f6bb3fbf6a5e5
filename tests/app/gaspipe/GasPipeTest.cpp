#include "io/GasPipe.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

namespace {

class GasPipeTest : public ::testing::Test {
protected:
    void SetUp() override { GasPipe::reset(); }
    void TearDown() override { GasPipe::reset(); }

    QString write(const QString& name, const QByteArray& xml)
    {
        const QString path = folder_.path() + '/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml);
        return path;
    }

    QString loadError()
    {
        try {
            GasPipe::load();
        } catch (const GasPipe::Error& error) {
            return QString::fromStdString(error.what());
        }
        return {};
    }

    /// A control file naming input (none when null) and output.
    static QByteArray jobXml(const char* input, const char* output)
    {
        QByteArray xml = "<j>";
        if (input)
            xml += QByteArray("<i id='imageIn' src='") + input + "'/>";
        return xml + "<o id='imageOut' src='" + output + "'/></j>";
    }

    QTemporaryDir folder_;
};

struct PathCase {
    const char* what;
    const char* xml;
    const char* input;    // expected, relative to the control file's folder
    const char* output;
};

TEST_F(GasPipeTest, FindsImagesByIdAnywhereTheLaterDuplicateWinning)
{
    const PathCase cases[] = {
        {"nested ids under any element name",
         "<job><a><b><picture id='imageIn' src='a.png'/></b></a><c id='imageOut' "
         "src='out/b.png'/></job>",
         "a.png", "out/b.png"},
        {"a later duplicate replaces an earlier one",
         "<r><x id='imageOut' src='first.png'/><y id='imageIn' src='in.png'/>"
         "<z><w id='imageOut' src='second.png'/></z></r>",
         "in.png", "second.png"},
        {"a child comes after its parent",
         "<r id='imageIn' src='parent.png'><k id='imageIn' src='child.png'/>"
         "<o id='imageOut' src='o.png'/></r>",
         "child.png", "o.png"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        GasPipe::create(write("jobs/c.qrlx", c.xml));
        ASSERT_TRUE(GasPipe::load());
        const QString jobs = folder_.path() + "/jobs/";
        EXPECT_EQ(GasPipe::inputImagePath(), jobs + c.input);
        EXPECT_EQ(GasPipe::outputImagePath(), jobs + c.output);
        EXPECT_TRUE(GasPipe::instance()->attribute("nothing", "src").isEmpty());
        EXPECT_TRUE(GasPipe::instance()->attribute("imageIn", "absent").isEmpty());
    }
}

TEST_F(GasPipeTest, RelativeControlFileGivesAbsoluteImagePaths)
{
    write("jobs/c.qrlx", "<j><i id='imageIn' src='a.png'/><o id='imageOut' src='b.png'/></j>");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    GasPipe::create("jobs/c.qrlx");
    const bool loaded = GasPipe::load();
    QDir::setCurrent(before);
    ASSERT_TRUE(loaded);
    const QString jobs = QFileInfo(folder_.path() + "/jobs").absoluteFilePath();
    EXPECT_EQ(GasPipe::inputImagePath(), jobs + "/a.png");
    EXPECT_EQ(GasPipe::outputImagePath(), jobs + "/b.png");
}

TEST_F(GasPipeTest, ReloadAfterEditReadsTheNewVersion)
{
    const QString path =
        write("c.qrlx", "<j><i id='imageIn' src='a.png'/><o id='imageOut' src='b.png'/>"
                        "<n id='note' text='first'/></j>");
    GasPipe::create(path);
    ASSERT_TRUE(GasPipe::load());
    write("c.qrlx", "<j><i id='imageIn' src='c.png'/><o id='imageOut' src='d.png'/></j>");
    ASSERT_TRUE(GasPipe::load());
    EXPECT_EQ(GasPipe::inputImagePath(), folder_.path() + "/c.png");
    EXPECT_EQ(GasPipe::outputImagePath(), folder_.path() + "/d.png");
    EXPECT_TRUE(GasPipe::instance()->elementById("note").isNull());
}

TEST_F(GasPipeTest, FailedLoadsKeepTheLastGoodPaths)
{
    const QString path =
        write("c.qrlx", "<j><i id='imageIn' src='a.png'/><o id='imageOut' src='b.png'/></j>");
    GasPipe::create(path);
    ASSERT_TRUE(GasPipe::load());

    write("c.qrlx", "<j><i id='imageIn' src='x.png'/><unclosed></j>");
    EXPECT_FALSE(GasPipe::load());
    EXPECT_EQ(GasPipe::inputImagePath(), folder_.path() + "/a.png");
    EXPECT_EQ(GasPipe::instance()->attribute("imageIn", "src"), "a.png");

    const QString missing = folder_.path() + "/missing.qrlx";
    GasPipe::create(missing);
    EXPECT_EQ(loadError(), "Unable to open XML control file: " + missing);
    EXPECT_EQ(GasPipe::inputImagePath(), folder_.path() + "/a.png");
    EXPECT_EQ(GasPipe::outputImagePath(), folder_.path() + "/b.png");
}

struct UnsafeCase {
    const char* what;
    const char* input;    // nullptr: no "imageIn" element
    const char* output;
    const char* named;    // the path the error names
};

TEST_F(GasPipeTest, RefusesSourcesOutsideTheFolderAndOutputOverInputOrControlFile)
{
    const UnsafeCase cases[] = {
        {"empty input", "", "b.png", ""},
        {"missing input element", nullptr, "b.png", ""},
        {"absolute input", "/etc/passwd", "b.png", "/etc/passwd"},
        {"input above the folder", "../a.png", "b.png", "../a.png"},
        {"output leading out through a sub-folder", "a.png", "sub/../../b.png", "sub/../../b.png"},
        {"output is the parent folder", "a.png", "..", ".."},
        {"output names the input", "a.png", "./a.png", "./a.png"},
        {"output is a link to the input", "a.png", "same.png", "same.png"},
        // The run would write its PNG over its own control file, or read it as the image.
        {"output names the control file", "a.png", "bad.qrlx", "bad.qrlx"},
        {"output is a link to the control file", "a.png", "job.png", "job.png"},
        {"input names the control file", "./bad.qrlx", "b.png", "./bad.qrlx"},
        // A name ending in "/" or "." names a folder: the run would write its file under
        // another name than the one it tells.
        {"output ends in a slash", "a.png", "out.png/", "out.png/"},
        {"output ends in a dot", "a.png", "sub/.", "sub/."},
        {"input ends in a slash", "a.png/", "b.png", "a.png/"},
    };
    write("a.png", "not read");
    ASSERT_TRUE(QFile::link(folder_.path() + "/a.png", folder_.path() + "/same.png"));
    ASSERT_TRUE(QFile::link(folder_.path() + "/bad.qrlx", folder_.path() + "/job.png"));
    const QString good =
        write("good.qrlx", "<j><i id='imageIn' src='a.png'/><o id='imageOut' src='b.png'/></j>");
    for (const UnsafeCase& c : cases) {
        SCOPED_TRACE(c.what);
        GasPipe::create(good);
        ASSERT_TRUE(GasPipe::load());
        GasPipe::create(write("bad.qrlx", jobXml(c.input, c.output)));
        EXPECT_EQ(loadError(), QString("Unsafe image path in XML control file: ") + c.named);
        EXPECT_EQ(GasPipe::inputImagePath(), folder_.path() + "/a.png");
        EXPECT_EQ(GasPipe::outputImagePath(), folder_.path() + "/b.png");
    }
}

// Links are followed to where they lead: a name, a folder on the way or a dangling link
// that leaves the job folder is refused, whatever the text of the name says.
TEST_F(GasPipeTest, RefusesLinksThatLeadOutOfTheFolder)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/victim.png";
    {
        QFile victim(outside);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("kept");
    }
    const QString jobs = folder_.path() + "/jobs";
    write("jobs/a.png", "not read");
    ASSERT_TRUE(QFile::link(outside, jobs + "/out.png"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), jobs + "/linked"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/nothing.png", jobs + "/dangling.png"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/gone", jobs + "/gonedir"));
    QDir().mkpath(jobs + "/sub");
    const UnsafeCase cases[] = {
        {"output is a link to a file elsewhere", "a.png", "out.png", "out.png"},
        {"output through a linked folder", "a.png", "linked/b.png", "linked/b.png"},
        {"input through a linked folder", "linked/victim.png", "b.png", "linked/victim.png"},
        {"input is a link to a file elsewhere", "out.png", "b.png", "out.png"},
        {"output is a dangling link", "a.png", "dangling.png", "dangling.png"},
        {"output under a dangling folder link", "a.png", "gonedir/b.png", "gonedir/b.png"},
        {"up from a linked folder", "a.png", "linked/../b.png", "linked/../b.png"},
    };
    for (const UnsafeCase& c : cases) {
        SCOPED_TRACE(c.what);
        GasPipe::create(write("jobs/bad.qrlx", jobXml(c.input, c.output)));
        EXPECT_EQ(loadError(), QString("Unsafe image path in XML control file: ") + c.named);
        EXPECT_TRUE(GasPipe::outputImagePath().isEmpty());
    }
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "kept");

    // Links that stay inside, and a job folder reached through a link, are fine.
    ASSERT_TRUE(QFile::link(jobs + "/a.png", jobs + "/alias.png"));
    ASSERT_TRUE(QFile::link(jobs + "/sub", jobs + "/sublink"));
    ASSERT_TRUE(QFile::link(jobs, folder_.path() + "/joblink"));
    write("jobs/good.qrlx", "<j><i id='imageIn' src='alias.png'/><o id='imageOut' src='sublink/b.png'/></j>");
    GasPipe::create(folder_.path() + "/joblink/good.qrlx");
    ASSERT_TRUE(GasPipe::load());
    EXPECT_EQ(GasPipe::outputImagePath(), folder_.path() + "/joblink/sublink/b.png");
}

// A file nested far deeper than any control file is refused at once, without building
// its document (the document's tree costs more than linear time and stack in the depth):
// as deep as a file within the size limit can be.
TEST_F(GasPipeTest, DeepNestingIsRefusedAndModestNestingIsIndexed)
{
    const int deep = int(GasPipe::kMaxControlFileBytes / 8);
    QByteArray xml = "<j><i id='imageIn' src='a.png'/><o id='imageOut' src='b.png'/>";
    xml += QByteArray("<n>").repeated(deep) + QByteArray("</n>").repeated(deep) + "</j>";
    const QString path = write("deep.qrlx", xml);
    GasPipe::create(path);
    EXPECT_EQ(loadError(), "XML control file nested too deeply: " + path);
    EXPECT_TRUE(GasPipe::inputImagePath().isEmpty());

    const int modest = 200;
    QByteArray nested = QByteArray("<n>").repeated(modest) + "<i id='imageIn' src='a.png'/>"
                      + QByteArray("</n>").repeated(modest) + "<o id='imageOut' src='b.png'/>";
    GasPipe::create(write("modest.qrlx", "<j>" + nested + "</j>"));
    ASSERT_TRUE(GasPipe::load());
    EXPECT_EQ(GasPipe::inputImagePath(), folder_.path() + "/a.png");
    EXPECT_EQ(GasPipe::outputImagePath(), folder_.path() + "/b.png");
}

// A control file larger than any job needs is refused before it is read: a file of millions
// of small elements made a document tree of gigabytes. One just inside the limit is read.
TEST_F(GasPipeTest, AFileLargerThanAnyJobIsRefusedUnread)
{
    const QByteArray job = jobXml("a.png", "b.png");
    const auto padded = [&](qint64 size) {
        const QByteArray open = "<j><!--";
        const QByteArray close = "-->" + job + "</j>";
        return open + QByteArray(size - open.size() - close.size(), 'x') + close;
    };
    const QString fits = write("fits.qrlx", padded(GasPipe::kMaxControlFileBytes));
    GasPipe::create(fits);
    ASSERT_TRUE(GasPipe::load());
    EXPECT_EQ(GasPipe::outputImagePath(), folder_.path() + "/b.png");

    GasPipe::reset();
    const QString large = write("large.qrlx", padded(GasPipe::kMaxControlFileBytes + 1));
    GasPipe::create(large);
    EXPECT_EQ(loadError(), "XML control file too large: " + large);
    EXPECT_TRUE(GasPipe::outputImagePath().isEmpty());
}

// A control file that grows after its size was looked at (written while it is read) is read
// one byte past the limit and no further, and refused: its size on opening bounds nothing.
TEST_F(GasPipeTest, AFileGrownAfterItsSizeWasCheckedIsReadOnlyToTheLimit)
{
    const QString path = write("growing.qrlx", jobXml("a.png", "b.png"));
    constexpr off_t kGrown = off_t{16} << 20; // zeros, a sparse file
    int sharedOffset = -1; // a duplicate of the reader's descriptor, sharing its file offset
    GasPipe::setSizeCheckedProbeForTesting([&](QFile& file) {
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), kGrown), 0);
        sharedOffset = ::dup(file.handle());
    });
    GasPipe::create(path);
    const QString error = loadError();
    GasPipe::setSizeCheckedProbeForTesting({});
    ASSERT_GE(sharedOffset, 0);
    const off_t read = ::lseek(sharedOffset, 0, SEEK_CUR);
    ::close(sharedOffset);
    EXPECT_EQ(error, "XML control file too large: " + path);
    EXPECT_GT(read, GasPipe::kMaxControlFileBytes);
    EXPECT_LE(read, 2 * GasPipe::kMaxControlFileBytes) << "of " << kGrown << " bytes";
    EXPECT_TRUE(GasPipe::outputImagePath().isEmpty());
}

TEST_F(GasPipeTest, InsideTheFolderIsAccepted)
{
    GasPipe::create(write("c.qrlx", "<j><i id='imageIn' src='in/a.png'/>"
                                    "<o id='imageOut' src='x/../b.png'/></j>"));
    ASSERT_TRUE(GasPipe::load());
    EXPECT_EQ(GasPipe::outputImagePath(), folder_.path() + "/x/../b.png");
}

} // namespace
