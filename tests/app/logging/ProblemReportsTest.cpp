/*
 * Tests how crash notes are collected: checkProblemReports moves each .dmp file, with the log of
 * the same name if there is one, into the Event folder and tells the user in a single message box.
 * The fixture prepares the log folder and records the box, so the tests compare folder lists, file
 * contents and the exact text.
 */
#include "LogFixture.h"

#include "support/LogFolder.h"
#include "shell/ProblemReports.h"
#include "support/RecordingPrompter.h"

#include <vector>

namespace {

class ProblemReportsTest : public LogFixture {
public:
    void SetUp() override
    {
        // Must come first: it sets the state variable on which the log folder depends.
        LogFixture::SetUp();
        QString error;
        ASSERT_FALSE(establishLogDirectory(error).isEmpty()) << error.toStdString();
        event_ = folder() + "/Event";
    }

    // A crashed run: its crash note and its log, and a run that ended well.
    void plantReports()
    {
        plant(folder(), "2026.02.01_10.00.00.000.dmp", now(), "signal 11\n");
        plant(folder(), "2026.02.01_10.00.00.000.txt", now(), "crashed run\n");
        plant(folder(), "2026.02.02_10.00.00.000.txt", now(), "good run\n");
    }

    QString event_;
    RecordingPrompter prompter_;
};

TEST_F(ProblemReportsTest, MovesNotesWithTheirLogsIntoAnEmptiedEventFolder)
{
    plantReports();
    plant(folder(), "2026.02.03_10.00.00.000.dmp", now(), "signal 6\n");   // its log is gone
    // Left from an earlier collection. The target folder is emptied first, so neither this note
    // nor the file with an unrelated name may remain.
    plant(event_, "2025.12.01_10.00.00.000.dmp", now());
    plant(event_, "notes", now());
    const QString outside = plant(root_.path(), "outside.dmp", now());
    // A link is not taken for a crash note, whatever its ending: it stays in the log folder and
    // its target stays in place.
    ASSERT_TRUE(QFile::link(outside, folder() + "/linked.dmp"));

    EXPECT_TRUE(checkProblemReports(nullptr));

    EXPECT_EQ(names(event_),
              QStringList({"2026.02.01_10.00.00.000.dmp", "2026.02.01_10.00.00.000.txt",
                           "2026.02.03_10.00.00.000.dmp"}));
    EXPECT_EQ(readAll(event_ + "/2026.02.01_10.00.00.000.txt"), "crashed run\n");
    EXPECT_EQ(names(folder()), QStringList({"2026.02.02_10.00.00.000.txt", "linked.dmp"}));
    EXPECT_TRUE(QFile::exists(outside));

    ASSERT_EQ(prompter_.boxes.size(), 1u);
    const Prompter::Message& box = prompter_.boxes.front();
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, "Problem Reports Detected");
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    // The box shows the folder with links resolved, so the expected path is resolved too.
    EXPECT_EQ(box.text, "<p>Tessaro 3 recently shutdown unexpectedly.<br/>Log files were saved in:</p>"
                        "<p align='center'><font color='blue'>" + QFileInfo(event_).canonicalFilePath()
                            + "</font></p><p>Please help improve this product by emailing these files to:</p>"
                              "<p align='center'><font color='blue'>" + kDefaultProblemReportAddress
                            + "</font></p><p>Thank you.</p>");
}

// A starting state in which the check must answer false, change no file and show no box.
struct Untouched {
    const char* what;
    bool dumps;              // plant a crashed run
    const char* eventFile;   // a file where the "Event" folder belongs, or nullptr
};

TEST_F(ProblemReportsTest, WithoutDumpsOrWithoutAnEventFolderNothingIsTouched)
{
    const Untouched cases[] = {
        {"no crash note", false, nullptr},
        {"a file named Event", true, "Event"},
    };
    for (const Untouched& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case planted, so that each list starts from a fresh folder.
        QDir(folder()).removeRecursively();
        QString error;
        ASSERT_FALSE(establishLogDirectory(error).isEmpty());
        plant(folder(), "2026.02.02_10.00.00.000.txt", now());
        if (c.dumps)
            plantReports();
        if (c.eventFile)
            plant(folder(), c.eventFile, now(), "not ours to remove\n");
        const QStringList before = names(folder());

        EXPECT_FALSE(checkProblemReports(nullptr));

        EXPECT_EQ(names(folder()), before);
        // Without notes to move, no Event folder may be created; with a file of that name, the
        // file must not be replaced by one.
        EXPECT_FALSE(QFileInfo(event_).isDir());
        if (c.eventFile) {
            EXPECT_EQ(readAll(event_), "not ours to remove\n");
        }
        EXPECT_TRUE(prompter_.boxes.empty());
    }
}

} // namespace
