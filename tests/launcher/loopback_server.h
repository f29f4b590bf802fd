#pragma once
// python3's HTTP server on 127.0.0.1 serving one folder, on a port the system picks; with a
// delay, every answer waits that long first.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

extern char** environ;

struct LoopbackServer {
    pid_t pid = -1;
    int port = 0;

    explicit LoopbackServer(const std::filesystem::path& root, int delay_ms = 0) {
        const char* script =
            "import http.server, os, sys, time\n"
            "os.chdir(sys.argv[1])\n"
            "delay = int(sys.argv[2]) / 1000.0\n"
            "class Handler(http.server.SimpleHTTPRequestHandler):\n"
            "    def log_message(self, *args): pass\n"
            "    def do_GET(self):\n"
            "        time.sleep(delay)\n"
            "        super().do_GET()\n"
            "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)\n"
            "print(server.server_address[1], flush=True)\n"
            "server.serve_forever()\n";
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string dir = root.string(), delay = std::to_string(delay_ms);
        const char* argv[] = {"python3", "-c", script, dir.c_str(), delay.c_str(), nullptr};
        if (posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        if (pid > 0 && out && std::fscanf(out, "%d", &port) != 1) port = 0;
        if (out) std::fclose(out);
    }
    ~LoopbackServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + name; }
};
