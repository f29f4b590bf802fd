#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <type_traits>

#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/small_file.h"
#include "test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TEST(Files, NonAsciiPathsRoundTripAndOpen) {
    std::string base = kiln::utf8_string(fs::temp_directory_path()) + "/vk3-paths-" + std::to_string(test_support::process_id());
    const std::string names[] = {"plain", "Edição São João", "チーム", "mixed ção 試合 ü"};
    for (const auto& name : names) {
        std::string dir = base + "/" + name;
        EXPECT_EQ(kiln::utf8_string(kiln::fs_path(dir)), dir);
        fs::create_directories(kiln::fs_path(dir));
        std::string file = dir + "/dados " + name + ".bin";
        FILE* f = kiln::open_file(kiln::fs_path(file), "wb");
        ASSERT_NE(f, nullptr) << file;
        std::fputs("hello", f);
        std::fclose(f);
        uint64_t size = 0;
        const uint8_t* data = kiln::map_file(file, size);
        ASSERT_NE(data, nullptr) << file;
        EXPECT_EQ(size, 5u);
        EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
        kiln::unmap_file(data, size);
        // the name as the file system lists it comes back as the same UTF-8 text
        bool found = false;
        for (auto& e : fs::directory_iterator(kiln::fs_path(dir)))
            found |= kiln::utf8_string(e.path().filename()) == "dados " + name + ".bin";
        EXPECT_TRUE(found);
    }
    fs::remove_all(kiln::fs_path(base));
}

TEST(Files, MapFileFailsForEmptyMissingAndFolders) {
    fs::path dir = fs::temp_directory_path() / ("vk3-map-" + std::to_string(test_support::process_id()));
    fs::create_directories(dir);
    std::ofstream(dir / "empty").close();
    uint64_t size = 77;
    EXPECT_EQ(kiln::map_file(kiln::utf8_string(dir / "empty"), size), nullptr);
    EXPECT_EQ(kiln::map_file(kiln::utf8_string(dir / "missing"), size), nullptr);
    EXPECT_EQ(kiln::map_file(kiln::utf8_string(dir), size), nullptr);
    EXPECT_EQ(kiln::open_file(dir / "missing" / "x", "rb"), nullptr);
    fs::remove_all(dir);
}

// Bytes that are not UTF-8 (an ANSI editor's "João", a lone surrogate as a JSON escape writes
// it, a cut sequence) name no file: the boundary neither throws nor finds one. On Windows they
// become U+FFFD (how many of them is the system's choice); elsewhere the bytes are the name.
TEST(Files, BytesThatAreNotUtf8NameNoFile) {
    const bool utf16 = std::is_same_v<fs::path::value_type, wchar_t>;
    fs::path dir = fs::temp_directory_path() / ("vk3-stray-" + std::to_string(test_support::process_id()));
    fs::create_directories(dir);
    const std::string folder = kiln::utf8_string(dir) + "/";
    const struct {
        std::string before, bad, after;
    } rows[] = {
        {"Jo", "\xE3", "o.sav"},
        {"", "\xED\xA0\x80", ".png"},
        {"cut", "\xC3", ""},
    };
    for (const auto& row : rows) {
        const std::string bytes = row.before + row.bad + row.after;
        fs::path path;
        EXPECT_NO_THROW(path = kiln::fs_path(folder + bytes)) << row.before << row.after;
        std::string back;
        EXPECT_NO_THROW(back = kiln::utf8_string(path.filename())) << row.before << row.after;
        if (utf16) {
            std::string middle = back.size() >= row.before.size() + row.after.size() &&
                                         back.rfind(row.before, 0) == 0 &&
                                         back.compare(back.size() - row.after.size(), row.after.size(), row.after) == 0
                                     ? back.substr(row.before.size(), back.size() - row.before.size() - row.after.size())
                                     : "";
            EXPECT_FALSE(middle.empty()) << back;
            for (size_t i = 0; i < middle.size(); i += 3) EXPECT_EQ(middle.substr(i, 3), "\xEF\xBF\xBD") << back;
        } else {
            EXPECT_EQ(back, bytes);
        }
        uint64_t size = 0;
        EXPECT_EQ(kiln::map_file(folder + bytes, size), nullptr) << row.before << row.after;
        EXPECT_EQ(kiln::open_file(path, "rb"), nullptr) << row.before << row.after;
    }
    // A name that Windows file systems hold but UTF-8 cannot express: an unpaired surrogate.
    if constexpr (utf16) {
        const struct {
            std::wstring name;
            std::string utf8;
        } names[] = {
            {L"\xD800.png", "\xEF\xBF\xBD.png"},
            {L"a\xDC00", "a\xEF\xBF\xBD"},
            {L"\xDBFF", "\xEF\xBF\xBD"},
            {L"\xD83D\xDE00 ok", "\xF0\x9F\x98\x80 ok"},
        };
        for (const auto& n : names) {
            std::string text;
            EXPECT_NO_THROW(text = kiln::utf8_string(fs::path(n.name))) << n.utf8;
            EXPECT_EQ(text, n.utf8);
        }
    }
    fs::remove_all(dir);
}

TEST(Files, SmallFilesReadWholeUpToTheirLimit) {
    kiln::set_language(kiln::Language::en);
    test_support::TempFolder dir("small ção 日本");
    const std::string exact = dir / "exact.ini", over = dir / "over.ini", folder = dir / "folder.ini";
    std::ofstream(test_support::path_from_utf8(exact), std::ios::binary) << std::string(1024, 'a');
    std::ofstream(test_support::path_from_utf8(over), std::ios::binary) << std::string(1025, 'a');
    fs::create_directories(test_support::path_from_utf8(folder));
    const struct {
        std::string path;
        kiln::SmallRead got;
        size_t size;
        std::string error;
    } cases[] = {
        {exact, kiln::SmallRead::ok, 1024, ""},
        {over, kiln::SmallRead::failed, 0, over + " is larger than 1 KiB"},
        {folder, kiln::SmallRead::failed, 0, folder + " is not a file."},
        {dir / "missing.ini", kiln::SmallRead::missing, 0, ""},
    };
    for (const auto& c : cases) {
        std::string text = "old", error = "old";
        EXPECT_EQ(kiln::read_small_file(c.path, 1024, text, error), c.got) << c.path;
        EXPECT_EQ(text.size(), c.size) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    kiln::set_language(kiln::Language::pt);
    std::string text, error;
    EXPECT_EQ(kiln::read_small_file(over, 1024, text, error), kiln::SmallRead::failed);
    EXPECT_EQ(error, over + " tem mais de 1 KiB");
    kiln::set_language(kiln::Language::en);
}

// A FIFO has no writer: opening it for reading as a file would wait for ever.
TEST(Files, APipeIsNoFileAndNothingWaitsOnIt) {
    test_support::TempFolder dir("fifo");
    const fs::path fifo = test_support::path_from_utf8(dir / "pipe.zip");
    if (!test_support::make_fifo(fifo)) GTEST_SKIP() << "no FIFOs in this system's file system";
    const std::string path = test_support::utf8(fifo);
    EXPECT_TRUE(kiln::special_file(path));
    EXPECT_FALSE(kiln::special_file(dir / "missing"));
    EXPECT_FALSE(kiln::special_file(test_support::utf8(dir.path)));

    EXPECT_TRUE(test_support::returns_without_a_writer(fifo, [&] {
        uint64_t size = 0;
        EXPECT_EQ(kiln::map_file(path, size), nullptr);
        std::string text, error;
        EXPECT_EQ(kiln::read_small_file(path, 1024, text, error), kiln::SmallRead::failed);
        EXPECT_EQ(error, path + " is not a file.");
    }));
}

// A file cut short while it is mapped: the pages it lost read as zeros, not as a fatal signal,
// and the view says it no longer shows the file.
TEST(Files, AFileThatShrinksUnderItsViewReadsAsChanged) {
    test_support::TempFolder dir("shrink ção 縮む");
    const fs::path file = test_support::path_from_utf8(dir / "big.bin");
    std::ofstream(file, std::ios::binary) << "head";
    fs::resize_file(file, 16u << 20);  // sparse
    uint64_t size = 0;
    const uint8_t* data = kiln::map_file(dir / "big.bin", size);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(kiln::map_intact(data));
    std::error_code ec;
    fs::resize_file(file, 4096, ec);
    if (ec) {
        kiln::unmap_file(data, size);
        GTEST_SKIP() << "this system keeps the size of a mapped file: " << ec.message();
    }
    uint64_t sum = 0;
    for (uint64_t at = 0; at < size; at += 4096) sum += data[at];
    EXPECT_EQ(sum, uint64_t('h'));
    EXPECT_FALSE(kiln::map_intact(data));
    kiln::unmap_file(data, size);

    // a new view of the same address range starts intact
    data = kiln::map_file(dir / "big.bin", size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 4096u);
    EXPECT_TRUE(kiln::map_intact(data));
    kiln::unmap_file(data, size);
}

#if !defined(_WIN32)
namespace {

// In a process of its own: SIGBUS set to `before`, then a file view (which installs the guard),
// one SIGBUS sent, and, when `cut`, the file cut under the view and read through. Exits 0 when the
// view says it changed (or nothing was cut).
[[noreturn]] void view_then_signal(void (*before)(int), void (*send)(), bool cut) {
    struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(SIGBUS, before);
    const fs::path file = fs::temp_directory_path() / ("vk3-bus ção-" + std::to_string(::getpid()) + ".bin");
    std::ofstream(file, std::ios::binary) << "head";
    fs::resize_file(file, 1u << 20);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    uint64_t size = 0;
    const uint8_t* data = kiln::map_file(file.string(), size);
    fs::remove(file);  // nothing left behind when the signal ends the process
    if (fd < 0 || !data) std::_Exit(2);
    send();
    if (!cut) std::_Exit(0);
    if (::ftruncate(fd, 4096) != 0) std::_Exit(2);
    unsigned sum = 0;
    for (uint64_t at = 0; at < size; at += 4096) sum += data[at];
    std::_Exit(!kiln::map_intact(data) && sum == 'h' ? 0 : 3);
}

}  // namespace

// A SIGBUS sent by another process (kill -BUS) or raised by the program is no fault of a view: it
// does what it would do without the guard (by default it ends the process), and the guard stays
// for the real faults after it.
TEST(Files, ASentBusSignalIsNoFaultOfAView) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose first view installs the guard
    struct Sender {
        const char* name;
        void (*send)();
    } senders[] = {
        {"kill from another process",
         [] {
             const pid_t parent = ::getpid(), child = ::fork();
             if (child == 0) {
                 ::kill(parent, SIGBUS);
                 ::_exit(0);
             }
             while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
             }
         }},
        {"sigqueue", [] { ::sigqueue(::getpid(), SIGBUS, sigval{}); }},
        {"raise", [] { ::raise(SIGBUS); }},
    };
    for (const Sender& s : senders) {
        SCOPED_TRACE(s.name);
        EXPECT_EXIT(view_then_signal(SIG_DFL, s.send, false), testing::KilledBySignal(SIGBUS), "");
        EXPECT_EXIT(view_then_signal(SIG_IGN, s.send, true), testing::ExitedWithCode(0), "");
    }
}
#endif

// A FIFO renamed over a small file between a look at the name and the opening would block the
// reader; whatever the name holds at the moment it is opened decides.
TEST(Files, ASmallFileSwappedForAPipeNeverBlocks) {
    test_support::TempFolder dir("swap São 交換");
    const fs::path target = test_support::path_from_utf8(dir / "tkvp.ini");
    // the pipe keeps a second name, so a reader caught on it can always be let go
    const fs::path pipe = test_support::path_from_utf8(dir / "pipe"), link = test_support::path_from_utf8(dir / "link");
    const fs::path plain = test_support::path_from_utf8(dir / "plain");
    if (!test_support::make_fifo(pipe)) GTEST_SKIP() << "no FIFOs in this system's file system";
    std::ofstream(target, std::ios::binary) << "x";
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) {
            std::error_code ec;
            if (i % 2 == 0) {
                fs::create_hard_link(pipe, link, ec);
                fs::rename(link, target, ec);
            } else {
                std::ofstream(plain, std::ios::binary) << "x";
                fs::rename(plain, target, ec);
            }
        }
    });
    int files = 0, pipes = 0;
    const bool returned = test_support::returns_without_a_writer(pipe, [&] {
        for (int i = 0; i < 4000; ++i) {
            std::string text, error;
            const kiln::SmallRead got = kiln::read_small_file(dir / "tkvp.ini", 1024, text, error);
            if (got == kiln::SmallRead::ok && text == "x")
                ++files;
            else if (got == kiln::SmallRead::failed && error == dir / "tkvp.ini" + " is not a file.")
                ++pipes;
            else
                ADD_FAILURE() << int(got) << " " << error;
        }
    });
    stop = true;
    swapper.join();
    EXPECT_TRUE(returned);
    EXPECT_GT(files + pipes, 0);
}

namespace {

std::string slurp_file(const fs::path& path) {
    if (!fs::is_regular_file(path)) return "(no file)";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A working file is made new at its name, whatever stood there: a link keeps its target as it
// was, a pipe blocks nothing, an empty folder gives way, a folder with files refuses with the
// system's reason and keeps them.
TEST(Files, AWorkingFileReplacesWhatStandsAtItsName) {
    test_support::TempFolder dir("create-new \xC3\xA7\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC");
    const fs::path root = dir.path;
    const fs::path outside = root / "outside.txt";
    struct Row {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false: not on this system
        bool made;
    } rows[] = {
        {"nothing", [](const fs::path&) { return true; }, true},
        {"an older file", [](const fs::path& at) { std::ofstream(at) << "older and longer"; return true; }, true},
        {"an empty folder", [](const fs::path& at) { return fs::create_directory(at); }, true},
        {"a folder with files", [](const fs::path& at) {
             fs::create_directory(at);
             std::ofstream(at / "keep") << "kept";
             return true;
         }, false},
#if !defined(_WIN32)
        {"a link to a file", [&](const fs::path& at) { fs::create_symlink(outside, at); return true; }, true},
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); return true; }, true},
        {"a dangling link", [&](const fs::path& at) { fs::create_symlink(root / "nowhere", at); return true; }, true},
        {"a FIFO", [](const fs::path& at) { return test_support::make_fifo(at); }, true},
#endif
    };
    int n = 0;
    for (const Row& row : rows) {
        std::ofstream(outside, std::ios::trunc) << "outside";
        const fs::path at = root / ("work " + std::to_string(n++) + ".tmp");
        ASSERT_TRUE(row.make(at)) << row.what;
        std::error_code ec;
        bool returned = false;
        auto work = [&] {
            FILE* file = kiln::create_new_file(at, ec);
            returned = true;
            EXPECT_EQ(file != nullptr, row.made) << row.what << ": " << ec.message();
            if (!file) return;
            EXPECT_FALSE(ec) << row.what;
            std::fputs("new", file);
            std::fclose(file);
        };
        if (std::string(row.what) == "a FIFO")
            EXPECT_TRUE(test_support::returns_without_a_writer(at, work)) << row.what;
        else
            work();
        ASSERT_TRUE(returned) << row.what;
        EXPECT_EQ(slurp_file(outside), "outside") << row.what << ": a link's target is left alone";
        if (row.made) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << row.what;
            EXPECT_EQ(slurp_file(at), "new") << row.what;
        } else {
            EXPECT_TRUE(ec) << row.what;
            EXPECT_EQ(slurp_file(at / "keep"), "kept") << row.what;
        }
    }
}
