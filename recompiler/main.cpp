// armlift <manifest.tsv> <output dir>: translates the manifest's modules into C++ sources.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "output.h"
#include "platform.h"
#include "translator.h"

namespace fs = std::filesystem;

namespace {

// Each generated .cpp holds at most this many translated functions. A module of 1000 functions is
// written as <name>_0.cpp, _1.cpp and _2.cpp, holding 400, 400 and 200.
constexpr size_t kChunkFunctions = 400;

using recomp::Module;
using recomp::Program;
using recomp::Stats;

// Adds the entries that one pass's targets call for; returns them as (module index, address).
std::vector<std::pair<size_t, uint32_t>> add_entries(Program& program, const Stats& stats) {
    std::map<std::string, size_t> index;
    // The walk runs from the last module to the first, so if two modules shared a name, the one
    // listed first would keep the index.
    for (size_t i = program.modules.size(); i-- > 0;) index[program.modules[i].name] = i;
    std::vector<std::vector<std::pair<uint32_t, bool>>> candidates(program.modules.size());
    for (const auto& [name, target] : stats.call_targets) {
        auto it = index.find(name);
        // The low bit of a target is the Thumb flag. For example, 0x08001235 becomes address
        // 0x08001234 with thumb set.
        if (it != index.end()) candidates[it->second].push_back({target & ~1u, target & 1});
    }
    // PC-relative addresses count only inside functions named blob_...
    std::vector<std::vector<const recomp::Function*>> blobs(program.modules.size());
    for (size_t i = 0; i < program.modules.size(); ++i)
        for (const recomp::Function& f : program.modules[i].functions)
            if (!f.entry && f.name.rfind("blob_", 0) == 0) blobs[i].push_back(&f);
    for (const auto& [name, value] : stats.adr_targets) {
        auto it = index.find(name);
        if (it == index.end()) continue;
        for (const recomp::Function* f : blobs[it->second]) {
            // The bounds are strict. A value at a blob's own start is already a function, and a
            // value at its end belongs to whatever follows.
            if (!(f->addr < value && value < f->end)) continue;
            candidates[it->second].push_back({value & ~1u, value & 1});
            // One candidate per value is enough, even if blobs overlapped.
            break;
        }
    }
    std::vector<std::pair<size_t, uint32_t>> added;
    for (size_t i = 0; i < program.modules.size(); ++i)
        for (uint32_t addr : recomp::add_discovered_entries(program.modules[i], candidates[i]))
            added.push_back({i, addr});
    return added;
}

// Discovery passes until no new entry appears. A function's targets change only when an
// entry appears at one of them, and a failed insertion fails again, so after the first pass
// only the entries added by the previous pass need translating.
void discover(Program& program) {
    Stats stats;
    for (const Module& m : program.modules)
        for (const recomp::Function& f : m.functions) recomp::Translator(program, m, f, stats).translate();
    for (int pass = 1;; ++pass) {
        auto added = add_entries(program, stats);
        if (added.empty()) return;
        std::printf("pass %d: %zu entries found inside functions\n", pass, added.size());
        std::fflush(stdout);  // keeps the pass lines ahead of a later error in a shared log
        // Stats are cleared so the next add_entries sees only the targets of the entries just
        // translated.
        stats = Stats();
        for (const auto& [i, addr] : added) {
            const Module& m = program.modules[i];
            // add_entries has just inserted this address into the module, so function_at finds it.
            recomp::Translator(program, m, *m.function_at(addr), stats).translate();
        }
    }
}

int run(const std::vector<std::string>& args) {
    Program program = recomp::load_program(args[0]);
    fs::path out_dir = recomp::utf8_path(args[1]);
    fs::create_directories(out_dir);
    discover(program);

    // The final translation starts with fresh Stats, so funcs.h and stats.txt count each function
    // once and include nothing from the discovery passes.
    Stats stats;
    std::set<std::string> written;
    for (const Module& m : program.modules) {
        std::string buffer;
        size_t in_chunk = 0, chunk = 0;
        auto flush = [&]() {
            // A module with no functions, or with an exact multiple of 400, writes no empty
            // trailing chunk.
            if (in_chunk == 0) return;
            std::string name = m.name + "_" + std::to_string(chunk++) + ".cpp";
            recomp::write_if_changed(out_dir / name,
                                     std::string(recomp::kGeneratedHeader) + "#include \"funcs.h\"\n\n" + buffer);
            // Recorded so the sweep below keeps this file.
            written.insert(name);
            buffer.clear();
            in_chunk = 0;
        };
        for (const recomp::Function& f : m.functions) {
            buffer += recomp::Translator(program, m, f, stats).translate();
            if (++in_chunk == kChunkFunctions) flush();
        }
        flush();
    }
    // funcs.h is not a .cpp, so the stale sweep never touches it. registry.cpp is a .cpp and must
    // be added to written.
    recomp::write_if_changed(out_dir / "funcs.h", recomp::funcs_header_text(program, stats));
    recomp::write_if_changed(out_dir / "registry.cpp", recomp::registry_text(program));
    written.insert("registry.cpp");

    std::vector<fs::path> stale;
    // Paths are collected first and removed afterwards, so the directory is not changed while it
    // is being iterated.
    for (const fs::directory_entry& e : fs::directory_iterator(out_dir)) {
        const fs::path& p = e.path();
        std::u8string name = p.filename().u8string();
        // The filename's UTF-8 bytes are copied into a std::string, so the comparison with the
        // names built above is byte for byte.
        if (p.extension() == ".cpp" && !written.count(std::string(name.begin(), name.end())))
            stale.push_back(p);
    }
    for (const fs::path& p : stale) fs::remove(p);

    std::string text = recomp::stats_text(stats);
    recomp::write_if_changed(out_dir / "stats.txt", text);
    std::fputs(text.c_str(), stdout);
    // A failed flush of stdout, for example on a closed pipe or a full disk, turns into exit
    // status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = recomp::command_line(argc, argv);
    // Exit status 2 means wrong usage, and 1 means a run that failed.
    if (args.size() != 2) {
        std::fputs("usage: armlift <manifest.tsv> <output dir>\n", stderr);
        return 2;
    }
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
