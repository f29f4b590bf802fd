/*
 * Checks that ModPackage lists and reads mod archives made by other tools, and plain mod folders,
 * and that it refuses bad input with exact messages. The ZipPeers fixture runs an embedded Python
 * script once per suite. The script writes every test archive into one shared temporary folder,
 * and the fixture keeps the script's text and blob bytes as the expected contents. Each test opens
 * an archive or folder, compares entry names, reads members back and compares bytes or error text.
 * The language is set to English first, so messages compare literally. A last table checks
 * member_name_safe on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kiln/crc32.h"
#include "kiln/language.h"
#include "kiln/mod_package.h"
#include "kiln/small_file.h"
#include "peer_tools.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Keeps the entries' own order, so comparing the result with a literal list also checks the order
// that open produced.
std::vector<std::string> names(const kiln::ModPackage& p) {
    std::vector<std::string> list;
    for (const auto& e : p.entries) list.push_back(e.name);
    return list;
}

// Takes its argument by value and sorts that copy. It is used where the listing order comes from a
// directory walk or another tool rather than from the test's own archive.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Archives made by Python's zipfile, some of them changed afterwards the way a damaged or
// hostile file would be.
const char* const kMakeZips = R"PY(
import io, os, random, struct, sys, zipfile
out = sys.argv[1]
rnd = random.Random(111)
blob = bytes(rnd.getrandbits(8) for _ in range(5000))
text = b"".join(b"line %d of a mod file\n" % i for i in range(400))
def make(name, members, method=zipfile.ZIP_DEFLATED, comment=b"", stream=False):
    path = os.path.join(out, name)
    class Unseekable:  # no seek/tell: zipfile then writes data descriptors
        def __init__(self, f): self.f = f
        def write(self, b): return self.f.write(b)
        def flush(self): self.f.flush()
    with open(path, "wb") as f:
        with zipfile.ZipFile(Unseekable(f) if stream else f, "w", method) as z:
            z.comment = comment
            for n, data in members:
                if data is None: z.writestr(zipfile.ZipInfo(n), b"")
                else: z.writestr(n, data)
    return path
def patch(path, offset_of, fmt, value):
    data = bytearray(open(path, "rb").read())
    struct.pack_into(fmt, data, offset_of(data), value)
    open(path, "wb").write(bytes(data))
central = lambda data: data.find(b"PK\x01\x02")
make("deflated.zip", [("mod.ini", text), ("textures/a.png", blob), ("Data/B.bin", text * 3)])
make("stored.zip", [("mod.ini", text), ("textures/a.png", blob)], zipfile.ZIP_STORED)
make("descriptors.zip", [("mod.ini", text), ("textures/a.png", blob)], stream=True)
make("comment.zip", [("mod.ini", text)], comment=b"c" * 1000)
make("top.zip", [("MyMod/", None), ("MyMod/textures/a.png", blob), ("MyMod/readme.txt", text)])
make("top_rootini.zip", [("MyMod/textures/a.png", blob), ("MyMod/readme.txt", text), ("MOD.INI", text)])
make("mixed.zip", [("readme.txt", text), ("MyMod/a.png", blob)])
make("backslash.zip", [("sub\\dir\\a.txt", text), ("mod.ini", text)])
make("lzma.zip", [("a.txt", text)], zipfile.ZIP_LZMA)
# members whose names would leave the folder they are written to, as fuzzing found them
make("dotdot.zip", [("mod.ini", text), ("../../escaped.txt", text)])
make("dotdot_backslash.zip", [("mod.ini", text), ("..\\..\\escaped.txt", text)])
make("absolute.zip", [("mod.ini", text), ("/etc/escaped.txt", text)])
make("drive.zip", [("mod.ini", text), ("C:/escaped.txt", text)])
# members stored as symbolic links: their data is the link's target text
def links(name, members):
    with zipfile.ZipFile(os.path.join(out, name), "w") as z:
        for n, target in members:
            info = zipfile.ZipInfo(n)
            if target is None:
                z.writestr(info, text)
                continue
            info.create_system = 3
            info.external_attr = 0o120777 << 16
            z.writestr(info, target)
links("link_absolute.zip", [("mod.ini", None), ("files/passwd", "/etc/passwd")])
links("link_relative.zip", [("mod.ini", None), ("files/host", "../../etc/hostname")])
links("link_ini.zip", [("mod.ini", "/etc/hostname")])
make("folders.zip", [("a/", None), ("a/b/", None)])
make("empty.zip", [])
p = make("flipped.zip", [("a.txt", text)])
data = bytearray(open(p, "rb").read()); data[30 + len("a.txt") + 20] ^= 0x04; open(p, "wb").write(bytes(data))
p = make("badlocal.zip", [("a.txt", text)])
patch(p, lambda d: 0, "<I", 0x04034B51)
p = make("badcentral.zip", [("a.txt", text)])
patch(p, central, "<I", 0x02014B51)
p = make("count64.zip", [("a.txt", text)])
patch(p, lambda d: d.rfind(b"PK\x05\x06") + 10, "<H", 0xFFFF)
p = make("cutdir.zip", [("a.txt", text)])
patch(p, lambda d: d.rfind(b"PK\x05\x06") + 12, "<I", 0x100000)
# sizes that lie: 64 MiB of zeros declared as 1000 bytes, and 2 KiB declared as almost 4 GiB
p = make("bomb.zip", [("big.bin", b"\0" * (64 << 20))])
patch(p, lambda d: central(d) + 24, "<I", 1000)
p = make("inflated_claim.zip", [("small.bin", b"\0" * 2048)])
patch(p, lambda d: central(d) + 24, "<I", 0xFFFFFFF0)
open(os.path.join(out, "tiny.zip"), "wb").write(b"PK\x05\x06" + b"\0" * 17)
z = open(os.path.join(out, "deflated.zip"), "rb").read()
open(os.path.join(out, "junk_near.zip"), "wb").write(z + b"\0" * 60000)
open(os.path.join(out, "junk_far.zip"), "wb").write(z + b"\0" * 70000)
open(os.path.join(out, "empty_file.zip"), "wb").close()
open(os.path.join(out, "text.bin"), "wb").write(text)
open(os.path.join(out, "blob.bin"), "wb").write(blob)
)PY";

// State is static and shared by every test in the suite, because generating the archives is slow
// and needs python3. Tests only read the generated files, except ReadsInfoZipArchives, which adds
// its own.
class ZipPeers : public ::testing::Test {
protected:
    // Without python3 this returns before dir is set. SetUp then skips every test, so a null dir
    // is never dereferenced. made records whether the script exited with 0, and text and blob are
    // read back from files the script wrote, so they match the archived bytes exactly.
    static void SetUpTestSuite() {
        if (!peer::have("python3")) return;
        dir = new peer::TempDir("zip");
        peer::spit(*dir / "make.py", std::string(kMakeZips));
        made = peer::run("python3 " + peer::arg(*dir / "make.py") + " " + peer::arg(*dir / "")) == 0;
        text = peer::slurp(*dir / "text.bin");
        blob = peer::slurp(*dir / "blob.bin");
    }
    // Deleting the TempDir is expected to remove the generated archives. Resetting dir keeps a
    // later suite run from deleting it twice.
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // English is set before each test because RefusesDamagedAndUnsupportedArchives ends in
    // Portuguese, and every expected error string is the English one.
    void SetUp() override {
        if (!peer::have("python3")) GTEST_SKIP() << "python3 is not installed";
        ASSERT_TRUE(made) << "the Python archive generator failed";
        kiln::set_language(kiln::Language::en);
    }
    // Returns "missing" when find fails, the read's error text when reading fails, and an empty
    // string on success. out is written only on success, so a failed read leaves the caller's
    // buffer as it was.
    static std::string read(const kiln::ModPackage& p, const std::string& name, Bytes* out = nullptr) {
        const auto* e = p.find(name);
        if (!e) return "missing";
        Bytes bytes;
        std::string error;
        if (!p.read(*e, bytes, error)) return error;
        if (out) *out = bytes;
        return "";
    }
    // C++17 inline statics let these be defined in the class, with no separate definitions.
    static inline peer::TempDir* dir = nullptr;
    static inline bool made = false;
    static inline Bytes text, blob;
};

// Names show the listing rules. In top.zip the single top folder MyMod/ is dropped along with its
// folder entry, but top_rootini.zip and mixed.zip keep it because a member sits at the root.
// Backslashes become slashes, and folder-only archives list nothing. junk_near.zip, with 60000
// zero bytes appended, still opens.
TEST_F(ZipPeers, OpensAndReadsZipfileArchives) {
    struct Case {
        const char* file;
        std::vector<std::string> names;
    } cases[] = {
        {"deflated.zip", {"mod.ini", "textures/a.png", "Data/B.bin"}},
        {"stored.zip", {"mod.ini", "textures/a.png"}},
        {"descriptors.zip", {"mod.ini", "textures/a.png"}},
        {"comment.zip", {"mod.ini"}},
        {"junk_near.zip", {"mod.ini", "textures/a.png", "Data/B.bin"}},
        {"top.zip", {"textures/a.png", "readme.txt"}},
        {"top_rootini.zip", {"MyMod/textures/a.png", "MyMod/readme.txt", "MOD.INI"}},
        {"mixed.zip", {"readme.txt", "MyMod/a.png"}},
        {"backslash.zip", {"sub/dir/a.txt", "mod.ini"}},
        {"folders.zip", {}},
        {"empty.zip", {}},
    };
    for (const Case& c : cases) {
        kiln::ModPackage p;
        std::string error;
        ASSERT_TRUE(p.open(*dir / c.file, error)) << c.file << ": " << error;
        EXPECT_EQ(names(p), c.names) << c.file;
        for (const auto& e : p.entries) {
            Bytes bytes;
            ASSERT_TRUE(p.read(e, bytes, error)) << c.file << " " << e.name << ": " << error;
            // Only the .png members hold the random blob. Every other member holds the 400-line
            // text, except Data/B.bin.
            bool is_blob = e.name.ends_with(".png");
            Bytes want = is_blob ? blob : text;
            // Data/B.bin was written as the text three times over, so the expected bytes are
            // rebuilt the same way.
            if (e.name == "Data/B.bin") {
                want.clear();
                for (int i = 0; i < 3; i++) want.insert(want.end(), text.begin(), text.end());
            }
            EXPECT_EQ(bytes, want) << c.file << " " << e.name;
            // Each entry's stamp is the CRC-32 of its contents, so for an archive it matches what
            // the archive records.
            EXPECT_EQ(e.stamp, kiln::crc32(bytes.data(), bytes.size()));
            // Archive members carry no file path. Only entries from a plain folder do, as
            // ModFolder.ListsReadsAndMapsFiles shows.
            EXPECT_TRUE(e.path.empty());
        }
    }
}

// Every case must fail to open with exactly this message. junk_far.zip, with 70000 zero bytes
// appended, is refused while junk_near.zip with 60000 opens, so the search for the archive's end
// reaches somewhere between those two distances from the file's end.
TEST_F(ZipPeers, RefusesDamagedAndUnsupportedArchives) {
    struct Case {
        const char* file;
        const char* error;
    } cases[] = {
        {"missing.zip", "could not open the file"},
        {"empty_file.zip", "could not open the file"},
        {"tiny.zip", "not a valid .zip"},
        {"junk_far.zip", "not a valid .zip"},
        {"text.bin", "not a valid .zip"},
        {"count64.zip", "unsupported .zip format (zip64) or damaged file"},
        {"cutdir.zip", "unsupported .zip format (zip64) or damaged file"},
        {"badcentral.zip", "the .zip is damaged"},
        {"badlocal.zip", "the .zip is damaged (a.txt)"},
        {"dotdot.zip", "the mod holds a file name that cannot be used (../../escaped.txt)"},
        {"dotdot_backslash.zip", "the mod holds a file name that cannot be used (../../escaped.txt)"},
        {"absolute.zip", "the mod holds a file name that cannot be used (/etc/escaped.txt)"},
        {"drive.zip", "the mod holds a file name that cannot be used (C:/escaped.txt)"},
        {"link_absolute.zip", "the .zip holds a symbolic link (files/passwd)"},
        {"link_relative.zip", "the .zip holds a symbolic link (files/host)"},
        {"link_ini.zip", "the .zip holds a symbolic link (mod.ini)"},
    };
    for (const Case& c : cases) {
        kiln::ModPackage p;
        std::string error;
        EXPECT_FALSE(p.open(*dir / c.file, error)) << c.file;
        EXPECT_EQ(error, c.error) << c.file;
        // A failed open leaves no partial listing behind, not even for the link or name cases,
        // where earlier members were fine.
        EXPECT_TRUE(p.entries.empty()) << c.file;
    }
    // The same failures in Portuguese show that the message text follows the current language
    // while the member name in parentheses stays as stored.
    kiln::set_language(kiln::Language::pt);
    kiln::ModPackage p;
    std::string error;
    EXPECT_FALSE(p.open(*dir / "badlocal.zip", error));
    EXPECT_EQ(error, "o .zip está danificado (a.txt)");
    EXPECT_FALSE(p.open(*dir / "link_ini.zip", error));
    EXPECT_EQ(error, "o .zip contém um link simbólico (mod.ini)");
    EXPECT_FALSE(p.open(*dir / "dotdot.zip", error));
    EXPECT_EQ(error, "o mod tem um nome de arquivo que não pode ser usado (../../escaped.txt)");
}

// These archives open, and their listings are fine, but reading one member fails. lzma.zip uses a
// method that is not supported. flipped.zip has one data byte changed. The other two declare sizes
// far from their real contents: 1000 bytes for 64 MiB, or almost 4 GiB for 2 KiB.
TEST_F(ZipPeers, RefusesMembersThatDoNotRead) {
    struct Case {
        const char* file;
        const char* member;
        std::vector<std::string> errors;  // any of these
    } cases[] = {
        {"lzma.zip", "a.txt", {"a.txt: unsupported .zip compression (use \"Deflate\" or none)"}},
        {"flipped.zip", "a.txt", {"a.txt is damaged in the .zip", "a.txt is damaged in the .zip (CRC)"}},
        {"bomb.zip", "big.bin", {"big.bin is damaged in the .zip"}},
        {"inflated_claim.zip", "small.bin", {"small.bin is damaged in the .zip (CRC)"}},
    };
    for (const Case& c : cases) {
        kiln::ModPackage p;
        std::string error;
        ASSERT_TRUE(p.open(*dir / c.file, error)) << c.file << ": " << error;
        const auto* e = p.find(c.member);
        ASSERT_NE(e, nullptr) << c.file;
        Bytes out;
        EXPECT_FALSE(p.read(*e, out, error)) << c.file;
        // flipped.zip may fail either while inflating or at the CRC check, depending on where the
        // changed bit lands in the stream, so either message is accepted.
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), error), c.errors.end()) << c.file << ": " << error;
        // A size claim never turns into a huge allocation, in either direction.
        EXPECT_LT(out.capacity(), size_t(4) << 20) << c.file;
    }
}

// A text read whole stops at its limit: a member over it is refused by its size before a byte is
// inflated, and one that inflates past its size never grows past it.
TEST_F(ZipPeers, ReadsTextsUpToALimit) {
    // For each member, a limit equal to its size reads the whole text, and one byte less is
    // refused with too_large_error and an empty output. For a member of 2000 bytes, a limit of
    // 2000 passes and 1999 fails.
    for (const char* file : {"deflated.zip", "stored.zip"}) {
        kiln::ModPackage p;
        std::string error, out;
        ASSERT_TRUE(p.open(*dir / file, error)) << file << ": " << error;
        for (const auto& e : p.entries) {
            Bytes bytes;
            ASSERT_TRUE(p.read(e, bytes, error)) << file << " " << e.name << ": " << error;
            ASSERT_TRUE(p.read_text(e, e.size, out, error)) << file << " " << e.name << ": " << error;
            EXPECT_EQ(out, std::string(bytes.begin(), bytes.end())) << file << " " << e.name;
            EXPECT_FALSE(p.read_text(e, e.size - 1, out, error)) << file << " " << e.name;
            EXPECT_EQ(error, kiln::too_large_error(e.name, e.size - 1));
            EXPECT_TRUE(out.empty());
        }
    }
    // With a 1 MiB limit, bomb.zip's declared 1000 bytes pass the size check, so it fails while
    // inflating. inflated_claim.zip's declared size is over the limit, so it is refused before
    // inflating.
    const struct {
        const char* file;
        const char* member;
        const char* error;
    } refused[] = {
        {"bomb.zip", "big.bin", "big.bin is damaged in the .zip"},
        {"inflated_claim.zip", "small.bin", "small.bin is larger than 1 MiB"},
    };
    for (const auto& c : refused) {
        kiln::ModPackage p;
        std::string error, out;
        ASSERT_TRUE(p.open(*dir / c.file, error)) << c.file << ": " << error;
        EXPECT_FALSE(p.read_text(*p.find(c.member), 1 << 20, out, error)) << c.file;
        EXPECT_EQ(error, c.error);
        // The output never grows near the real or claimed size: under 64 KiB for both files.
        EXPECT_LT(out.capacity(), size_t(64) << 10) << c.file;
    }
}

// find ignores case but matches the whole name: "MOD.ini" finds mod.ini, and "data/b.BIN" returns
// the very entry at index 2, while "mods/mod.ini" finds nothing.
TEST_F(ZipPeers, FindAndDirectAccess) {
    kiln::ModPackage stored, deflated;
    std::string error;
    ASSERT_TRUE(stored.open(*dir / "stored.zip", error)) << error;
    ASSERT_TRUE(deflated.open(*dir / "deflated.zip", error)) << error;

    const auto* e = stored.find("MOD.ini");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "mod.ini");
    EXPECT_EQ(stored.find("mods/mod.ini"), nullptr);
    EXPECT_EQ(deflated.find("data/b.BIN"), &deflated.entries[2]);

    // direct returns a pointer into the opened archive's own bytes, and only for a stored member.
    // For a deflated one it returns null, since there are no plain bytes to point at.
    const uint8_t* p = stored.direct(*stored.find("textures/a.png"));
    ASSERT_NE(p, nullptr);
    // The blob must lie entirely within data and data plus size.
    EXPECT_TRUE(p >= stored.data && p + blob.size() <= stored.data + stored.size);
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), p));
    EXPECT_EQ(deflated.direct(*deflated.find("mod.ini")), nullptr);
}

// Archives made by the zip command from a MyMod folder list without the MyMod/ prefix. A member
// written from a pipe is named "-". The password and forced zip64 archives are refused.
TEST_F(ZipPeers, ReadsInfoZipArchives) {
    if (!peer::have("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    std::string root = dir->path.string();
    fs::create_directories(root + "/MyMod/textures");
    fs::copy_file(root + "/text.bin", root + "/MyMod/mod.ini", fs::copy_options::overwrite_existing);
    fs::copy_file(root + "/blob.bin", root + "/MyMod/textures/a.png", fs::copy_options::overwrite_existing);
    std::string cd = "cd " + peer::arg(root) + " && ";
    // Stale iz archives are removed first, because zip adds to an archive that already exists
    // rather than starting a new one.
    ASSERT_EQ(peer::run(cd + "rm -f iz*.zip && zip -qr iz_deflate.zip MyMod && zip -qr0 iz_stored.zip MyMod"), 0);
    ASSERT_EQ(peer::run(cd + "zip -qr -P secret iz_password.zip MyMod && zip -qr -fz iz_zip64.zip MyMod"), 0);
    ASSERT_EQ(peer::run(cd + "zip -q iz_pipe.zip - < text.bin"), 0);  // from a pipe: data descriptor

    for (const char* file : {"iz_deflate.zip", "iz_stored.zip"}) {
        kiln::ModPackage p;
        std::string error;
        ASSERT_TRUE(p.open(*dir / file, error)) << file << ": " << error;
        EXPECT_EQ(sorted(names(p)), (std::vector<std::string>{"mod.ini", "textures/a.png"})) << file;
        Bytes bytes;
        EXPECT_EQ(read(p, "mod.ini", &bytes), "") << file;
        EXPECT_EQ(bytes, text);
        EXPECT_EQ(read(p, "textures/a.png", &bytes), "") << file;
        EXPECT_EQ(bytes, blob);
    }
    kiln::ModPackage pipe;
    std::string error;
    ASSERT_TRUE(pipe.open(*dir / "iz_pipe.zip", error)) << error;
    Bytes bytes;
    EXPECT_EQ(read(pipe, "-", &bytes), "");
    EXPECT_EQ(bytes, text);

    struct Case {
        const char* file;
        const char* error;
    } refused[] = {
        {"iz_password.zip", "the .zip has a password (MyMod/mod.ini)"},
        {"iz_zip64.zip", "unsupported .zip format (zip64) or damaged file"},
    };
    for (const Case& c : refused) {
        kiln::ModPackage p;
        EXPECT_FALSE(p.open(*dir / c.file, error)) << c.file;
        EXPECT_EQ(error, c.error) << c.file;
    }
}

// A plain folder opens without mapping anything, so data stays null. Links that stay inside the
// mod are listed, and those leading outside go to left_out. Empty folders are not listed.
// mods/mod.ini keeps its path because mod.ini already sits at the root.
TEST(ModFolder, ListsReadsAndMapsFiles) {
    kiln::set_language(kiln::Language::en);
    peer::TempDir dir("modfolder");
    std::string root = dir / "Mod";
    peer::spit(root + "/mod.ini", std::string("[mod]\nname = A\n"));
    peer::spit(root + "/textures/a.png", std::string("png!"));
    peer::spit(root + "/mods/mod.ini", std::string("nested"));
    fs::create_directories(root + "/empty/deeper");
    peer::spit(dir / "outside.txt", std::string("secret"));
    // Links: one to a file inside is listed, those that lead outside are not.
    std::error_code no_links;
    // Whether this first link can be made decides whether the others are tried. Where links cannot
    // be made, the link checks are left out and recorded.
    fs::create_symlink(dir / "outside.txt", root + "/leak.txt", no_links);
    if (!no_links) fs::create_symlink(root + "/mod.ini", root + "/alias.ini");
    if (!no_links) fs::create_directory_symlink(dir.path, root + "/up");
    if (no_links) test_support::leave_out("symbolic links: " + no_links.message());

    kiln::ModPackage p;
    std::string error;
    ASSERT_TRUE(p.open(root, error)) << error;
    EXPECT_EQ(p.data, nullptr);
    std::vector<std::string> listed = {"mod.ini", "mods/mod.ini", "textures/a.png"};
    if (!no_links) listed.insert(listed.begin(), "alias.ini");
    EXPECT_EQ(sorted(names(p)), listed);
    if (!no_links) {
        // Both leak.txt, which leads to a file outside the mod, and up, which leads to the folder
        // above it, are reported by name in this order.
        EXPECT_EQ(p.left_out, (std::vector<std::string>{"leak.txt", "up"}));
    }
    const auto* ini = p.find("MOD.ini");
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->name, "mod.ini");
    // 15 is the length of "[mod]\nname = A\n": 5 plus 1 plus 8 plus 1.
    EXPECT_EQ(ini->size, 15u);
    EXPECT_EQ(ini->path, test_support::utf8(test_support::path_from_utf8(root) / "mod.ini"));  // the platform's join
    EXPECT_NE(ini->stamp, 0u);

    Bytes bytes;
    ASSERT_TRUE(p.read(*p.find("textures/a.png"), bytes, error)) << error;
    EXPECT_EQ(peer::text(bytes), "png!");
    // For a folder entry, direct gives the file's bytes, which the check reads as exactly 15
    // characters.
    const uint8_t* view = p.direct(*ini);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 15), "[mod]\nname = A\n");

    // Files that changed or went away after opening.
    peer::spit(root + "/textures/a.png", std::string("longer png"));
    // The file grew from 4 to 10 bytes after opening, so direct no longer hands out a view and
    // returns null.
    EXPECT_EQ(p.direct(*p.find("textures/a.png")), nullptr);
    fs::remove(root + "/mods/mod.ini");
    EXPECT_FALSE(p.read(*p.find("mods/mod.ini"), bytes, error));
    EXPECT_EQ(error, "could not read mods/mod.ini");
    // There is no fixture here to reset the language, so the test sets English again itself after
    // checking the Portuguese message.
    kiln::set_language(kiln::Language::pt);
    EXPECT_FALSE(p.read(*p.find("mods/mod.ini"), bytes, error));
    EXPECT_EQ(error, "não foi possível ler mods/mod.ini");
    kiln::set_language(kiln::Language::en);
}

// A backslash is an ordinary character of a POSIX file name: it never turns into a separator,
// so "..\..\escaped.txt" (found by fuzzing) cannot name a place outside the mod.
TEST(ModFolder, BackslashInAFileNameIsNoSeparator) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows file name cannot hold a backslash";
#endif
    kiln::set_language(kiln::Language::en);
    peer::TempDir dir("modslash");
    std::string root = dir / "Mod";
    peer::spit(root + "/mod.ini", std::string("[mod]\n"));
    // This file's name holds a real backslash. It is listed with that backslash, and a lookup with
    // a slash in its place finds nothing.
    peer::spit(root + "/files/a\\b.txt", std::string("kept"));
    kiln::ModPackage p;
    std::string error;
    ASSERT_TRUE(p.open(root, error)) << error;
    EXPECT_EQ(sorted(names(p)), (std::vector<std::string>{"files/a\\b.txt", "mod.ini"}));
    EXPECT_EQ(p.find("files/a/b.txt"), nullptr);

    // The same p, which had just opened fine, is reused. A failed open must clear its previous
    // entries, and the error names the member by its path relative to the mod.
    for (const char* name : {"..\\..\\escaped.txt", "..\\x"}) {
        peer::TempDir other("modslash");
        std::string mod = other / "Mod";
        peer::spit(mod + "/mod.ini", std::string("[mod]\n"));
        peer::spit(mod + "/files/" + name, std::string("out"));
        EXPECT_FALSE(p.open(mod, error)) << name;
        EXPECT_EQ(error, std::string("the mod holds a file name that cannot be used (files/") + name + ")");
        EXPECT_TRUE(p.entries.empty());
    }
}

// ".." is refused only as a whole path component, so "a..b/c" is safe. A backslash counts as a
// separator, and drive-letter forms, a leading separator and the empty name are refused.
TEST(ModPackage, MemberNamesSafeToWrite) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"textures/a.png", true}, {"a..b/c", true},       {"..", false},       {"../x", false},
        {"a/../../x", false},     {"a\\..\\x", false},    {"/etc/passwd", false}, {"\\x", false},
        {"C:/x", false},          {"c:x", false},         {"", false},          {"a/..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(kiln::member_name_safe(c.name), c.safe) << c.name;
}

}  // namespace
