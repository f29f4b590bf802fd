#pragma once
// python3's HTTP server on 127.0.0.1 serving one folder, on a port the system picks; with a
// delay, every answer waits that long first; with a hold file, every answer waits while that file
// exists (two minutes at most), so a test decides when a request ends, not a clock; with half
// as well, an answer sends its headers and the first half of the file before that wait. It prints
// "GET /name" as each request arrives (read_request). It runs on the host (under wine through
// the host tools), which shares the loopback address with the test.
#include <filesystem>
#include <memory>
#include <string>

#include "test_support.h"

struct LoopbackServer {
    std::unique_ptr<test_support::HostProcess> process;
    int port = 0;

    explicit LoopbackServer(const std::filesystem::path& root, int delay_ms = 0,
                            const std::filesystem::path& hold = {}, bool half = false) {
        const char* script =
            "import http.server, os, sys, time\n"
            "os.chdir(sys.argv[1])\n"
            "delay = int(sys.argv[2]) / 1000.0\n"
            "hold = sys.argv[3] if len(sys.argv) > 3 else ''\n"
            "half = len(sys.argv) > 4\n"
            "def wait():\n"
            "    for _ in range(1200):\n"
            "        if not hold or not os.path.exists(hold): break\n"
            "        time.sleep(0.1)\n"
            "class Handler(http.server.SimpleHTTPRequestHandler):\n"
            "    def log_message(self, *args): pass\n"
            "    def do_GET(self):\n"
            "        print('GET ' + self.path, flush=True)\n"
            "        time.sleep(delay)\n"
            "        if not half:\n"
            "            wait()\n"
            "            return super().do_GET()\n"
            "        f = self.send_head()\n"
            "        if not f: return\n"
            "        data = f.read()\n"
            "        f.close()\n"
            "        try:\n"
            "            self.wfile.write(data[:len(data) // 2])\n"
            "            self.wfile.flush()\n"
            "            wait()\n"
            "            self.wfile.write(data[len(data) // 2:])\n"
            "        except OSError: pass\n"
            "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)\n"
            "print(server.server_address[1], flush=True)\n"
            "server.serve_forever()\n";
        std::string quoted = "'";
        for (const char* c = script; *c; ++c) quoted += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
        quoted += "'";
        process = std::make_unique<test_support::HostProcess>("python3 -c " + quoted + " " +
                                                              test_support::host_quote(root) + " " +
                                                              std::to_string(delay_ms) +
                                                              (hold.empty() ? "" : " " + test_support::host_quote(hold)) +
                                                              (half && !hold.empty() ? " half" : ""));
        if (!process->started) return;
        std::string line = process->read_line(30000);
        try {
            port = line.empty() ? 0 : std::stoi(line);
        } catch (...) {
            port = 0;
        }
    }
    // The next request that arrived ("GET /name"), waiting up to timeout_ms; "" when none came.
    std::string read_request(int timeout_ms = 60000) { return process ? process->read_line(timeout_ms) : std::string(); }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + name; }
};
