// The entry point's protocol with the host, on stand-in plug-in objects: allocation and the
// data slot, the selectors' ends of an invocation, the result of every exception kind and
// its log line, Prepare's record fields, and the crash note.

#include "CHostPhotoshop.h"
#include "HostResults.h"
#include "PluginEntry.h"

#include "support/LogFolder.h"
#include "support/Logger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <variant>

#include <sys/mman.h>
#include <unistd.h>

namespace {

namespace selector_test {

using namespace hostplugin;

// Fakes built minus fakes destroyed, counted in the constructor and destructor. Zero after an
// invocation proves that the entry point deleted each object the test made, thrown ones included.
int liveFakes = 0;

/// A plug-in object whose selectors do what the test says.
class FakePlugin : public Plugin {
public:
    explicit FakePlugin(std::int16_t error = 0) : error_(error) { ++liveFakes; }
    ~FakePlugin() override { --liveFakes; }
    bool Message(std::int16_t selector, void*) override
    {
        // Counted before the hook runs, so a selector whose hook throws still counts as delivered.
        ++messages;
        if (onMessage)
            onMessage(selector);
        // True tells the entry point that the invocation is over and the object can go; any other
        // selector answers false and leaves the object in the slot.
        return selector == kSelectorAbout || selector == kSelectorFinish;
    }
    std::int16_t GetError() const override { return error_; }

    std::function<void(std::int16_t)> onMessage;
    int messages = 0;

private:
    std::int16_t error_;
};

class Entry : public ::testing::Test {
protected:
    Entry()
    {
        // Each test starts in the state of a library that has not allocated yet, whatever the
        // previous test left behind. The stale-slot test depends on this.
        fortesting::markFreshlyLoaded();
        // The factory runs inside the first call that allocates and copies storedError and
        // onMessage then, so a test must set both before that call; later changes do not reach the
        // object.
        fortesting::setPluginFactory([this] {
            fake = new FakePlugin(storedError);
            fake->onMessage = onMessage;
            return fake;
        });
    }
    ~Entry() override
    {
        // A test that stopped early may still have an object in the slot. Finish has to come
        // before the count below, or that object would be reported as leaked.
        if (slot)
            call(kSelectorFinish);
        // The installed factory captures this fixture, so it must not outlive it. An empty one
        // brings back the plug-in's own class, as the EntryFilter test shows.
        fortesting::setPluginFactory({});
        EXPECT_EQ(liveFakes, 0) << "every plug-in object is deleted";
    }

    std::int16_t call(std::int16_t selector, void* record = nullptr)
    {
        std::int16_t result = 0;
        PluginMain(selector, record ? record : &filter, &slot, &result);
        // The path is noted while the log is open, because a call that ends the invocation closes
        // the logger. After Prepare and a failing Start, logPath still holds what Prepare
        // recorded; the folder is searched only when the very first call also closed the log.
        if (Logger::instance())
            logPath = Logger::instance()->filePath();
        else if (logPath.isEmpty())   // a call that opened and closed the invocation's log
            logPath = newestLogFile();
        return result;
    }

    static QString newestLogFile()
    {
        QString error;
        const QDir folder(establishLogDirectory(error));
        // Named by their start to the millisecond, a later start always under a later name.
        const QFileInfoList logs = folder.entryInfoList(QDir::Files, QDir::Name | QDir::Reversed);
        return logs.isEmpty() ? QString() : logs.first().filePath();
    }

    /// The text of the log of this test's invocation (open from its first call until its end).
    QString newestLog() const
    {
        // A log that cannot be opened reads as empty text, so the contains() checks fail instead
        // of passing unnoticed.
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString logPath;

    FilterRecord filter{};
    BigDocumentRecord big{};
    // The host's data slot: the Plugin pointer stored as an integer, 0 when there is no object.
    // The entry point writes it and the fixture carries it from call to call.
    std::intptr_t slot = 0;
    std::int16_t storedError = 0;
    std::function<void(std::int16_t)> onMessage;
    // Not owned and not reset when the entry point deletes the object, so it may be read only
    // while slot is non-zero.
    FakePlugin* fake = nullptr;
};

TEST_F(Entry, AboutAllocatesAndDropsItsObjectInOneCall)
{
    AboutRecord about{};
    EXPECT_EQ(call(kSelectorAbout, &about), 0);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(liveFakes, 0);
    // The allocation ends the freshly loaded state, even though the object is already gone again.
    EXPECT_FALSE(fortesting::unloaded());
}

TEST_F(Entry, ContinueFailsClearsTheRectanglesAndDropsTheObject)
{
    filter.bigDocumentData = &big;
    // Non-zero values in both the 16-bit and the 32-bit rectangles, so that the zeros checked
    // below can only have been written by Continue.
    filter.inRect = filter.outRect = filter.maskRect = HostRect{1, 2, 3, 4};
    big.inRect32 = big.outRect32 = big.maskRect32 = HostVRect{5, 6, 7, 8};
    EXPECT_EQ(call(kSelectorPrepare), 0);
    EXPECT_EQ(liveFakes, 1);
    EXPECT_EQ(call(kSelectorContinue), kHostParamErr);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(liveFakes, 0);
    for (const HostRect& r : {filter.inRect, filter.outRect, filter.maskRect})
        EXPECT_TRUE(r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0);
    for (const HostVRect& r : {big.inRect32, big.outRect32, big.maskRect32})
        EXPECT_TRUE(r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0);
    EXPECT_TRUE(newestLog().contains("PluginMainGuarded: CONTINUE!"));
}

TEST_F(Entry, AnUnknownSelectorAnswersTheStoredErrorAndKeepsTheObject)
{
    storedError = 7;
    EXPECT_EQ(call(kSelectorPrepare), 7);
    const std::intptr_t kept = slot;
    EXPECT_EQ(call(9), 7);
    EXPECT_EQ(slot, kept);
    // Prepare and selector 9 both reached the object. This is read before Finish, which deletes
    // the fake.
    EXPECT_EQ(fake->messages, 2);
    EXPECT_EQ(call(kSelectorFinish), 7) << "Finish reports the error and ends the invocation";
    EXPECT_EQ(slot, 0);
}

TEST_F(Entry, AStartThatBeginsWithAnErrorEndsTheInvocation)
{
    storedError = 3;
    EXPECT_EQ(call(kSelectorPrepare), 3);
    EXPECT_NE(slot, 0) << "Prepare keeps the object whatever it reports";
    // The fake answers false to Start, so it is the error 3 and not the return value that drops
    // the object here.
    EXPECT_EQ(call(kSelectorStart), 3);
    EXPECT_EQ(slot, 0);
}

TEST_F(Entry, ASlotFilledBeforeTheFirstAllocationIsDroppedUnread)
{
    const long page = sysconf(_SC_PAGESIZE);
    // A page without read permission stands in for a stale pointer: if the entry point followed
    // the slot even once, the test would die of a fault instead of getting an error code.
    void* unreadable = mmap(nullptr, std::size_t(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    slot = reinterpret_cast<std::intptr_t>(unreadable);
    EXPECT_EQ(call(kSelectorPrepare), kHostParamErr);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(liveFakes, 0) << "no object is made in the call that drops the stale one";
    EXPECT_TRUE(newestLog().contains("PluginMainGuarded, (plugin != NULL && unloaded)"));
    // The host ends the invocation at this error (no Finish follows): its log ends with it, so
    // the next invocation writes a log of its own.
    EXPECT_EQ(Logger::instance(), nullptr) << "the dropped invocation's log is closed";
    munmap(unreadable, std::size_t(page));
}

using Thrown = std::variant<Plugin*, std::uint32_t, std::int16_t, std::bad_alloc, std::runtime_error>;

struct ExceptionCase {
    const char* name;
    // A function rather than a value, so that the FakePlugin to be thrown is created at the throw.
    // Built with the parameter list, it would be in liveFakes during every other test.
    std::function<Thrown()> make;
    std::int16_t result;
    const char* logText;
};

class Exceptions : public Entry, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(Exceptions, BecomeTheirResultAndTheirLogLine)
{
    const ExceptionCase& c = GetParam();
    // Throws on Start only: Prepare must first succeed so that an object is in the slot when the
    // exception comes, and the checks below can show that it is dropped.
    onMessage = [&c](std::int16_t selector) {
        if (selector != kSelectorStart)
            return;
        // visit unpacks the variant, so each exception leaves with its own type and meets the
        // handler for that type. Throwing the variant itself would always end in the catch-all.
        std::visit([](auto&& value) { throw value; }, c.make());
    };
    EXPECT_EQ(call(kSelectorPrepare), 0);
    EXPECT_EQ(call(kSelectorStart), c.result);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(liveFakes, 0);
    EXPECT_TRUE(newestLog().contains(QString("PluginMainGuarded") + c.logText)) << newestLog().toStdString();
}

// Four-character codes are logged as numbers with the first character in the highest byte: STOP is
// 0x53544F50, which is 1398034256. In the first case the result 12 comes from the thrown object,
// as the one in the slot stores 0; both must be deleted.
INSTANTIATE_TEST_SUITE_P(
    Entry, Exceptions,
    ::testing::Values(
        ExceptionCase{"PluginWithError", [] { return Thrown(static_cast<Plugin*>(new FakePlugin(12))); }, 12,
                      ", Plugin exception caught. GetError() = 12"},
        ExceptionCase{"NullPlugin", [] { return Thrown(static_cast<Plugin*>(nullptr)); }, -50,
                      ", Plugin exception caught. GetError() = -50"},
        ExceptionCase{"SuiteCode", [] { return Thrown(kCodeSuiteNotFound); }, -30900,
                      ", OSType exception (1394689636) caught. *result = -30900"},
        ExceptionCase{"StopCode", [] { return Thrown(fourcc("STOP")); }, -128,
                      ", OSType exception (1398034256) caught. *result = -128"},
        ExceptionCase{"UnlistedCode", [] { return Thrown(fourcc("????")); }, -50,
                      ", OSType exception (1061109567) caught. *result = -50"},
        ExceptionCase{"Int16", [] { return Thrown(std::int16_t(-25)); }, -25,
                      ", int16 exception caught. *result = -25"},
        ExceptionCase{"OutOfMemory", [] { return Thrown(std::bad_alloc()); }, -108,
                      ", bad_alloc exception caught. *result = -108"},
        ExceptionCase{"Other", [] { return Thrown(std::runtime_error("x")); }, -50,
                      ", unnamed (...) exception caught. *result = -50"}),
    [](const ::testing::TestParamInfo<ExceptionCase>& info) { return std::string(info.param.name); });

TEST(EntryFilter, PrepareFreesTheBufferAndAsksForThirtyTwoBitRectangles)
{
    fortesting::setPluginFactory({});
    FilterRecord filter{};
    BigDocumentRecord big{};
    filter.bigDocumentData = &big;
    // Starts non-zero so that the 0 expected below shows a write by Prepare.
    filter.bufferSpace = 123456;
    filter.maxSpace = 1 << 30;
    std::intptr_t slot = 0;
    std::int16_t result = 0;
    PluginMain(kSelectorPrepare, &filter, &slot, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(filter.bufferSpace, 0);
    EXPECT_EQ(big.PluginUsing32BitCoordinates, 1);
    // The slot holds a Plugin pointer, so it is cast back to exactly that type before dynamic_cast
    // checks the class; going straight to the derived class could give a wrong address.
    auto* plugin = dynamic_cast<CWinHostPhotoshop*>(reinterpret_cast<Plugin*>(slot));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->filterRecord(), &filter);
    PluginMain(kSelectorFinish, &filter, &slot, &result);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(Logger::instance(), nullptr) << "Finish closes the invocation's log";
}

// A fatal signal inside a call leaves a note beside the call's log and then takes its usual
// course: the process dies of it.
TEST(EntryCrash, AFatalSignalInACallLeavesANoteAndEndsTheProcess)
{
    // The child runs the test program again, in private folders of its own under ours.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process only, so neither its factory nor its undeleted fake
    // affects this process or later tests.
    EXPECT_EXIT(
        {
            fortesting::setPluginFactory([] {
                auto* crashing = new FakePlugin;
                crashing->onMessage = [](std::int16_t) { std::abort(); };
                return crashing;
            });
            FilterRecord filter{};
            std::intptr_t slot = 0;
            std::int16_t result = 0;
            PluginMain(kSelectorPrepare, &filter, &slot, &result);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    // The child's folder names are not known here, so the whole temporary tree is searched.
    // Exactly one note is expected; a second one anywhere below it would fail the test.
    QStringList notes;
    for (QDirIterator it(QDir::tempPath(), {"*.dmp"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        notes << it.next();
    ASSERT_EQ(notes.size(), 1);
    QFile note(notes.first());
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(note.readAll());
    EXPECT_TRUE(text.startsWith("Tessaro crash note\nsignal: 6\nversion: 3.0.0.1\nbacktrace:\n")) << text.toStdString();
    // The note and the log share a base name: chopping the four characters of .dmp and adding .txt
    // gives the log's path.
    EXPECT_TRUE(QFileInfo::exists(notes.first().chopped(4) + ".txt")) << "beside its log";
}

} // namespace selector_test

} // namespace
