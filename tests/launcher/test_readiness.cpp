// Installation files, readiness and the build stamp, on temporary installations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "readiness.h"
#include "test_support.h"
#include "text_files.h"

namespace fs = std::filesystem;

namespace {

// Install is a throwaway installation: root is its folder on disk, and at.base is the same folder
// as UTF-8 with a trailing slash. Tests join names onto at.base by plain concatenation, as in base
// + "note.txt". The destructor deletes the whole tree.
struct Install {
    fs::path root;
    launcher::Paths at;

    Install() {
        root = test_support::make_temp_folder("ready");
        // The trailing slash matters because expected paths are built as base + "toolchain/...",
        // with no separator of their own.
        at.base = test_support::utf8(root) + "/";
    }
    ~Install() { fs::remove_all(root); }

    // Creates the parent folders first, so nested names such as "cache/modules/ok" can be written.
    // Binary mode keeps "\r\n" in the text byte for byte.
    void put(const std::string& relative, const std::string& text) const {
        fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Writes every file of a complete installation; the States rows expect state 3 for this
    // baseline.
    void ready(const std::string& version = "1.0", const std::string& dir = "llvm") const {
        put("sdk/version.txt", version + "\n");
        put("sdk/toolchain.txt", "dir=" + dir + "\n");
        put("tkvp.pak", "pak");
        put("cache/modules/ok", "1.0\n");
        put("tkvp.exe", "game");
        // The stamp must come last: build_stamp reads the version.txt and toolchain.txt written
        // just above, so the stamp matches them.
        put("cache/build.stamp", launcher::build_stamp(at) + "\n");
    }
};

}  // namespace

TEST(TextFiles, ValueOf) {
    struct Row {
        const char* text;
        const char* key;
        const char* value;
    } rows[] = {
        {"url=http://x\nsha256=ab\n", "sha256", "ab"},
        {"dir=llvm \r\n", "dir", "llvm"},
        {"dir= llvm", "dir", " llvm"},
        {"dir = llvm\n", "dir", ""},
        {" dir=llvm\n", "dir", ""},
        {"DIR=llvm\n", "dir", ""},
        {"dir=first\ndir=second\n", "dir", "first"},
        {"directory=x\ndir=y", "dir", "y"},
        {"dir=", "dir", ""},
        {"", "dir", ""},
    };
    // The rows show the rules of value_of. The key must open the line exactly, with no spaces
    // around '=', and case counts. The first match wins. A trailing space and CR are dropped, but
    // a leading space in the value stays. A missing key gives "".
    for (const Row& row : rows) EXPECT_EQ(launcher::value_of(row.text, row.key), row.value) << row.text;
}

TEST(TextFiles, BinaryRoundTripAndMissingFiles) {
    Install install;
    std::string path = install.at.base + "note.txt";
    // Reading a file that does not exist yields "", not a failure.
    EXPECT_EQ(launcher::read_text(path), "");
    ASSERT_TRUE(launcher::write_text(path, "a\r\nb\n"));
    // Five bytes: the "\r\n" is written as is, with no line-end translation.
    EXPECT_EQ(fs::file_size(path), 5u);
    EXPECT_EQ(launcher::read_text(path), "a\r\nb\n");
    // Writing fails when the folder is missing; write_text creates no folders.
    EXPECT_FALSE(launcher::write_text(install.at.base + "missing/dir/x", "t"));
}

TEST(Readiness, SdkVersionAndStamp) {
    struct Row {
        const char* version_file;
        const char* toolchain_file;
        const char* version;
        const char* stamp_tail;  // after "<version> "; "*" means the full driver path
    } rows[] = {
        {"1.2\r\n", "dir=llvm-20\n", "1.2", "llvm-20"},
        {" 1.2  \n\n", "dir=llvm-20\r\n", " 1.2", "llvm-20"},
        {"1.2\t\n", "dir=a\ndir=b\n", "1.2\t", "a"},
        {"1.2", "dir = llvm\n", "1.2", "*"},
        {"1.2", "DIR=llvm\n", "1.2", "*"},
        {"1.2", "", "1.2", "*"},
    };
    for (const Row& row : rows) {
        Install install;
        install.put("sdk/version.txt", row.version_file);
        install.put("sdk/toolchain.txt", row.toolchain_file);
        // Trailing line ends and spaces are trimmed, but a leading space and a trailing tab stay:
        // " 1.2  \n\n" gives " 1.2", and "1.2\t\n" gives "1.2\t".
        EXPECT_EQ(launcher::sdk_version(install.at), row.version);
        launcher::Toolchain spec = launcher::toolchain_spec(install.at);
        std::string tail = std::string(row.stamp_tail) == "*" ? spec.cxx : row.stamp_tail;
        EXPECT_EQ(launcher::build_stamp(install.at), std::string(row.version) + " " + tail) << row.toolchain_file;
        // With no usable dir= line, dir is empty and the driver path has a double slash,
        // "toolchain//bin".
        if (spec.dir.empty())
            EXPECT_EQ(spec.cxx, install.at.base + "toolchain//bin/x86_64-w64-mingw32-clang++.exe");
        else
            EXPECT_EQ(spec.cxx, install.at.base + "toolchain/" + spec.dir + "/bin/x86_64-w64-mingw32-clang++.exe");
    }
}

// The rows show what each state needs. State 0 means no usable SDK version; 1 means the pak or the
// ok marker is missing; 2 means the game or a matching stamp is missing; 3 means ready. A folder
// named tkvp.exe still counts as the game.
TEST(Readiness, States) {
    struct Row {
        const char* what;
        void (*change)(const Install&);
        int state;
    } rows[] = {
        {"complete", [](const Install&) {}, 3},
        {"no sdk", [](const Install& i) { fs::remove(i.root / "sdk/version.txt"); }, 0},
        {"version of line ends only", [](const Install& i) { i.put("sdk/version.txt", "\r\n\n"); }, 0},
        {"no pak", [](const Install& i) { fs::remove(i.root / "tkvp.pak"); }, 1},
        {"no ok marker, game and stamp present", [](const Install& i) { fs::remove(i.root / "cache/modules/ok"); }, 1},
        {"no game", [](const Install& i) { fs::remove(i.root / "tkvp.exe"); }, 2},
        {"game is a folder",
         [](const Install& i) {
             fs::remove(i.root / "tkvp.exe");
             fs::create_directory(i.root / "tkvp.exe");
         },
         3},
        {"no stamp", [](const Install& i) { fs::remove(i.root / "cache/build.stamp"); }, 2},
        {"stamp with trailing space and CR LF",
         [](const Install& i) { i.put("cache/build.stamp", launcher::build_stamp(i.at) + " \r\n"); }, 3},
        {"stamp with leading space",
         [](const Install& i) { i.put("cache/build.stamp", " " + launcher::build_stamp(i.at) + "\n"); }, 2},
        {"new sdk version", [](const Install& i) { i.put("sdk/version.txt", "1.1\n"); }, 2},
        {"other toolchain dir", [](const Install& i) { i.put("sdk/toolchain.txt", "dir=other\n"); }, 2},
    };
    // Each row starts from a fresh ready installation, so one row's change never leaks into the
    // next.
    for (const Row& row : rows) {
        Install install;
        install.ready();
        row.change(install);
        EXPECT_EQ(launcher::readiness(install.at), row.state) << row.what;
    }
}

TEST(FormatBytes, KilobytesAndMegabytes) {
    struct Row {
        uint64_t bytes;
        const char* text;
    } rows[] = {{0, "0 KB"},          {1023, "1 KB"},          {1048575, "1024 KB"},
                {1048576, "1 MB"},    {190ull << 20, "190 MB"}, {(190ull << 20) + 600000, "191 MB"}};
    // Below 1048576 bytes the size shows in KB, from there on in MB. For example, 1023 bytes shows
    // as 1 KB, 1048575 bytes as 1024 KB, and 190 MiB plus 600000 bytes as 191 MB.
    for (const Row& row : rows) EXPECT_EQ(launcher::format_bytes(row.bytes), row.text) << row.bytes;
}
