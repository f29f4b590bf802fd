// The platform-free parts of the test support.
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

namespace test_support {

TempFolder::TempFolder(const std::string& tag) : path(make_temp_folder(tag)) {}

// If make_temp_folder failed, the path is empty and nothing is removed. Errors from the removal go
// into ec, so the destructor never throws.
TempFolder::~TempFolder() {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Joins with "/" and then turns every backslash into "/". On Windows, a folder C:\tmp\x with name
// "a" gives "C:/tmp/x/a".
std::string TempFolder::operator/(const std::string& name) const {
    std::string out = utf8(path) + "/" + name;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// Runs work on a thread and polls up to 600 times 100 ms (60 s) for it to finish, returning
// whether it did. After that it keeps opening the fifo for writing until the thread's blocked open
// wakes, so the join never hangs.
bool returns_without_a_writer(const std::filesystem::path& fifo, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool returned = done;
    while (!done) {
        release_fifo(fifo);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    return returned;
}

// Replaces whatever is at path with a folder that is not empty, so a rename onto that name fails.
void block_rename(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path / "occupied", ec);
}

// Drops each \r that directly precedes \n, compacting in place. A lone \r stays, so "a\r\nb\r"
// becomes "a\nb\r".
std::string lf_lines(std::string text) {
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[out++] = text[i];
    text.resize(out);
    return text;
}

void leave_out(const std::string& reason) {
    std::printf("[ LEFT OUT ] %s\n", reason.c_str());
    ::testing::Test::RecordProperty("left_out", reason);
}

bool have_host_tool(const std::string& tool) {
    return host_tools_available() && run_host("command -v '" + tool + "' >/dev/null 2>&1").code == 0;
}

// Single-quotes the host path for sh; each ' inside becomes '\'' so that "it's" gives 'it'\''s'.
std::string host_quote(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : host_path(path)) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace test_support
