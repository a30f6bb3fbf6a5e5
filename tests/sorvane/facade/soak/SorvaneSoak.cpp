// Runs the facade sequence from a seed for a number of steps or seconds and prints the
// seed and step of the first failure, so that it can be replayed:
//   sorvane_soak [--seed S] [--steps N | --seconds T] [--seeds K] [--without MASK] [--log]
// --seeds K runs seeds S .. S + K - 1 one after another (each for the steps or seconds);
// --without leaves out hazards (the bits of facadeseq::Hazard); --log prints every call.
#include "../FacadeSequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    facadeseq::SequenceOptions options;
    unsigned long long seeds = 1;
    for (int i = 1; i + 1 < argc || (i < argc && std::strcmp(argv[i], "--log") == 0); ++i) {
        const std::string flag = argv[i];
        if (flag == "--log") {
            options.log = &std::cout;
            continue;
        }
        const char* value = argv[++i];
        if (flag == "--seed")
            options.seed = std::strtoull(value, nullptr, 0);
        else if (flag == "--steps")
            options.steps = std::strtol(value, nullptr, 0);
        else if (flag == "--seconds")
            options.seconds = std::strtod(value, nullptr);
        else if (flag == "--seeds")
            seeds = std::strtoull(value, nullptr, 0);
        else if (flag == "--without")
            options.hazards &= ~unsigned(std::strtoul(value, nullptr, 0));
        else {
            std::fprintf(stderr, "unknown argument %s\n", flag.c_str());
            return 2;
        }
    }
    const std::uint64_t first = options.seed;
    for (std::uint64_t seed = first; seed < first + seeds; ++seed) {
        options.seed = seed;
        const facadeseq::SequenceSummary s = facadeseq::runFacadeSequence(options);
        std::printf("seed %llu: %ld steps, %ld analyses, %ld cancelled, %ld out of memory, %ld deaths\n",
                    static_cast<unsigned long long>(seed), s.steps, s.analyses, s.cancels, s.outOfMemory, s.deaths);
        if (s.failure) {
            std::printf("FAILURE %s\n", facadeseq::describe(*s.failure).c_str());
            std::fflush(stdout);
            return 1;
        }
        std::fflush(stdout);
    }
    return 0;
}
