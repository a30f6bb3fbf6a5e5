#pragma once
// A fake engine behind the facade table: records every call (name, arguments, thread),
// answers scripted results and handles, reports scripted progress through the callback the
// call was given (or the application's), and holds calls on demand so a test can act while
// a command runs on the engine thread.

#include "engine/SorvaneFacade.h"

#include <QVariantList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeCall {
    std::string function;    ///< the facade name, e.g. "SvUndo"
    QVariantList arguments;  ///< numbers as they were passed; handles as quintptr; records by their words
    std::thread::id thread;
};

class FakeSorvane {
public:
    /// Puts itself in use as the facade until destroyed.
    FakeSorvane();
    ~FakeSorvane();
    FakeSorvane(const FakeSorvane&) = delete;
    FakeSorvane& operator=(const FakeSorvane&) = delete;

    /// The next calls of function answer these codes in order, then the default (0).
    void scriptResults(const std::string& function, std::vector<int> codes);
    /// The next call of a handle-making function (SvInit, SvBeginSession, ...) answers null.
    void failNextHandle(const std::string& function);
    /// Every call of function reports these percentages; an answer of 2 ends the call with 2.
    void scriptProgress(const std::string& function, std::vector<int> percents);
    /// Every later call of function runs action on its thread before it answers, as the
    /// engine's own work would (a test changes status bytes and publishes their rectangle);
    /// an empty action ends that.
    void onCall(const std::string& function, std::function<void()> action);
    /// Counts SvNumAvailableUndo and SvNumAvailableRedo store.
    void setUndoCounts(unsigned undo, unsigned redo);

    /// The next call of function blocks (on its thread) until release().
    void hold(const std::string& function);
    /// Every call of function blocks (each on its thread) until release().
    void holdEvery(const std::string& function);
    /// Waits up to timeoutMs for a held call to block; true when it did.
    bool waitUntilHeld(int timeoutMs = 5000);
    void release();

    /// As the engine does, SvAnalyseImage reads every pixel of its session's image (the
    /// buffer SvBeginSession was given) after any hold; pixelSum() is the sum of the bytes
    /// read last. Off by default.
    void readSessionPixels(bool on);
    std::uint64_t pixelSum() const;
    /// As a cut-out does, SvGenerateMask (after any hold, answering 0) writes alpha into
    /// every pixel of an 8-bit output image. Off by default.
    void writeCutouts(int alpha);

    std::vector<FakeCall> calls() const;
    std::vector<FakeCall> calls(const std::string& function) const;
    std::vector<std::string> callNames() const;
    /// The application progress function last installed through the facade.
    SvProgressCallback applicationCallback() const;

    /// Handles the fake made; sessions publish tolerance 0.25, width 5, contrast 2, texture 1,
    /// and a dirty rectangle over every status pixel (the tests write the bytes themselves).
    SvSession* makeSession(int width, int height);
    SvImage* makeStatusImage(int width, int height);

    // The table's entries reach the fake in use through these.
    void notePixels(const SvSession* session, const void* data, int width, int height, int rowBytes);
    void analysePixels(const SvSession* session);
    void writeCutout(const SvImageDescriptor& output);
    static FakeSorvane* current();
    int enter(const std::string& function, QVariantList arguments, SvProgressCallback callback);
    bool handleFails(const std::string& function);
    SvLibrary* makeLibrary();
    unsigned undoCount() const;
    unsigned redoCount() const;

private:
    int nextResult(const std::string& function);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FakeCall> calls_;
    std::map<std::string, std::deque<int>> results_;
    std::map<std::string, std::vector<int>> progress_;
    std::map<std::string, std::function<void()>> actions_;
    std::map<std::string, int> failingHandles_;
    std::string heldFunction_;
    bool holding_ = false;
    bool holdingEvery_ = false;
    bool released_ = false;
    struct SessionPixels {
        const unsigned char* data;
        int width, height, rowBytes;
    };
    std::map<const SvSession*, SessionPixels> sessionPixels_;
    bool readSessionPixels_ = false;
    std::uint64_t pixelSum_ = 0;
    int cutoutAlpha_ = -1;
    unsigned undo_ = 0;
    unsigned redo_ = 0;
    SvProgressCallback applicationCallback_ = nullptr;
    std::vector<std::unique_ptr<int>> libraries_;
    std::vector<std::unique_ptr<SvSession>> sessions_;
    std::vector<std::unique_ptr<SvImage>> images_;
    std::vector<std::vector<unsigned char>> imageBytes_;
    std::unique_ptr<ScopedSorvaneFacade> scope_;
};
