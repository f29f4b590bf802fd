// The build step: the manifest from the SDK's template, armlift, the compile phase, the icon,
// the link through a temporary file, and the stamp that tells the game is current.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "disk_check.h"
#include "game_build.h"
#include "game_libraries.h"
#include "job.h"
#include "kiln/links.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "paths.h"
#include "process.h"
#include "readiness.h"
#include "text_files.h"
#include "usable_cores.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The .cpp files of a folder in listing order; a missing folder gives none.
std::vector<fs::path> sources_in(const std::string& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(kiln::fs_path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".cpp") found.push_back(it->path());
    return found;
}

std::string windres_for(const std::string& cxx) {
    size_t at = cxx.rfind("clang++");
    return (at == std::string::npos ? cxx : cxx.substr(0, at)) + "windres" + ".exe";
}

uint64_t size_of(const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : uint64_t(size);
}

// Roughly what the compile phase and the link write: the objects and the game, each about as
// large as the sources, and some room for the compiler's temporary files.
uint64_t build_space_needed(uint64_t sources) { return 2 * sources + (uint64_t(32) << 20); }

uint64_t build_space_needed(const std::vector<CompileJob>& jobs) {
    uint64_t sources = 0;
    for (const CompileJob& compile : jobs) sources += size_of(kiln::fs_path(compile.source));
    return build_space_needed(sources);
}

// Before armlift, what the rest of the build needs: the sources it writes (each guest
// instruction one line of C++, some 16 bytes of source per byte of code), then the compile
// phase and the link over them and the SDK's sources.
uint64_t rest_of_build_needed(const std::string& sdk) {
    uint64_t code = 0, sources = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(kiln::fs_path(paths().modules()), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec)) code += size_of(it->path());
    for (const char* folder : {"runtime", "ui", "imgui"})
        for (const fs::path& src : sources_in(sdk + folder)) sources += size_of(src);
    sources += size_of(kiln::fs_path(sdk + "game/main.cpp"));
    return 16 * code + build_space_needed(16 * code + sources);
}

// A tool's failure: the log file gets its whole output. So does the console, unless the disk
// is full: then a compiler's crash report and stack dump say nothing a player can use, and the
// full-disk message follows.
void log_failure(const std::string& headline, const std::string& output) {
    const std::string whole = "[prepare] " + headline + ":\n" + kiln::without_final_breaks(output) + "\n";
    if (!says_disk_full(output)) {
        kiln::log_brief(whole, whole);
        return;
    }
    kiln::log_brief("[prepare] " + headline + ": the disk is full (the tool's words are in " + kiln::log_file_name() +
                        ")\n",
                    whole);
}

// A tool was stopped (the launcher is ending): the half-made build goes, and the job ends
// without a message of its own.
bool stopped() {
    kiln::log_printf("[prepare] the build was stopped\n");
    remove_partial_build();
    return false;
}

std::string response_file(const std::vector<std::string>& objects) {
    std::string text;
    for (std::string path : objects) {
        for (char& ch : path)
            if (ch == '\\') ch = '/';
        text += "\"" + path + "\"\n";
    }
    return text;
}

}  // namespace

bool build_game(Job& job) { return build_game(job, compile_slots(usable_hardware_threads())); }

bool build_game(Job& job, unsigned slots) {
    const Clock::time_point start = Clock::now();
    const Toolchain tc = toolchain_spec();
    const std::string base = paths().base;
    const std::string sdk = base + "sdk/";
    const std::string build = base + "cache/" + "build/";
    std::error_code ec;
    kiln::remove_tree(kiln::fs_path(build), ec);
    fs::create_directories(kiln::fs_path(build + "obj"), ec);

    std::string modules = paths().modules();
    modules.pop_back();
    write_text(build + "manifest.tsv", expand_modules(read_text(sdk + "manifest.tsv"), modules));

    job.set_step(kiln::tr("Recompiling the game's code (ARM → C++)",
                          "Recompilando o código do jogo (ARM → C++)"),
                 -1);
    job.space_needed = rest_of_build_needed(sdk);  // what a failure is measured against
    std::string output;
    int code = run_process({sdk + "bin/armlift" + ".exe", build + "manifest.tsv", build + "gen"}, output, "");
    if (code == kStopped) return stopped();
    if (code != 0) {
        job.disk_full = says_disk_full(output);
        log_failure("armlift failed (" + std::to_string(code) + ")", output);
        job.error = kiln::tr("The recompilation failed. ", "A recompilação falhou. ") + see_log();
        return false;
    }
    kiln::log_printf("[prepare] recompiled in %.1f s\n", seconds_since(start));

    const std::vector<std::string> base_args = {tc.cxx, "-std=c++20", "-fno-stack-protector", "-I" + sdk + "include",
                                                "-I" + sdk + "imgui", "-I" + sdk + "sdl3/include"};
    std::vector<CompileJob> jobs;
    std::vector<std::string> objects;
    auto add = [&](const std::string& source, const std::string& name, const std::vector<std::string>& extra) {
        CompileJob compile{base_args, source};
        compile.args.insert(compile.args.end(), extra.begin(), extra.end());
        const std::string object = build + "obj/" + name + ".o";
        for (const std::string& arg : {std::string("-c"), source, std::string("-o"), object}) compile.args.push_back(arg);
        jobs.push_back(std::move(compile));
        objects.push_back(object);
    };
    const std::vector<std::string> sdk_flags = {"-O2", "-DNDEBUG"};
    for (const fs::path& src : sources_in(build + "gen"))
        add(kiln::utf8_string(src), "gen_" + kiln::utf8_string(src.stem()),
            {"-O1", "-w", "-fno-strict-aliasing", "-I" + build + "gen"});
    for (const char* folder : {"runtime", "ui", "imgui"}) {
        const std::string prefix = std::string(folder) == "runtime" ? "rt_" : std::string(folder) + "_";
        for (const fs::path& src : sources_in(sdk + folder))
            add(kiln::utf8_string(src), prefix + kiln::utf8_string(src.stem()), sdk_flags);
    }
    add(sdk + "game/main.cpp", "main", sdk_flags);
    if (!room_for(job, build_space_needed(jobs))) return false;

    job.set_step(kiln::tr("Compiling the game (", "Compilando o jogo (") +
                     kiln::counted(jobs.size(), "file", "files", "arquivo", "arquivos") + ", " +
                     kiln::counted(slots, "core", "cores", "núcleo", "núcleos") + ")",
                 0);
    const Clock::time_point compile_start = Clock::now();
    std::string failure;
    const bool compiled = run_jobs(job, jobs, slots, failure);
    if (!compiled && child_processes_ending()) return stopped();
    if (!compiled || job.cancel) {
        if (!job.cancel) {
            log_failure("compile failed", failure);
            job.add_log(failure);
            job.error = kiln::tr("The compilation failed. ", "A compilação falhou. ") + see_log();
        }
        return false;
    }
    kiln::log_printf("[prepare] compiled %zu files in %.1f s\n", jobs.size(), seconds_since(compile_start));

    job.set_step(kiln::tr("Linking the executable", "Ligando o executável"), -1);
    output.clear();
    code = run_process({windres_for(tc.cxx), sdk + "game/icon.rc", "-O", "coff", "-o", build + "obj/icon.o"}, output, "");
    if (code == kStopped) return stopped();
    if (code == 0)
        objects.push_back(build + "obj/icon.o");
    else
        log_failure("windres failed (" + std::to_string(code) + "), no icon", output);
    write_text(build + "objects.rsp", response_file(objects));

    const std::string game = paths().game();
    // the linker writes through what it finds at its output's name: it finds a new file of ours
    if (FILE* fresh = kiln::create_new_file(kiln::fs_path(game + ".tmp"))) std::fclose(fresh);
    output.clear();
    std::vector<std::string> link = {tc.cxx, "-o", game + ".tmp", "@" + build + "objects.rsp", "-static",
                                     sdk + "sdl3/lib/libSDL3.dll.a"};
    for (const std::string& library : game_system_libraries()) link.push_back(library);
    link.insert(link.end(), {"-Wl,--disable-dynamicbase", "-Wl,--large-address-aware"});
    code = run_process(link, output, "");
    if (code == kStopped) return stopped();
    if (code != 0) {
        log_failure("link failed (" + std::to_string(code) + ")", output);
        job.add_log(output);
        job.error = kiln::tr("Linking the executable failed. ", "A ligação do executável falhou. ") +
                    see_log();
        return false;
    }

    fs::remove(kiln::fs_path(game), ec);
    fs::rename(kiln::fs_path(game + ".tmp"), kiln::fs_path(game), ec);
    if (ec) {
        job.error = kiln::tr("Could not replace ", "Não foi possível substituir ") + kiln::shown_path(game) +
                    kiln::tr(" (is the game open?).", " (o jogo está aberto?).");
        return false;
    }
    write_text(base + "cache/" + "build.stamp", build_stamp() + "\n");
    kiln::remove_tree(kiln::fs_path(build), ec);
    kiln::log_printf("[prepare] built %s in %.1f s\n", game.c_str(), seconds_since(start));
    return true;
}

}  // namespace launcher
