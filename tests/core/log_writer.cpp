// log_writer MODE: writes known messages through kiln::log_printf.
//   lines N   : N numbered lines
//   long      : a 5000-byte message with a newline, then "next\n"
//   threads   : two threads, 2000 whole lines each
//   controls  : a line naming "e<ESC>[2Jx<BEL><DEL>" with a tab, one with C1 and bidirectional
//               controls, then "next\n"
//   bytes     : a line with the bidirectional marks and bytes that are no UTF-8, then "next\n"
//   hold NAME : "[test] first", then once NAME lies beside the program (a minute at most)
//               "[test] after"
#include <SDL3/SDL_filesystem.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kiln/files.h"
#include "kiln/log.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "lines" && argc == 3) {
        int n = std::atoi(argv[2]);
        for (int i = 0; i < n; ++i) kiln::log_printf("[test] line %d\n", i);
    } else if (mode == "long") {
        std::string big(5000, 'x');
        kiln::log_printf("%s\n", big.c_str());
        kiln::log_printf("next\n");
    } else if (mode == "threads") {
        auto work = [](char tag) {
            std::string body(100, tag);
            for (int i = 0; i < 2000; ++i) kiln::log_printf("[t%c] %s %d\n", tag, body.c_str(), i);
        };
        std::thread a(work, 'a'), b(work, 'b');
        a.join();
        b.join();
    } else if (mode == "controls") {
        kiln::log_printf("[test] cannot read %s:\tgone\n", "e\x1b[2Jx\x07\x7f");
        // C1 (the 8-bit CSI), bidirectional overrides and isolates, a stray 0x9b byte, and
        // letters whose UTF-8 holds the same bytes as continuation bytes
        kiln::log_printf("[test] mod %s\n", "a\xC2\x9B" "31mb\xE2\x80\xAEgpj.exe\xE2\x81\xA6" "c\x9B" "d\xC4\x9F\xC2\xA0\xE6\x97\xA5");
        kiln::log_printf("next\n");
    } else if (mode == "bytes") {
        // the marks LRM, RLM and ALM; a lone 0xff, an encoded surrogate, an overlong "/", a cut
        // sequence
        kiln::log_printf("[test] mod %s\n", "\xE2\x80\x8E" "a\xE2\x80\x8F" "b\xD8\x9C" "c\xFF" "d\xED\xA0\x80" "e\xC0\xAF" "f\xE6\x97");
        kiln::log_printf("next\n");
    } else if (mode == "hold" && argc == 3) {
        kiln::log_printf("[test] first\n");
        const char* base = SDL_GetBasePath();
        std::filesystem::path go = kiln::fs_path(base ? base : "") / argv[2];
        for (int i = 0; i < 3000 && !std::filesystem::exists(go); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kiln::log_printf("[test] after\n");
    } else {
        return 2;
    }
    return 0;
}
