/*
 * Builds the test pixels and turns the model's lists into expected refusal codes. A handle is
 * looked up among the live objects first, then among the retired ones, and is otherwise unknown,
 * so an address in use again counts as its new object. Handles are compared and not read through,
 * which lets ended ones be looked up too. Sessions and images leave the lists together with their
 * library, and sub-sessions with their parent; the code lookups depend on that when they follow a
 * session to its library or parent.
 */
#include "SequenceWorld.h"

#include <algorithm>
#include <cmath>

namespace facadeseq {

std::string describeCodes(Codes set)
{
    std::string s = "{";
    // A comma goes in once something follows the brace: codes 0 and 5 give "{0,5}", the empty set
    // gives "{}".
    for (int c = 0; c < 32; ++c)
        if (holds(set, c))
            s += (s.size() > 1 ? "," : "") + std::to_string(c);
    return s + "}";
}

ClientPixels makeScene(int width, int height, int channelBytes, std::uint64_t seed)
{
    ClientPixels p;
    p.width = width;
    p.height = height;
    p.channelBytes = channelBytes;
    p.bytes.assign(std::size_t(width) * height * 4 * channelBytes, 0);
    Rng rng(seed);
    const int maximum = channelBytes == 1 ? 255 : 65535;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // At 32 × 24 the discs have centres (9.6, 12) and (23.04, 10.8) and radii 7.2 and 6;
            // the centres lie about 13.5 apart, so the discs do not touch.
            const bool left = std::hypot(x - width * 0.3, y - height * 0.5) < height * 0.3;
            const bool right = std::hypot(x - width * 0.72, y - height * 0.45) < height * 0.25;
            const double grain = rng.uniform(0.0f, 0.08f);
            const double rgb[3] = {left ? 0.9 : right ? 0.1 : 0.4 + grain, left ? 0.2 : right ? 0.3 : 0.5 + grain,
                                   left ? 0.1 : right ? 0.9 : 0.45 - grain};
            const bool clear = x + y < 4;   // a transparent corner: status 0 there
            for (int k = 0; k < 4; ++k) {
                const int v = k == 3 ? (clear ? 0 : maximum) : int(std::lround(rgb[k] * maximum));
                const std::size_t i = (std::size_t(y) * width + x) * 4 + k;
                if (channelBytes == 1) {
                    p.bytes[i] = std::uint8_t(v);
                } else {
                    // Low byte first, the order in which statusFromAlpha reads 16-bit alpha back.
                    p.bytes[2 * i] = std::uint8_t(v & 0xFF);
                    p.bytes[2 * i + 1] = std::uint8_t(v >> 8);
                }
            }
        }
    return p;
}

// The pointer leads into the vector, so adding or removing a library can invalidate it; image()
// and session() work the same way.
LibraryModel* World::library(const void* handle)
{
    for (LibraryModel& l : libraries)
        if (l.handle == handle)
            return &l;
    return nullptr;
}

ImageModel* World::image(const void* handle)
{
    for (ImageModel& i : images)
        if (i.handle == handle)
            return &i;
    return nullptr;
}

SessionModel* World::session(const void* handle)
{
    for (SessionModel& s : sessions)
        if (s.handle == handle)
            return &s;
    return nullptr;
}

namespace {
bool retired(const std::vector<const void*>& handles, const void* handle)
{
    return std::find(handles.begin(), handles.end(), handle) != handles.end();
}
} // namespace

Codes World::libraryCodes(const void* handle)
{
    if (const LibraryModel* l = library(handle))
        return code(l->dead ? SvResult::LibraryDead : SvResult::Ok);
    if (retired(retiredLibraries, handle))
        return code(SvResult::LibraryDead) | code(SvResult::BadLibrary);
    return code(SvResult::BadLibrary);
}

Codes World::sessionCodes(const void* handle)
{
    // The library lookup is dereferenced unchecked: a session in the list must have its library in
    // the list.
    if (const SessionModel* s = session(handle))
        return code(library(s->library)->dead ? SvResult::LibraryDead : SvResult::Ok);
    if (retired(retiredSessions, handle))
        return code(SvResult::LibraryDead) | code(SvResult::BadSession) | code(SvResult::BadLibrary);
    return code(SvResult::BadSession);
}

Codes World::imageCodes(const void* handle)
{
    if (image(handle) != nullptr)
        return code(SvResult::Ok);
    if (retired(retiredImages, handle))
        return code(SvResult::BadImage) | code(SvResult::Ok);
    return code(SvResult::BadImage);
}

bool World::analysisAvailable(const SessionModel& s)
{
    if (s.parent != nullptr && !s.separate)
        return session(s.parent)->segmented;
    return s.segmented;
}

void World::remember(const void* handle)
{
    ended.push_back(handle);
    if (ended.size() > 24)
        ended.erase(ended.begin());
}

void World::endSession(const void* handle)
{
    for (std::size_t i = 0; i < sessions.size();) {
        // Sub-sessions go first, each remembered before it is erased. One level is enough because
        // a sub-session of a sub-session is expected to be refused.
        if (sessions[i].parent == handle) {
            remember(sessions[i].handle);
            sessions.erase(sessions.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    remember(handle);
    std::erase_if(sessions, [&](const SessionModel& s) { return s.handle == handle; });
}

void World::retireLibrary(const void* handle)
{
    // The handles must be collected before the erasures below, which remove the entries they are
    // read from.
    for (const SessionModel& s : sessions)
        if (s.library == handle)
            retiredSessions.push_back(s.handle);
    for (const ImageModel& i : images)
        if (i.library == handle)
            retiredImages.push_back(i.handle);
    retiredLibraries.push_back(handle);
    std::erase_if(sessions, [&](const SessionModel& s) { return s.library == handle; });
    std::erase_if(images, [&](const ImageModel& i) { return i.library == handle; });
    std::erase_if(libraries, [&](const LibraryModel& l) { return l.handle == handle; });
}

void World::finishLibrary(const void* handle)
{
    for (const SessionModel& s : sessions)
        if (s.library == handle)
            remember(s.handle);
    for (const ImageModel& i : images)
        if (i.library == handle)
            remember(i.handle);
    std::erase_if(sessions, [&](const SessionModel& s) { return s.library == handle; });
    std::erase_if(images, [&](const ImageModel& i) { return i.library == handle; });
    std::erase_if(libraries, [&](const LibraryModel& l) { return l.handle == handle; });
    // Added last, the library is the newest entry and outlasts its contents when remember() drops
    // the oldest beyond 24.
    remember(handle);
}

} // namespace facadeseq
