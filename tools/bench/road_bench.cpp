// Times the phases of the game build on the installation this program lies in (its folder).
//   road_bench DUMP SLOTS [SLOTS...]
// The first round runs the whole job with the first slot count: pack, extract, download and
// unpack the compiler, recompile, compile, link. Every later round builds again with its own
// number of compile threads. Prints one column per round. The dump given is taken as the
// supported one (accepted_dump.h).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accepted_dump.h"
#include "game_build.h"
#include "job.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPhases[] = {"pack", "extract", "download", "unpack", "recompile", "compile", "link"};

const char* phase_of(const std::string& step) {
    const std::pair<const char*, const char*> prefixes[] = {
        {"Checking the dump", "pack"},      {"Extracting", "extract"},   {"Downloading", "download"},
        {"Copying the compiler", "download"}, {"Checking the download", "download"},
        {"Checking the compiler archive", "download"}, {"Installing", "unpack"}, {"Recompiling", "recompile"},
        {"Compiling", "compile"},           {"Linking", "link"}};
    for (const auto& [prefix, phase] : prefixes)
        if (step.rfind(prefix, 0) == 0) return phase;
    return nullptr;
}

// Runs body while a watcher notes when each step begins (every step adds a line to the job's
// log, so none is missed however short); returns seconds per phase.
std::map<std::string, double> timed(launcher::Job& job, const std::function<bool()>& body, bool& ok) {
    std::map<std::string, double> seconds;
    std::atomic<bool> finished{false};
    std::string current;
    Clock::time_point since = Clock::now();
    auto note = [&](const std::string& step) {
        const Clock::time_point now = Clock::now();
        if (const char* phase = phase_of(current)) seconds[phase] += std::chrono::duration<double>(now - since).count();
        current = step;
        since = now;
    };
    size_t seen = 0;
    auto look = [&] {
        std::vector<std::string> fresh;
        {
            std::lock_guard<std::mutex> lock(job.mutex);
            for (; seen < job.log.size(); ++seen) fresh.push_back(job.log[seen]);
        }
        for (const std::string& line : fresh)
            if (line.rfind("\xC2\xBB ", 0) == 0) note(line.substr(3));
    };
    std::thread watcher([&] {
        while (!finished) {
            look();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ok = body();
    finished = true;
    watcher.join();
    look();
    note("");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: road_bench DUMP SLOTS [SLOTS...]\n");
        return 2;
    }
    const std::string dump = argv[1];
    if (!bench::accept_dump(dump)) return 1;
    std::vector<std::map<std::string, double>> rounds;
    std::vector<unsigned> slots;
    for (int i = 2; i < argc; ++i) {
        slots.push_back(unsigned(std::strtoul(argv[i], nullptr, 10)));
        launcher::Job job;
        bool ok = false;
        rounds.push_back(timed(job, [&] {
            if (i == 2 && !(launcher::import_dump(job, dump) && launcher::ensure_toolchain(job))) return false;
            return launcher::build_game(job, slots.back());
        }, ok));
        if (!ok) {
            std::fprintf(stderr, "round %d failed: %s\n", i - 1, job.error.c_str());
            return 1;
        }
    }
    std::printf("%-10s", "phase");
    for (unsigned s : slots) std::printf("  %9s", (std::to_string(s) + (s == 1 ? " slot" : " slots")).c_str());
    std::printf("\n");
    std::vector<double> totals(rounds.size());
    for (const char* phase : kPhases) {
        std::printf("%-10s", phase);
        for (size_t r = 0; r < rounds.size(); ++r) {
            auto it = rounds[r].find(phase);
            if (it == rounds[r].end()) {
                std::printf("  %9s", "-");
                continue;
            }
            totals[r] += it->second;
            std::printf("  %7.2f s", it->second);
        }
        std::printf("\n");
    }
    std::printf("%-10s", "total");
    for (double t : totals) std::printf("  %7.2f s", t);
    std::printf("\n");
    return 0;
}
