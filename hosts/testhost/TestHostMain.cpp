// tessaro3-testhost: a host for the plug-in. It loads the plug-in library, runs one or more
// filter invocations (Prepare, Start, Finish) or an About over a generated layer, checks what
// the plug-in wrote after each call, and prints one line per finding:
//
//     call <selector> result <n>
//     rects-after-start zero|set
//     output untouched|changed
//     alpha <min> <max>          (outData's transparency plane, in the layer's units)
//     colours exact|differ       (outData's colour planes against the layer's)
//     balance suites <n> titles <n>
//     unbalanced after call <selector>: suites <n> titles <n>   (only when a call kept any)
//     complaint <text>           (what advanceState found wrong in a request)
//
// Usage: tessaro3-testhost PLUGIN [--about] [--mode M] [--size WxH] [--big] [--no-alpha] [--opaque]
//        [--advance-error N] [--invocations K]
// Exit status 0 when every call was made, 2 on a usage or load error. No Qt.

#include "FakeHost.h"
#include "PluginLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testhost {
namespace {

struct Options {
    std::string plugin;
    bool about = false;
    LayerRecipe layer;
    HostOptions host;
    bool noAlpha = false;
    bool opaque = false;
    int invocations = 1;
};

bool parse(int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.plugin = argv[1];
    o.layer.width = 64;
    o.layer.height = 48;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--about")
            o.about = true;
        else if (a == "--big")
            o.host.bigDocument = true;
        else if (a == "--no-alpha")
            o.noAlpha = true;
        else if (a == "--opaque")
            o.opaque = true;
        else if (a == "--mode" && hasValue)
            o.layer.mode = std::int16_t(std::atoi(argv[++i]));
        else if (a == "--advance-error" && hasValue)
            o.host.advanceError = std::int16_t(std::atoi(argv[++i]));
        else if (a == "--invocations" && hasValue)
            o.invocations = std::max(1, std::atoi(argv[++i]));
        else if (a == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &o.layer.width, &o.layer.height) != 2)
                return false;
        } else
            return false;
    }
    if (o.noAlpha)
        o.layer.planes = modeInfo(o.layer.mode).colourPlanes;
    if (o.opaque)
        o.layer.alpha = int(modeInfo(o.layer.mode).maxValue);
    return o.layer.width > 0 && o.layer.height > 0;
}

bool rectZero(const HostRect& r)
{
    return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

// The rectangles in use: the 32-bit ones once the plug-in has asked for them, else the
// 16-bit ones (the plug-in leaves the other kind alone).
bool rectsZero(FakeHost& host)
{
    const BigDocumentRecord* big = host.bigDocument();
    if (big && big->PluginUsing32BitCoordinates) {
        bool zero = true;
        for (const HostVRect& r : {big->inRect32, big->outRect32, big->maskRect32})
            zero = zero && r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
        return zero;
    }
    const FilterRecord& f = host.record();
    return rectZero(f.inRect) && rectZero(f.outRect) && rectZero(f.maskRect);
}

void reportOutput(FakeHost& host)
{
    Layer* out = host.output();
    if (!out) {
        std::printf("output none\n");
        return;
    }
    std::printf("output %s\n", host.outputUntouched() ? "untouched" : "changed");
    const Layer& in = host.layer();
    const int colours = modeInfo(in.recipe().mode).colourPlanes;
    std::uint32_t lo = ~0u, hi = 0;
    bool exact = true;
    for (int y = 0; y < in.recipe().height; ++y)
        for (int x = 0; x < in.recipe().width; ++x) {
            for (int p = 0; p < colours; ++p)
                exact = exact && out->component(x, y, p) == in.component(x, y, p);
            if (in.planes() > colours) {
                const std::uint32_t a = out->component(x, y, colours);
                lo = std::min(lo, a);
                hi = std::max(hi, a);
            }
        }
    if (in.planes() > colours)
        std::printf("alpha %u %u\n", lo, hi);
    std::printf("colours %s\n", exact ? "exact" : "differ");
}

// Suites and title handles are the plug-in's only for the length of a call.
std::int16_t call(PluginLoader& plugin, FakeHost& host, std::int16_t selector, void* record)
{
    const std::int16_t result = plugin.call(selector, record);
    std::printf("call %d result %d\n", selector, result);
    if (host.suites().held() != 0 || host.title().live() != 0)
        std::printf("unbalanced after call %d: suites %d titles %d\n", selector, host.suites().held(),
                    host.title().live());
    std::fflush(stdout);
    return result;
}

void runFilter(PluginLoader& plugin, const Options& o)
{
    FakeHost host(o.layer, o.host);
    call(plugin, host, kSelectorPrepare, &host.record());
    call(plugin, host, kSelectorStart, &host.record());
    std::printf("rects-after-start %s\n", rectsZero(host) ? "zero" : "set");
    if (plugin.slot() != 0)
        call(plugin, host, kSelectorFinish, &host.record());
    reportOutput(host);
    for (const std::string& complaint : host.complaints)
        std::printf("complaint %s\n", complaint.c_str());
    std::printf("balance suites %d titles %d\n", host.suites().held(), host.title().live());
}

} // namespace
} // namespace testhost

int main(int argc, char** argv)
{
    using namespace testhost;
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: tessaro3-testhost PLUGIN [--about] [--mode M] [--size WxH] [--big] "
                             "[--no-alpha] [--opaque] [--advance-error N] [--invocations K]\n");
        return 2;
    }
    PluginLoader plugin;
    if (!plugin.load(o.plugin)) {
        std::fprintf(stderr, "tessaro3-testhost: %s\n", plugin.error().c_str());
        return 2;
    }
    if (o.about) {
        FakeHost host(o.layer, o.host);
        AboutRecord about{host.record().sSPBasic};
        call(plugin, host, kSelectorAbout, &about);
        std::printf("slot %s\n", plugin.slot() == 0 ? "empty" : "kept");
        std::printf("balance suites %d titles %d\n", host.suites().held(), host.title().live());
        return 0;
    }
    for (int i = 0; i < o.invocations; ++i)
        runFilter(plugin, o);
    return 0;
}
