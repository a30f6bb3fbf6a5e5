// The whole first analysis of the 4 and 12 MP standard photographs (kManyWorkers per pool,
// through Sorvane.h as AnalysisBench runs it) against scikit-image's SLIC (5,000 segments,
// default compactness) on the same pixels, one after the other in the same run, so both meet
// the same machine and load. SLIC runs in /usr/bin/python3 (bench/slic_seconds.py), which
// times the slic call alone; the photo reaches it as a raw RGB file, so no decoding is timed.
//
// Counters: "ours_s" our analysis's seconds, "slic_s" SLIC's, "oursXSlic" the ratio (below
// 1: ours is faster), "slicSegments" how many segments SLIC made. Skips with a message when
// python3-skimage is not installed.
#include "BenchTiming.h"
#include "WorkerRuns.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace benchtiming;

namespace {

using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::Photo;
using tessaro::testsupport::PhotoSize;

constexpr int kSlicSegments = 5000;
constexpr const char* kPython = "/usr/bin/python3";

int ignoreSlicProgress(std::uint8_t, int)
{
    return 0;
}

// The photo's pixels as packed RGB in a file of its own, removed with this object.
class RgbFile {
public:
    explicit RgbFile(const Photo& photo)
    {
        std::string name = (std::filesystem::temp_directory_path() / "slic-photo-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd == -1)
            return;
        close(fd);
        path_ = name;
        std::vector<char> rgb;
        rgb.reserve(std::size_t(photo.width) * std::size_t(photo.height) * 3);
        for (std::size_t i = 0; i < photo.rgba.size(); i += 4)
            rgb.insert(rgb.end(), photo.rgba.begin() + std::ptrdiff_t(i), photo.rgba.begin() + std::ptrdiff_t(i) + 3);
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(rgb.data(), std::streamsize(rgb.size()));
        written_ = bool(out.flush());
    }
    ~RgbFile()
    {
        if (!path_.empty())
            std::filesystem::remove(path_);
    }
    RgbFile(const RgbFile&) = delete;
    RgbFile& operator=(const RgbFile&) = delete;

    bool written() const { return written_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool written_ = false;
};

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct SlicRun {
    std::optional<double> seconds;
    int segments = 0;
    std::string problem;   // why there is no time
};

// Runs the script on the file and reads its one line; its exit code 3 means no scikit-image.
SlicRun runSlic(const RgbFile& file, const Photo& photo)
{
    SlicRun run;
    const std::string script = std::string(TESSARO_BENCH_SOURCE_DIR) + "/slic_seconds.py";
    const std::string command = quoted(kPython) + " " + quoted(script) + " " + quoted(file.path()) + " "
                                + std::to_string(photo.width) + " " + std::to_string(photo.height) + " "
                                + std::to_string(kSlicSegments);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        run.problem = "could not start " + std::string(kPython);
        return run;
    }
    double seconds = 0.0;
    const int read = std::fscanf(pipe, "%lf %d", &seconds, &run.segments);
    const int status = pclose(pipe);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 3)
        run.problem = "scikit-image is not installed (apt-get install python3-skimage for the SLIC comparison)";
    else if (code != 0 || read != 2)
        run.problem = "the SLIC script failed (exit " + std::to_string(code) + ")";
    else
        run.seconds = seconds;
    return run;
}

double analysisSeconds(Photo& photo, int& result)
{
    return workerruns::withWorkers(workerruns::kManyWorkers, [&] {
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1, photo.data());
        const double t = secondsOf([&] { result = SvAnalyseImage(session, &ignoreSlicProgress); });
        SvFinish(library);
        return t;
    });
}

void BM_AnalysisAgainstSlic(benchmark::State& state)
{
    const auto size = static_cast<PhotoSize>(state.range(0));
    std::optional<Photo> photo = loadStandardPhoto(size);
    if (!photo) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    state.SetLabel(tessaro::testsupport::photoSizeName(size));
    const RgbFile file(*photo);
    if (!file.written()) {
        state.SkipWithError("could not write the photo's RGB file for SLIC");
        return;
    }
    double ours = 0.0, slic = 0.0;
    int segments = 0;
    for (auto _ : state) {
        // SLIC first: without scikit-image the benchmark skips before the analysis's wait.
        const SlicRun run = runSlic(file, *photo);
        if (!run.seconds) {
            state.SkipWithError(run.problem.c_str());
            return;
        }
        int result = -1;
        const double t = analysisSeconds(*photo, result);
        if (result != SvResult::Ok) {
            state.SkipWithError("Analyse Image failed");
            return;
        }
        state.SetIterationTime(t);
        ours += t;
        slic += *run.seconds;
        segments = run.segments;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["slic_s"] = slic / n;
    state.counters["oursXSlic"] = ours / slic;
    state.counters["slicSegments"] = segments;
}
BENCHMARK(BM_AnalysisAgainstSlic)
    ->ArgName("size")
    ->Arg(static_cast<int>(PhotoSize::Medium))
    ->Arg(static_cast<int>(PhotoSize::Large))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
