#pragma once
// What the facade sequence believes about the engine: the libraries, sessions and status
// images it made, the handles that have ended, and the client buffers it keeps alive. The
// expected refusal codes of a call follow from it; the engine's answers are checked
// against it.

#include <Sorvane.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace facadeseq {

/// The seeded source of every choice of a run.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    /// 0 .. n - 1.
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(engine_)); }
    int between(int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(engine_)); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
    template <class T, std::size_t N> T oneOf(const T (&values)[N]) { return values[below(int(N))]; }
    std::uint64_t next() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

/// An interleaved RGBA client buffer the engine may read for a session's life.
struct ClientPixels {
    int width = 0, height = 0, channelBytes = 1;
    std::vector<std::uint8_t> bytes;   // rows of width × 4 channels, no padding
    int rowBytes() const { return width * 4 * channelBytes; }
    void* data() { return bytes.data(); }
};

/// Two flat discs on a textured background with a transparent corner, so an analysis
/// finds objects and a status image has pixels outside the work area.
ClientPixels makeScene(int width, int height, int channelBytes, std::uint64_t seed);

/// A set of result codes 0..10, as a bit mask.
using Codes = std::uint32_t;
constexpr Codes code(int c) { return Codes(1) << c; }
constexpr bool holds(Codes set, int c) { return c >= 0 && c < 32 && (set & code(c)) != 0; }
std::string describeCodes(Codes set);

struct LibraryModel {
    SvLibrary* handle;
    bool dead = false;
};

struct ImageModel {
    SvImage* handle;
    SvLibrary* library;
    int width, height;
};

struct SessionModel {
    SvSession* handle;
    SvLibrary* library;
    SvSession* parent;   // null for a session
    int x, y, width, height;
    bool separate = false;
    bool segmented = false;                  // the model's belief of word 14
    std::shared_ptr<std::vector<std::uint8_t>> mask;   // the client's Patch mask, kept alive
};

/// The engine objects of a run and the handles that ended.
class World {
public:
    std::vector<LibraryModel> libraries;
    std::vector<ImageModel> images;
    std::vector<SessionModel> sessions;
    std::vector<const void*> ended;   // recent handles of ended objects, any kind
    // Handles of a library whose SvFinish answered 4 or 5, and of what it held: each may
    // still be registered or released by now, so none is read and either answer is right.
    std::vector<const void*> retiredLibraries, retiredSessions, retiredImages;
    ClientPixels scene;               // the sessions' pixels, 32 × 24 RGBA8
    ClientPixels largeScene;          // 40 × 30 RGBA8, for status images larger than a session
    ClientPixels deepScene;           // 32 × 24 RGBA16

    LibraryModel* library(const void* handle);
    ImageModel* image(const void* handle);
    SessionModel* session(const void* handle);
    LibraryModel* libraryOfSession(const SessionModel& s) { return library(s.library); }

    /// The documented answers to a library handle: 0, 7 or 5 (7 or 5 once a refused
    /// SvFinish may have released the library's memory).
    Codes libraryCodes(const void* handle);
    /// The documented answers to a session handle: 0, 6, 7 or 5.
    Codes sessionCodes(const void* handle);
    /// 0 or 9.
    Codes imageCodes(const void* handle);
    /// Whether the session's analysis, or the parent's it shares, exists.
    bool analysisAvailable(const SessionModel& s);

    /// Forgets a session and its sub-sessions; their handles join the ended ones.
    void endSession(const void* handle);
    /// Forgets a library with everything it holds.
    void finishLibrary(const void* handle);
    /// Moves a library and everything it holds to the retired handles.
    void retireLibrary(const void* handle);
    void remember(const void* handle);
};

} // namespace facadeseq
