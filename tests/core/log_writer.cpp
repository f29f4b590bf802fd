// log_writer MODE: writes known messages through kiln::log_printf.
//   lines N   : N numbered lines
//   long      : a 5000-byte message with a newline, then "next\n"
//   threads   : two threads, 2000 whole lines each
#include <cstring>
#include <string>
#include <thread>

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
    } else {
        return 2;
    }
    return 0;
}
