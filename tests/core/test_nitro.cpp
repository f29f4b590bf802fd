// The file system walk and the overlays: against the peers' listings, the generator's listing
// (through a raw dump and through its package) and hand-made hostile tables.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "cartridge_helpers.h"
#include "kiln/dump.h"
#include "kiln/hash.h"
#include "kiln/nitro.h"

using namespace cartridge_test;

namespace {

const std::string kCartridges = VK3_TEST_CARTRIDGES_DIR;

std::string sha1_hex(const std::vector<uint8_t>& data) {
    kiln::Sha1 sha;
    sha.update(data.data(), data.size());
    return sha.hex();
}

// Writes the id in decimal, then switches to hex for start and end, then the path, so one string
// comparison checks all four fields and gtest can show a readable difference.
std::string describe(const kiln::NitroFile& f) {
    std::ostringstream out;
    out << f.id << " " << std::hex << f.start << " " << f.end << " " << f.path;
    return out.str();
}

// Keeps the order of the input, so comparing two of these vectors also checks the order of the
// walk, not just which files it finds.
std::vector<std::string> describe(const std::vector<kiln::NitroFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(describe(f));
    return out;
}

// "[files]" of a peer listing: id, start, end, size, path (its bytes in "[bytes: ..]" when not ASCII).
std::vector<std::string> peer_files(const fs::path& listing) {
    // Gathers the "[files]" rows of a peer listing in the same format that describe produces, so
    // they can be compared directly with what nitro_files returns.
    std::vector<std::string> out;
    for (const std::string& line : listing_section(listing, "files")) {
        std::istringstream in(line);
        std::string id, start, end, size;
        // Lines whose start column does not begin with "0x", such as headings, are skipped. The
        // size column is read only to move past it, since start and end already carry the size.
        if (!(in >> id >> start >> end >> size) || start.rfind("0x", 0) != 0) continue;
        std::string path;
        std::getline(in, path);
        // Drops the spaces that getline leaves between the size column and the path.
        path.erase(0, path.find_first_not_of(' '));
        // For a path that is not ASCII, everything before the marker is dropped and the path is
        // rebuilt from the hex pairs up to "]". The offset 11 is the length of "   [bytes: ":
        // three spaces plus eight characters.
        if (auto at = path.find("   [bytes: "); at != std::string::npos) {
            std::istringstream hex(path.substr(at + 11));
            path.clear();
            std::string b;
            while (hex >> b && b != "]") path += char(std::stoul(b, nullptr, 16));
        }
        // The fields go in the order path, id, start, end, as in the generated case further down.
        // The entry goes through describe so that both sides share one format.
        kiln::NitroFile f{path, uint16_t(std::stoul(id)), uint32_t(std::stoul(start, nullptr, 16)),
                          uint32_t(std::stoul(end, nullptr, 16))};
        out.push_back(describe(f));
    }
    return out;
}

TEST(NitroPeers, FilesOverlaysAndImagesMatchTheListings) {
    REQUIRE_FIXTURES();
    // Fixed file counts per cartridge, so a listing that parsed to nothing, or to too little,
    // fails instead of matching an empty walk.
    const std::pair<const char*, size_t> cartridges[] = {{"fs-tree", 17}, {"base", 11}, {"modified", 11}};
    for (auto [name, count] : cartridges) {
        SCOPED_TRACE(name);
        kiln::RomImage rom;
        ASSERT_TRUE(rom.open((fixtures() / (std::string(name) + ".nds")).string()));
        const fs::path listing = fixtures() / (std::string(name) + ".listing.txt");
        const auto want = peer_files(listing);
        EXPECT_EQ(want.size(), count);
        EXPECT_EQ(describe(kiln::nitro_files(rom)), want);

        // Only rows with exactly 14 columns and a leading digit count as overlay records; headings
        // and other text are dropped.
        std::vector<std::vector<std::string>> records;
        for (const std::string& line : listing_section(listing, "arm9_overlays")) {
            std::istringstream in(line);
            std::vector<std::string> cols;
            for (std::string c; in >> c;) cols.push_back(c);
            if (cols.size() == 14 && std::isdigit(uint8_t(cols[0][0]))) records.push_back(cols);
        }
        const auto overlays = kiln::nitro_overlays(rom);
        ASSERT_EQ(overlays.size(), records.size());
        for (size_t i = 0; i < overlays.size(); ++i) {
            const auto& c = records[i];
            const auto& o = overlays[i];
            // Base 0 accepts both "0x" hex columns and plain decimal ones.
            auto u = [](const std::string& s) { return uint32_t(std::stoul(s, nullptr, 0)); };
            EXPECT_EQ(o.id, u(c[1]));
            EXPECT_EQ(o.ram_address, u(c[2]));
            EXPECT_EQ(o.ram_size, u(c[3]));
            EXPECT_EQ(o.bss_size, u(c[4]));
            EXPECT_EQ(o.static_init_start, u(c[5]));
            EXPECT_EQ(o.static_init_end, u(c[6]));
            EXPECT_EQ(o.file_id, u(c[7]));
            EXPECT_EQ(o.compressed, u(c[8]));
            // Columns 9 to 11 are not compared here; column 12 is the image size and column 13 its
            // SHA-1.
            const auto image = kiln::nitro_overlay_image(rom, o);
            EXPECT_EQ(image.size(), std::stoul(c[12])) << "overlay " << i;
            EXPECT_EQ(sha1_hex(image), c[13]) << "overlay " << i;
        }
    }
}

// The generator's listing: "file <id> <start> <end> <path>" and
// "overlay9 <id> <file id> <start> <end> <image size> <stored size> <sha1>".
TEST(NitroGenerated, ReadsTheSameFromTheDumpAndFromItsPackage) {
    std::vector<std::string> files;
    std::vector<std::pair<uint32_t, std::string>> images;
    std::ifstream listing(kCartridges + "/retail.listing.txt");
    for (std::string line; std::getline(listing, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "file") {
            std::string id, start, end, path;
            in >> id >> start >> end;
            std::getline(in, path);
            // substr(1) drops the single space that getline leaves after the end column.
            files.push_back(describe(kiln::NitroFile{path.substr(1), uint16_t(std::stoul(id)),
                                                     uint32_t(std::stoul(start, nullptr, 16)),
                                                     uint32_t(std::stoul(end, nullptr, 16))}));
        } else if (kind == "overlay9") {
            std::string id, file_id, start, end, size, stored, sha1;
            in >> id >> file_id >> start >> end >> size >> stored >> sha1;
            // Only the hex image size and the SHA-1 are kept; the stored size and the other fields
            // go unused.
            images.push_back({uint32_t(std::stoul(size, nullptr, 16)), sha1});
        }
    }
    ASSERT_EQ(files.size(), 173u);
    ASSERT_EQ(images.size(), 3u);

    Scratch s;
    std::string error;
    // The package is built from the dump, and the loop below runs the same checks on both, so the
    // package must read exactly like the raw image.
    ASSERT_TRUE(kiln::pak_create(kCartridges + "/retail.nds", s.path("tkvp.pak"), error, [](double) {})) << error;
    for (const std::string& path : {kCartridges + "/retail.nds", s.path("tkvp.pak")}) {
        SCOPED_TRACE(path);
        kiln::RomImage rom;
        ASSERT_TRUE(rom.open(path));
        EXPECT_EQ(describe(kiln::nitro_files(rom)), files);
        const auto overlays = kiln::nitro_overlays(rom);
        ASSERT_EQ(overlays.size(), 3u);
        EXPECT_EQ(overlays[1].compressed >> 24, 1u);
        EXPECT_EQ(overlays[2].compressed, 0x02000300u);  // a flag other than bit 24: stored plainly
        for (size_t i = 0; i < overlays.size(); ++i) {
            const auto image = kiln::nitro_overlay_image(rom, overlays[i]);
            // Images are matched to overlays by position, in the order the listing gives them.
            EXPECT_EQ(image.size(), images[i].first) << i;
            EXPECT_EQ(sha1_hex(image), images[i].second) << i;
        }
    }
}

// A raw image with a file name table at 0x200 and an allocation table at 0x2000.
struct Tables {
    std::vector<std::vector<uint8_t>> lists;  // one entry list per directory index
    // Holds the first file id of each directory, written to bytes 4 and 5 of that directory's
    // 8-byte entry; files in a list get consecutive ids from there.
    std::vector<uint16_t> first;
    // The number of allocation entries image() writes. A file id at or past this count lies beyond
    // the allocation table.
    uint32_t fat_entries = 4;

    // Adds a directory with an empty list and returns its index. A sub entry points to directory
    // index n through the id 0xF000 + n.
    size_t dir(uint16_t first_id = 0) {
        lists.emplace_back();
        first.push_back(first_id);
        return lists.size() - 1;
    }
    // A file entry is a length byte below 0x80 followed by the name; the list's terminating 0 is
    // added by fnt().
    Tables& file(size_t d, const std::string& name) {
        lists[d].push_back(uint8_t(name.size()));
        lists[d].insert(lists[d].end(), name.begin(), name.end());
        return *this;
    }
    // A folder entry sets bit 7 in the length byte and follows the name with the directory id, low
    // byte first.
    Tables& sub(size_t d, const std::string& name, uint16_t id) {
        lists[d].push_back(uint8_t(0x80 | name.size()));
        lists[d].insert(lists[d].end(), name.begin(), name.end());
        lists[d].push_back(uint8_t(id));
        lists[d].push_back(uint8_t(id >> 8));
        return *this;
    }
    // Builds one 8-byte entry per directory, then each directory's list closed by a 0 byte; bytes
    // 6 and 7 of each entry stay zero.
    std::vector<uint8_t> fnt() const {
        std::vector<uint8_t> t(8 * lists.size(), 0);
        for (size_t i = 0; i < lists.size(); ++i) {
            // The offset is t.size() before that list is appended, so it is measured from the
            // table start. With two directories, the root list sits at 16.
            put32(t, 8 * i, uint32_t(t.size()));
            t[8 * i + 4] = uint8_t(first[i]);
            t[8 * i + 5] = uint8_t(first[i] >> 8);
            t.insert(t.end(), lists[i].begin(), lists[i].end());
            t.push_back(0);
        }
        return t;
    }
    // Builds a 0x4000-byte image with the name table at 0x200. The allocation entry for file i
    // covers 0x3000+16i to 0x3004+16i, four bytes that always lie inside the image.
    std::vector<uint8_t> image(const std::vector<uint8_t>& table) const {
        std::vector<uint8_t> img(0x4000, 0);
        std::copy(table.begin(), table.end(), img.begin() + 0x200);
        put32(img, 0x40, 0x200);
        put32(img, 0x44, uint32_t(table.size()));
        put32(img, 0x48, 0x2000);
        put32(img, 0x4C, 8 * fat_entries);
        for (uint32_t i = 0; i < fat_entries; ++i) {
            put32(img, 0x2000 + 8 * i, 0x3000 + 16 * i);
            put32(img, 0x2004 + 8 * i, 0x3004 + 16 * i);
        }
        return img;
    }
};

// Goes through a real file so nitro_files reads the image the way it reads a dump, and keeps only
// the paths, in walk order.
std::vector<std::string> paths(const std::vector<uint8_t>& image) {
    Scratch s;
    write_file(s.path("t.nds"), image);
    kiln::RomImage rom;
    EXPECT_TRUE(rom.open(s.path("t.nds")));
    std::vector<std::string> out;
    for (const auto& f : kiln::nitro_files(rom)) out.push_back(f.path);
    return out;
}

// Directory i holds a folder "d" with id 0xF001+i, which points to directory i+1. chain(64) yields
// "d/" repeated 64 times followed by "leaf".
Tables chain(int depth) {  // root > d > d > ... with one file at the bottom
    Tables t;
    for (int i = 0; i <= depth; ++i) t.dir();
    for (int i = 0; i < depth; ++i) t.sub(size_t(i), "d", uint16_t(0xF001 + i));
    t.file(size_t(depth), "leaf");
    return t;
}

TEST(NitroFiles, ToleratesOddTablesAndRefusesHostileOnes) {
    using Paths = std::vector<std::string>;
    // The expected path for chain(64): 64 copies of "d/".
    std::string deep;
    for (int i = 0; i < 64; ++i) deep += "d/";
    Tables empty_root;
    empty_root.dir();
    Tables nameless;
    nameless.dir();
    // The empty-named folder comes before "a" in the root list, and its file comes out as "/x".
    // "a" gets id 0 from the root and "x" gets id 1 from directory 1.
    nameless.sub(0, "", 0xF001).dir(1);
    nameless.file(1, "x").file(0, "a");
    Tables cycle;
    cycle.dir();
    // Directory 1 lists itself through 0xF001, so the walk could loop forever.
    cycle.file(0, "a").sub(0, "loop", 0xF001).dir(1);
    cycle.sub(1, "again", 0xF001);
    Tables twice;  // the same folder under two names: not a tree
    twice.dir();
    twice.sub(0, "one", 0xF001).sub(0, "two", 0xF001).dir(1);
    twice.file(1, "f");
    Tables to_root;
    to_root.dir();
    // 0xF000 is the root's own id.
    to_root.sub(0, "up", 0xF000);
    Tables far_file;
    // The root starts at file id 3, so "ok" is 3 and "beyond" is 4, past the four allocation
    // entries. The expected result is empty, so one bad id costs the whole listing.
    far_file.dir(3);
    far_file.file(0, "ok").file(0, "beyond");
    Tables bad_dir;
    bad_dir.dir();
    // 0xF005 names directory 5, but only directory 0 exists.
    bad_dir.sub(0, "nowhere", 0xF005);
    Tables cut;
    cut.dir();
    cut.file(0, "name");
    std::vector<uint8_t> cut_fnt = cut.fnt();
    cut_fnt.resize(cut_fnt.size() - 3);  // the name runs off the table
    std::vector<uint8_t> fnt_past_end = empty_root.image(empty_root.fnt());
    // Raises the name table's size to 0x4000, which runs past the end of the image from its offset
    // 0x200.
    put32(fnt_past_end, 0x44, 0x4000);
    std::vector<uint8_t> fat_past_end = cut.image(cut.fnt());
    // Raises the allocation table's size to 0x10000 bytes, far past the end of the 0x4000-byte
    // image.
    put32(fat_past_end, 0x4C, 0x10000);
    std::vector<uint8_t> list_off_table = empty_root.image(empty_root.fnt());
    // Moves the root list to offset 0x100, while empty_root's whole table is only 9 bytes long.
    put32(list_off_table, 0x200, 0x100);

    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        Paths want;
    } cases[] = {
        {"root list just a 0 byte", empty_root.image(empty_root.fnt()), {}},
        {"a folder with an empty name", nameless.image(nameless.fnt()), {"/x", "a"}},
        {"64 folders deep", chain(64).image(chain(64).fnt()), {deep + "leaf"}},
        {"65 folders deep", chain(65).image(chain(65).fnt()), {}},
        {"a folder inside itself", cycle.image(cycle.fnt()), {}},
        {"one folder listed twice", twice.image(twice.fnt()), {}},
        {"the root listed again", to_root.image(to_root.fnt()), {}},
        {"file id beyond the allocation table", far_file.image(far_file.fnt()), {}},
        {"folder id beyond the folder table", bad_dir.image(bad_dir.fnt()), {}},
        {"name running off the table", cut.image(cut_fnt), {}},
        {"entry list outside the table", list_off_table, {}},
        {"file name table beyond the image", fnt_past_end, {}},
        {"allocation table beyond the image", fat_past_end, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paths(c.image), c.want);
    }
    // A header that lies in no stored range reads as 0xFF: no tables at all.
    Scratch s;
    write_file(s.path("holes.pak"), make_package(0x10000, {}));
    kiln::RomImage rom;
    ASSERT_TRUE(rom.open(s.path("holes.pak")));
    EXPECT_TRUE(kiln::nitro_files(rom).empty());
    EXPECT_TRUE(kiln::nitro_overlays(rom).empty());
}

TEST(NitroOverlays, RecordsAndImages) {
    Scratch s;
    std::vector<uint8_t> img(0x4000, 0);
    put32(img, 0x48, 0x2000);
    put32(img, 0x4C, 8 * 4);
    // The overlay table is 70 bytes. At 32 bytes per record that is two whole records, and the
    // remaining 6 bytes are not read as a record.
    put32(img, 0x50, 0x1000);
    put32(img, 0x54, 70);  // two whole records and a partial one
    // Each word holds 0x100 plus its own index. Record 1 starts at word 8, so its id is 0x108, and
    // its eighth word, the compressed field, is 0x10F.
    for (uint32_t i = 0; i < 17; ++i) put32(img, 0x1000 + 4 * i, 0x100 + i);
    // A BLZ image that decodes to itself (growth 0, region = footer) followed by 8 bytes whose
    // footer is impossible: only a cut to the stored size leaves a sound image.
    const std::vector<uint8_t> self = {1, 2, 3, 4, 5, 6, 7, 8, 8, 0, 0, 8, 0, 0, 0, 0};
    std::copy(self.begin(), self.end(), img.begin() + 0x3000);
    put32(img, 0x3010, 0xFF000001);
    // The four entries are: 24 stored bytes; end before start; empty; and one that runs from
    // 0x3FF0 past the 0x4000-byte image.
    const std::pair<uint32_t, uint32_t> fat[] = {{0x3000, 0x3018}, {0x3008, 0x3004}, {0x3004, 0x3004}, {0x3FF0, 0x5000}};
    for (uint32_t i = 0; i < 4; ++i) {
        put32(img, 0x2000 + 8 * i, fat[i].first);
        put32(img, 0x2004 + 8 * i, fat[i].second);
    }
    write_file(s.path("o.nds"), img);
    kiln::RomImage rom;
    ASSERT_TRUE(rom.open(s.path("o.nds")));
    const auto records = kiln::nitro_overlays(rom);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].id, 0x108u);
    EXPECT_EQ(records[1].compressed, 0x10Fu);

    // Sets only the file id and the compressed field; every other field keeps its default.
    auto overlay = [](uint32_t file_id, uint32_t compressed) {
        kiln::NitroOverlay o;
        o.file_id = file_id;
        o.compressed = compressed;
        return o;
    };
    // The 24 bytes of allocation entry 0. Without the bit-24 flag, "plain" returns them unchanged,
    // even though the low bits say 16.
    std::vector<uint8_t> stored(img.begin() + 0x3000, img.begin() + 0x3018);
    struct Case {
        const char* name;
        kiln::NitroOverlay o;
        std::vector<uint8_t> want;
    } cases[] = {
        {"plain", overlay(0, 16), stored},
        {"flagged, cut to the stored size", overlay(0, 0x1000000 | 16), self},
        {"flagged, stored size 0: the whole entry", overlay(0, 0x1000000), {}},
        {"flagged, stored size past the entry: not cut", overlay(0, 0x1000000 | 100), {}},
        {"end before start", overlay(1, 0), {}},
        {"end equal to start", overlay(2, 0), {}},
        {"data beyond the image", overlay(3, 0), {}},
        {"entry beyond the allocation table", overlay(4000, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kiln::nitro_overlay_image(rom, c.o), c.want);
    }
    put32(img, 0x54, 0x4000);  // a table running past the image
    rom = kiln::RomImage();  // a mapped file cannot be rewritten on Windows
    write_file(s.path("o.nds"), img);
    ASSERT_TRUE(rom.open(s.path("o.nds")));
    // A table that runs past the image yields no records at all, not the ones that fit.
    EXPECT_TRUE(kiln::nitro_overlays(rom).empty());
}

}  // namespace
