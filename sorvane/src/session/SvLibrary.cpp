#include "session/SvLibrary.h"

#include "core/LiveHandles.h"
#include "session/SvInImage.h"
#include "session/SvInSession.h"

#include <algorithm>
#include <vector>

SvLibrary::SvLibrary() { sorvane::LiveHandles::add(this, sorvane::HandleKind::Library); }

SvLibrary::~SvLibrary() { sorvane::LiveHandles::remove(this); }

void SvLibrary::destroyContents()
{
    // Deepest sub-sessions first: each one refers to its parent until it ends. Each
    // destructor removes its object from the set, hence the copies.
    std::vector<std::pair<int, SvInSession*>> byDepth;
    byDepth.reserve(sessions.size());
    for (SvInSession* s : sessions) {
        int depth = 0;
        for (const SvInSession* p = s->parent(); p != nullptr; p = p->parent())
            ++depth;
        byDepth.emplace_back(depth, s);
    }
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [depth, s] : byDepth)
        delete s;

    const std::vector<SvInImage*> imageCopy(images.begin(), images.end());
    for (SvInImage* image : imageCopy)
        delete image;

    sessions.clear();
    images.clear();
}
