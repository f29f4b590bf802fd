// pak_create against the generated test cartridges, which this test build knows as the retail
// dump and the fan translation; the range rule on hand-made images and the peers' cartridges.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#if defined(__linux__)
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <thread>
#endif

#include "cartridge_helpers.h"
#include "kiln/dump.h"
#include "kiln/files.h"
#include "kiln/hash.h"
#include "kiln/language.h"
#include "test_support.h"

using namespace cartridge_test;

namespace {

const std::string kCartridges = VK3_TEST_CARTRIDGES_DIR;
const std::string kRetail = kCartridges + "/retail.nds";
const std::string kFan = kCartridges + "/fan-translation.nds";
#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

struct LanguageGuard {
    explicit LanguageGuard(kiln::Language l) { kiln::set_language(l); }
    ~LanguageGuard() { kiln::set_language(kiln::Language::en); }
};

std::string sha1_hex(const std::vector<uint8_t>& data) {
    kiln::Sha1 sha;
    sha.update(data.data(), data.size());
    return sha.hex();
}

// The ranges that tests/data/cartridges/retail.json is laid out to give: header area with ARM9,
// both overlay tables and ARM7 (4096 bytes apart: merged); the file tables, icon, overlays and
// first files from 0x6E21 (4097 bytes further: a new range); a 1-byte file merged with a 4-byte one
// 4096 bytes after it; 165 isolated 1-byte files; an allocation entry cut at the end of the image.
// The empty file and the entries that are empty, inverted or past the end add nothing.
std::vector<kiln::PakRange> retail_ranges() {
    std::vector<kiln::PakRange> r = {{0, 0x5E20, 0}, {0x6E21, 0xB123 - 0x6E21, 0}, {0xC124, 0xD129 - 0xC124, 0}};
    for (uint64_t k = 0; k < 165; ++k) r.push_back({0x10000 + 0x2000 * k, 1, 0});
    r.push_back({0x159100, 0xF00, 0});
    uint64_t at = 8192;  // 169 ranges need a second page of header area
    for (auto& x : r) {
        x.file_offset = at;
        at += (x.length + 4095) / 4096 * 4096;
    }
    return r;
}

TEST(PakCreate, WritesTheExactPackageLayout) {
    Scratch s;
    const std::string pak = s.path("tkvp.pak");
    std::vector<double> progress;
    std::string error = "old text";
    ASSERT_TRUE(kiln::pak_create(kRetail, pak, error, [&](double f) { progress.push_back(f); })) << error;
    EXPECT_EQ(error, "");
    EXPECT_FALSE(fs::exists(pak + ".tmp"));

    const std::vector<uint8_t> dump = read_file(kRetail), p = read_file(pak);
    const std::vector<kiln::PakRange> want = retail_ranges();
    ASSERT_EQ(want.size(), 169u);
    ASSERT_GE(p.size(), 8192u);
    EXPECT_EQ(std::memcmp(p.data(), "KILNPAK\0", 8), 0);
    EXPECT_EQ(le32(&p[8]), 1u);
    EXPECT_EQ(std::memcmp(&p[12], "TKVP", 4), 0);
    std::string digest;
    for (int i = 0; i < 20; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", p[16 + i]);
        digest += b;
    }
    EXPECT_EQ(digest, sha1_hex(dump));
    EXPECT_EQ(le32(&p[36]), 0u);
    EXPECT_EQ(le64(&p[40]), dump.size());
    EXPECT_EQ(le32(&p[48]), 169u);
    EXPECT_EQ(le32(&p[52]), 0u);
    uint64_t end = 8192;
    for (size_t i = 0; i < want.size(); ++i) {
        const uint8_t* e = &p[56 + 24 * i];
        SCOPED_TRACE("range " + std::to_string(i));
        ASSERT_EQ(le64(e), want[i].rom_offset);
        ASSERT_EQ(le64(e + 8), want[i].length);
        ASSERT_EQ(le64(e + 16), want[i].file_offset);
        ASSERT_LE(want[i].file_offset + want[i].length, p.size());
        ASSERT_EQ(std::memcmp(&p[want[i].file_offset], &dump[want[i].rom_offset], want[i].length), 0);
        end = want[i].file_offset + (want[i].length + 4095) / 4096 * 4096;
        for (uint64_t z = want[i].file_offset + want[i].length; z < end; ++z) ASSERT_EQ(p[z], 0) << z;
    }
    for (size_t z = 56 + 24 * want.size(); z < 8192; ++z) ASSERT_EQ(p[z], 0) << z;
    EXPECT_EQ(p.size(), end);

    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
    EXPECT_GT(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);

    // Writing again replaces the package whole.
    write_file(pak, {1, 2, 3});
    ASSERT_TRUE(kiln::pak_create(kRetail, pak, error, [](double) {}));
    EXPECT_EQ(read_file(pak), p);
}

TEST(PakCreate, RefusesOtherDumpsInBothLanguages) {
    Scratch s;
    const std::string text = s.path("notes.txt");
    write_file(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string text_sha1 = "f572d396fae9206628714fb2ce00f72e94f2258f";  // sha1sum of "hello\n"
    const std::string expected = kiln::supported_dump()->sha1;
    struct Case {
        kiln::Language language;
        std::string dump, message;
    } cases[] = {
        {kiln::Language::en, kFan,
         "This dump is a modified version (fan-translation) that is not supported yet.\n\n"
         "Use the dump of the original cartridge, without modifications."},
        {kiln::Language::pt, kFan,
         "Este dump é uma versão modificada (fan-translation) que ainda não é suportada.\n\n"
         "Use o dump do cartucho original, sem modificações."},
        {kiln::Language::en, text,
         "This file is not a known dump of Velmora Kickoff 3 - The Grumhorn (TKVP).\n\nSHA-1: " + text_sha1 +
             "\nExpected: " + expected + "\n\nDump your cartridge without modifications."},
        {kiln::Language::pt, text,
         "Este arquivo não é um dump conhecido de Velmora Kickoff 3 - The Grumhorn (TKVP).\n\nSHA-1: " + text_sha1 +
             "\nEsperado: " + expected + "\n\nFaça o dump do seu cartucho sem modificações."},
    };
    for (const Case& c : cases) {
        LanguageGuard language(c.language);
        std::string error;
        EXPECT_FALSE(kiln::pak_create(c.dump, s.path("tkvp.pak"), error, [](double) {}));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(fs::exists(s.path("tkvp.pak")));
        EXPECT_FALSE(fs::exists(s.path("tkvp.pak.tmp")));
    }
    EXPECT_EQ(kiln::find_dump(kiln::supported_dump()->sha1), kiln::supported_dump());
    EXPECT_EQ(kiln::find_dump(expected.substr(0, 39)), nullptr);
    EXPECT_EQ(kiln::dump_problem(expected), "");
}

TEST(PakCreate, EmptyOrMissingDumpCannotBeRead) {
    Scratch s;
    write_file(s.path("empty.nds"), {});
    for (const std::string& dump : {s.path("empty.nds"), s.path("missing.nds")}) {
        for (kiln::Language l : {kiln::Language::en, kiln::Language::pt}) {
            LanguageGuard language(l);
            std::string error;
            int calls = 0;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(kiln::pak_create(dump, s.path("tkvp.pak"), error, [&](double) { ++calls; }));
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(error, (l == kiln::Language::en ? "Could not read " : "Não foi possível ler ") + dump + ".");
            EXPECT_EQ(log.find("[setup]"), std::string::npos) << log;
            EXPECT_EQ(calls, 0);
        }
    }
    EXPECT_EQ(kiln::sha1_file(s.path("empty.nds"), [](double) { ADD_FAILURE(); }), "");
}

// Root is not stopped by permissions, so the failures are forced through the file system itself.
TEST(PakCreate, FailuresLeaveNoTemporaryFileAndTheOldPackage) {
    Scratch s;
    const std::vector<uint8_t> old = {'o', 'l', 'd'};

    // A file where the package's folder should be.
    write_file(s.path("blocker"), old);
    const std::string blocked = s.path("blocker") + "/tkvp.pak";
    std::string error;
    EXPECT_FALSE(kiln::pak_create(kRetail, blocked, error, [](double) {}));
    EXPECT_EQ(error, "Could not create " + blocked + ".tmp. Put the game in a folder you can write to.");
    EXPECT_EQ(read_file(s.path("blocker")), old);
    {
        LanguageGuard language(kiln::Language::pt);
        EXPECT_FALSE(kiln::pak_create(kRetail, blocked, error, [](double) {}));
        EXPECT_EQ(error, "Não foi possível criar " + blocked + ".tmp. Coloque o jogo numa pasta em que dê para gravar.");
    }

    // A non-empty folder at the package's name: the rename fails, with the system's reason.
    const std::string folder = s.path("tkvp.pak");
    fs::create_directories(fs::path(folder) / "keep");
    EXPECT_FALSE(kiln::pak_create(kRetail, folder, error, [](double) {}));
    const std::string replace = "Could not replace " + folder + " (";
    EXPECT_EQ(error.rfind(replace, 0), 0u) << error;
    EXPECT_GT(error.size(), replace.size() + 2) << error;
    EXPECT_EQ(error.substr(error.size() - 2), ").") << error;
    EXPECT_FALSE(fs::exists(folder + ".tmp"));
    EXPECT_TRUE(fs::is_directory(fs::path(folder) / "keep"));

    // A short write: the file size limit stops the data halfway.
    const std::string pak = s.path("short/tkvp.pak");
    fs::create_directories(s.path("short"));
    write_file(pak, old);
    if (!test_support::have_file_size_limit())
        return test_support::leave_out("a full disk: no per-process file size limit on this platform");
    bool ok;
    {
        test_support::FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.active);
        LanguageGuard language(kiln::Language::pt);
        ok = kiln::pak_create(kRetail, pak, error, [](double) {});
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Não foi possível gravar " + pak + " (o disco está cheio?).");
    EXPECT_FALSE(fs::exists(pak + ".tmp"));
    EXPECT_EQ(read_file(pak), old);
}

// The game maps tkvp.pak while it runs, and the player may prepare a dump meanwhile. POSIX replaces
// a mapped file (the game keeps reading the old one); Windows refuses, and the message says that
// the file is in use, not that the disk may be full.
TEST(PakCreate, APackageMappedElsewhereIsReportedAsInUse) {
    Scratch s;
    const std::string pak = s.path("tkvp.pak");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    write_file(pak, old);
    uint64_t size = 0;
    const uint8_t* game_view = kiln::map_file(pak, size);
    ASSERT_NE(game_view, nullptr);
    struct Row {
        kiln::Language language;
        const char* in_use;
    } rows[] = {{kiln::Language::en, ": another program is using it. Close the game and try again."},
                {kiln::Language::pt, ": outro programa está usando o arquivo. Feche o jogo e tente de novo."}};
    for (const Row& row : rows) {
        LanguageGuard language(row.language);
        std::string error;
        bool ok = kiln::pak_create(kRetail, pak, error, [](double) {});
        EXPECT_FALSE(fs::exists(pak + ".tmp"));
        if (kWindows) {
            EXPECT_FALSE(ok);
            const char* replace = row.language == kiln::Language::en ? "Could not replace " : "Não foi possível substituir ";
            EXPECT_EQ(error, replace + pak + row.in_use);
            EXPECT_EQ(read_file(pak), old);
        } else {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(game_view), 3), "old");
        }
    }
    kiln::unmap_file(game_view, size);
}

// A hand-made image: header fields and allocation entries at the offsets given.
struct Image {
    std::vector<uint8_t> bytes;
    explicit Image(size_t size) : bytes(size, 0xEE) { std::fill(bytes.begin(), bytes.begin() + std::min<size_t>(size, 0x200), 0); }
    Image& field(size_t at, uint32_t v) {
        put32(bytes, at, v);
        return *this;
    }
    Image& fat(uint32_t offset, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
        field(0x48, offset).field(0x4C, uint32_t(8 * entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) field(offset + 8 * i, entries[i].first).field(offset + 8 * i + 4, entries[i].second);
        return *this;
    }
};

std::vector<std::pair<uint64_t, uint64_t>> spans(const std::vector<kiln::PakRange>& ranges) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const auto& r : ranges) out.push_back({r.rom_offset, r.rom_offset + r.length});
    return out;
}

TEST(PakRanges, CollectsClampsAndMerges) {
    using Spans = std::vector<std::pair<uint64_t, uint64_t>>;
    std::vector<std::pair<uint32_t, uint32_t>> isolated;
    for (uint32_t k = 0; k < 167; ++k) isolated.push_back({0x10000 + 0x2000 * k, 0x10001 + 0x2000 * k});
    auto with_168 = Image(0x160000).fat(0x4000, isolated);
    isolated.push_back({0x15E000, 0x15E001});
    auto with_169 = Image(0x160000).fat(0x4000, isolated);
    struct Case {
        const char* name;
        Image image;
        Spans want;  // empty: only the count is checked
        size_t count;
        uint64_t header;
    } cases[] = {
        // Zero sizes give no range even with an offset; an icon offset of zero gives none either.
        {"sizes zero", Image(0x9000).field(0x58, 0x8000).field(0x30, 0x6000), {{0, 0x4000}}, 1, 4096},
        {"areas", Image(0x20000).field(0x20, 0x4000).field(0x2C, 0x100).field(0x30, 0x8000).field(0x3C, 0x10)
                      .field(0x58, 0x9100).field(0x5C, 0x20).field(0x68, 0x10000),
         {{0, 0x4100}, {0x8000, 0x8010}, {0x9100, 0x9120}, {0x10000, 0x11240}}, 4, 4096},
        // An image shorter than the header has no fields to read.
        {"short image", Image(0x40), {{0, 0x40}}, 1, 4096},
        {"icon cut at the end", Image(0x10100).field(0x68, 0x10000), {{0, 0x4000}, {0x10000, 0x10100}}, 2, 4096},
        {"168 ranges", with_168, {}, 168, 4096},
        {"169 ranges", with_169, {}, 169, 8192},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = kiln::pak_ranges(c.image.bytes.data(), c.image.bytes.size());
        if (!c.want.empty()) {
            EXPECT_EQ(spans(got), c.want);
        }
        EXPECT_EQ(got.size(), c.count);
        EXPECT_EQ(kiln::pak_header_size(got.size()), c.header);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front().file_offset, c.header);
    }
    // An allocation table that claims more entries than the image holds is read only as far as
    // the image goes.
    Image runaway(0x5000);
    runaway.fat(0x4FF8, {{0x4800, 0x4900}}).field(0x4C, 0x7FFFFFF8);
    EXPECT_EQ(spans(kiln::pak_ranges(runaway.bytes.data(), runaway.bytes.size())), (Spans{{0, 0x5000}}));
}

TEST(PakRanges, AgreeWithThePeersListings) {
    REQUIRE_FIXTURES();
    for (const char* name : {"fs-tree", "base", "modified"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> dump = read_file(fixtures() / (std::string(name) + ".nds"));
        std::vector<std::pair<uint64_t, uint64_t>> want;
        for (const std::string& line : listing_section(fixtures() / (std::string(name) + ".listing.txt"), "pak_ranges")) {
            std::istringstream in(line);
            std::string a, b, c;
            in >> a >> b >> c;
            if (a.rfind("0x", 0) != 0) continue;
            want.push_back({std::stoull(a, nullptr, 16), std::stoull(c, nullptr, 16)});
        }
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(spans(kiln::pak_ranges(dump.data(), dump.size())), want);
    }
}

}  // namespace

// A dump cut short while it is hashed: a clear message, no package and no temporary file, and
// the process goes on (it used to end with SIGBUS).
TEST(PakCreate, ADumpThatShrinksWhileItIsReadIsReportedAsChanged) {
    Scratch s;
    const std::string dump = s.path("S\xC3\xA3o Jo\xC3\xA3o \xE3\x83\x80\xE3\x83\xB3\xE3\x83\x97.nds");
    {
        std::vector<uint8_t> head = read_file(kRetail);
        write_file(kiln::fs_path(dump), head);
    }
    fs::resize_file(kiln::fs_path(dump), 64u << 20);  // sparse: eight hashing steps
    for (kiln::Language l : {kiln::Language::en, kiln::Language::pt}) {
        LanguageGuard language(l);
        fs::resize_file(kiln::fs_path(dump), 64u << 20);
        std::string error;
        bool cut = false, refused = false;
        testing::internal::CaptureStderr();
        const bool ok = kiln::pak_create(dump, s.path("tkvp.pak"), error, [&](double) {
            std::error_code ec;
            if (!cut) fs::resize_file(kiln::fs_path(dump), 4096, ec);
            refused |= bool(ec);
            cut = true;
        });
        testing::internal::GetCapturedStderr();
        if (refused) GTEST_SKIP() << "this system keeps the size of a mapped file";
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, dump + (l == kiln::Language::en ? " changed while it was read." : " mudou enquanto era lido."));
        EXPECT_FALSE(fs::exists(kiln::fs_path(s.path("tkvp.pak"))));
        EXPECT_FALSE(fs::exists(kiln::fs_path(s.path("tkvp.pak.tmp"))));
    }
}

namespace {

// Writes bytes over a file where it stands, from the start; false when the system refuses.
bool overwrite(const std::string& path, const std::vector<uint8_t>& bytes, const char* mode) {
    FILE* f = kiln::open_file(kiln::fs_path(path), mode);
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// The dump changes once all of it was read, hashed and copied: the package holds the bytes that
// were checked, whatever the file holds afterwards (where the system lets it change at all).
TEST(PakCreate, ADumpChangedAfterItsCheckGivesNoPackageOfOtherBytes) {
    Scratch s;
    const std::string dump = kiln::utf8_string(s.dir / kiln::fs_path("Cart\xC3\xA3o \xE3\x83\x80\xE3\x83\xB3\xE3\x83\x97.nds"));
    const std::string pak = s.path("tkvp.pak");
    const std::vector<uint8_t> retail = read_file(kRetail);
    std::vector<uint8_t> other = retail;  // the same header, other contents
    for (size_t i = 0x4000; i < other.size(); ++i) other[i] ^= 0xA5;
    std::string error;
    write_file(kiln::fs_path(dump), retail);
    ASSERT_TRUE(kiln::pak_create(dump, pak, error, [](double) {})) << error;
    const std::vector<uint8_t> checked = read_file(kiln::fs_path(pak));
    fs::remove(kiln::fs_path(pak));

    struct Case {
        const char* name;
        std::function<bool()> change;
    } cases[] = {
        // cp: cut to nothing, then written again
        {"rewritten as cp does", [&] { return overwrite(dump, other, "wb"); }},
        {"written over in place", [&] { return overwrite(dump, other, "r+b"); }},
        {"cut short", [&] {
             std::error_code ec;
             fs::resize_file(kiln::fs_path(dump), 0x8000, ec);
             return !ec;
         }},
    };
    for (const Case& c : cases) {
        for (kiln::Language l : {kiln::Language::en, kiln::Language::pt}) {
            SCOPED_TRACE(c.name);
            LanguageGuard language(l);
            write_file(kiln::fs_path(dump), retail);
            bool changed = false, tried = false;
            testing::internal::CaptureStderr();
            const bool ok = kiln::pak_create(dump, pak, error, [&](double f) {
                if (f < 1.0 || tried) return;
                tried = true;  // every byte was read
                changed = c.change();
            });
            testing::internal::GetCapturedStderr();
            ASSERT_TRUE(tried);
            if (!kWindows) {
                EXPECT_TRUE(changed);  // else the system keeps a file being read as it is
            }
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(read_file(kiln::fs_path(pak)), checked);
            fs::remove(kiln::fs_path(pak));
            EXPECT_FALSE(fs::exists(kiln::fs_path(pak + ".tmp")));
        }
    }
}

#if defined(__linux__)
namespace {

// Runs `between` once `watched` has been opened, while the code under test waits at its next line
// to standard error: a full pipe stands in for standard error, and the thread that empties it
// first waits for the opening. Returns what `run` returned.
bool held_after_open(const std::string& watched, const std::function<void()>& between,
                     const std::function<bool()>& run) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    int pipe_fds[2], done_fds[2];
    if (watch < 0 || ::inotify_add_watch(watch, watched.c_str(), IN_OPEN) < 0 || ::pipe2(pipe_fds, O_CLOEXEC) != 0 ||
        ::pipe2(done_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no inotify or pipe";
        return false;
    }
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    static const char filler[4096] = {};
    while (::write(pipe_fds[1], filler, sizeof filler) > 0) {
    }
    while (::write(pipe_fds[1], filler, 1) > 0) {
    }
    ::fcntl(pipe_fds[1], F_SETFL, 0);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(pipe_fds[1], 2);
    std::thread helper([&] {
        pollfd wait[2] = {{watch, POLLIN, 0}, {done_fds[0], POLLIN, 0}};
        while (::poll(wait, 2, -1) < 0) {
        }
        if (wait[0].revents & POLLIN) between();
        char sink[4096];
        while (::read(pipe_fds[0], sink, sizeof sink) > 0) {
        }
    });
    const bool result = run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipe_fds[1]);
    ::write(done_fds[1], "", 1);
    helper.join();
    for (int fd : {watch, pipe_fds[0], done_fds[0], done_fds[1]}) ::close(fd);
    return result;
}

}  // namespace

// Another file renamed over the dump's name while the dump is checked: what was opened is what is
// checked and packed, whichever file the name holds afterwards.
TEST(PakCreate, AFileRenamedOverTheDumpChangesNothingOfThePackage) {
    Scratch s;
    const std::string dump = s.path("Cart\xC3\xA3o.nds"), pak = s.path("tkvp.pak"), swap = s.path("swap.nds");
    std::string error;
    ASSERT_TRUE(kiln::pak_create(kRetail, pak, error, [](double) {})) << error;
    const std::vector<uint8_t> checked = read_file(pak);
    fs::remove(pak);
    struct Case {
        std::string opened, renamed;
        bool packed;
    } cases[] = {{kFan, kRetail, false}, {kRetail, kFan, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        fs::copy_file(c.opened, dump, fs::copy_options::overwrite_existing);
        fs::copy_file(c.renamed, swap, fs::copy_options::overwrite_existing);
        const bool ok = held_after_open(
            dump, [&] { fs::rename(swap, dump); }, [&] { return kiln::pak_create(dump, pak, error, [](double) {}); });
        EXPECT_EQ(read_file(dump), read_file(c.renamed));  // the swap happened
        if (c.packed) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(read_file(pak), checked);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.rfind("This dump is a modified version (fan-translation)", 0), 0u) << error;
            EXPECT_FALSE(fs::exists(pak));
        }
        fs::remove(pak);
        EXPECT_FALSE(fs::exists(pak + ".tmp"));
    }
}
#endif
