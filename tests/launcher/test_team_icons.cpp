// Team icons and the save marker: LZ10, the 16-colour pictures and the menu container, checked
// against data and pixels written by tests/launcher/make_team_icons.py, then read from a real
// cartridge (made by tools/make_cartridge.py) installed as tkvp.pak, into real SDL textures.
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "folder_lock.h"
#include "host_run.h"
#include "paths.h"
#include "process.h"
#include "team_icons.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kBase = launcher::paths().base;
const fs::path kData = kBase / "icon-data";

Bytes slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void make_data() {
    static bool made = false;
    if (made) return;
    made = true;
    test_support::RunResult r =
        host_run({"python3", VK3_SOURCE_DIR "/tests/launcher/make_team_icons.py", VK3_SOURCE_DIR, hp(kData)});
    ASSERT_EQ(r.code, 0) << r.out;
}

void install(const char* cartridge) {
    fs::remove(kBase / "tkvp.pak");
    if (cartridge) fs::copy_file(kData / cartridge, kBase / "tkvp.pak");
}

Bytes lz(const Bytes& b) { return launcher::lz10(b.data(), b.size()); }

TEST(TeamIcons, Lz10DecodesAndRefusesBrokenStreams) {
    FolderLock lock;
    make_data();
    EXPECT_EQ(lz(slurp(kData / "icon.lz")), slurp(kData / "icon.bin"));
    // "abc" then a reference copying 6 bytes from 3 back (overlapping what it writes)
    EXPECT_EQ(lz({0x10, 9, 0, 0, 0x10, 'a', 'b', 'c', 0x30, 0x02}), (Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}));
    struct Case {
        const char* what;
        Bytes stream;
    } broken[] = {
        {"too short", {0x10, 1, 0}},
        {"not LZ10", {0x11, 1, 0, 0, 0, 'a'}},
        {"reference before the start", {0x10, 4, 0, 0, 0x80, 0x10, 0x00}},
        {"one byte short", {0x10, 4, 0, 0, 0x00, 'a', 'b', 'c'}},
        {"cut reference", {0x10, 6, 0, 0, 0x40, 'a', 0x30}},
    };
    for (const Case& c : broken) EXPECT_TRUE(lz(c.stream).empty()) << c.what;
}

TEST(TeamIcons, IconPictureChecksAndColours) {
    FolderLock lock;
    make_data();
    const Bytes pic = slurp(kData / "icon.bin");
    const Bytes px = launcher::icon_pixels(pic);
    ASSERT_EQ(px, slurp(kData / "icon.rgba"));
    // Palette 1 = 0x7FFF is white, 2 = 0x001F pure red, index 0 see-through (make_team_icons's pattern).
    auto pixel = [&](int l, int j) { return Bytes(px.begin() + (j * 25 + l) * 4, px.begin() + (j * 25 + l) * 4 + 4); };
    auto index_at = [](int l, int j) { return ((l + 4) * 3 + (j + 6)) % 16; };
    for (int j = 0; j < 23; ++j)
        for (int l = 0; l < 25; ++l) {
            const Bytes want[3] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 255}};
            int i = index_at(l, j);
            if (i < 3) {
                EXPECT_EQ(pixel(l, j), want[i]) << l << "," << j;
            }
        }

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } bad[] = {
        {"format 4", 0, 4},           {"pixel size 511", 8, 511},       {"pixels past the end", 4, 0x41},
        {"palette past the end", 12, 0x221}, {"block past the end", 20, 0x23D}, {"block bytes not 2", 20, 0x20},
    };
    for (const Case& c : bad) {
        Bytes p = pic;
        for (int i = 0; i < 4; ++i) p[c.at + i] = uint8_t(c.value >> (8 * i));
        EXPECT_TRUE(launcher::icon_pixels(p).empty()) << c.what;
    }
    EXPECT_TRUE(launcher::icon_pixels(Bytes(pic.begin(), pic.begin() + 27)).empty());
}

TEST(TeamIcons, MarkerFromPlainAndCompressedContainers) {
    FolderLock lock;
    make_data();
    const Bytes expected = slurp(kData / "marker.rgba");
    EXPECT_EQ(launcher::marker_pixels(slurp(kData / "marker.spf")), expected);
    EXPECT_EQ(launcher::marker_pixels(slurp(kData / "marker.lz")), expected);
    EXPECT_TRUE(launcher::marker_pixels(slurp(kData / "marker191.spf")).empty());

    Bytes spf = slurp(kData / "marker.spf");
    Bytes renamed = spf;
    renamed[74] = 'X';  // no entry named SFDN_I00.PAC
    Bytes outside = spf;
    outside[52] = 0xF0;  // the entry's data ends beyond the container
    Bytes short_table = spf;
    short_table[32] = 40;  // table ends before the second entry (and below 48)
    for (const Bytes* b : {&renamed, &outside, &short_table}) EXPECT_TRUE(launcher::marker_pixels(*b).empty());
    EXPECT_TRUE(launcher::marker_pixels(Bytes(spf.begin(), spf.begin() + 40)).empty());
}

// Each case runs in a child process: the game data is read once per process. Where the child
// runs the test again from its start (Windows, or the threadsafe style), the lock and the data
// are the parent's: a child that waited for the lock would wait for ever.
class TeamIconsFromPak : public ::testing::Test {
protected:
    std::optional<FolderLock> lock;
    void SetUp() override {
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        lock.emplace();
        make_data();
    }
};

SDL_Renderer* software_renderer() {
    SDL_Surface* target = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_ABGR8888);
    return target ? SDL_CreateSoftwareRenderer(target) : nullptr;
}

// The icon drawn by the renderer reads back as the expected pixels.
bool icon_drawn_right(SDL_Renderer* r, SDL_Texture* t, const Bytes& expected) {
    float w = 0, h = 0;
    if (!SDL_GetTextureSize(t, &w, &h) || w != 25 || h != 23) return false;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 9, 9, 9, 9);
    SDL_RenderClear(r);
    SDL_FRect dst{0, 0, 25, 23};
    SDL_RenderTexture(r, t, nullptr, &dst);
    SDL_Surface* shot = SDL_RenderReadPixels(r, nullptr);
    SDL_Surface* rgba = shot ? SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ABGR8888) : nullptr;
    bool same = rgba != nullptr;
    for (int y = 0; same && y < 23; ++y)
        same = std::memcmp(static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch, expected.data() + y * 100, 100) == 0;
    SDL_DestroySurface(rgba);
    SDL_DestroySurface(shot);
    return same;
}

// Exit codes of the child processes: 0 when every picture is (or is not) there as expected.
int without_pak() {
    install(nullptr);
    SDL_Renderer* r = software_renderer();
    launcher::load_icons();
    return r && !launcher::team_icon(r, 0x101) && !launcher::team_marker(r) ? 0 : 1;
}

int marker_only(const char* cartridge) {
    install(cartridge);
    SDL_Renderer* r = software_renderer();
    launcher::load_icons();
    return r && !launcher::team_icon(r, 0x101) && launcher::team_marker(r) ? 0 : 1;
}

int full_cartridge() {
    install("team.nds");
    SDL_Renderer* r = software_renderer();
    launcher::load_icons();
    launcher::load_icons();  // only the first call reads
    SDL_Texture* icon = launcher::team_icon(r, 0x101);
    bool ok = icon && launcher::team_icon(r, 0x101) == icon && launcher::team_icon(r, 0x103) &&
              !launcher::team_icon(r, 0x102) && !launcher::team_icon(r, 0x104) && !launcher::team_icon(r, 0x999) &&
              !launcher::team_icon(r, 0);
    SDL_Texture* marker = launcher::team_marker(r);
    float w = 0, h = 0;
    ok = ok && marker && launcher::team_marker(r) == marker && SDL_GetTextureSize(marker, &w, &h) && w == 17 && h == 15;
    ok = ok && icon_drawn_right(r, icon, slurp(kData / "icon.rgba"));
    return ok ? 0 : 1;
}

TEST_F(TeamIconsFromPak, NoPakMeansNoPicturesAndNoLogLine) {
    EXPECT_EXIT(std::exit(without_pak()), ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("[launcher]")));
}

TEST_F(TeamIconsFromPak, EmptyIndexGivesNoIconsAndNoLogLine) {
    EXPECT_EXIT(std::exit(marker_only("team_count0.nds")), ::testing::ExitedWithCode(0),
                ::testing::Not(::testing::HasSubstr("no team icons")));
}

TEST_F(TeamIconsFromPak, MissingIconFilesAreLogged) {
    EXPECT_EXIT(std::exit(marker_only("team_none.nds")), ::testing::ExitedWithCode(0),
                ::testing::HasSubstr("[launcher] no team icons: ih.pkh/ih.pkb not found in tkvp.pak\n"));
}

TEST_F(TeamIconsFromPak, IconsAndMarkerFromTheCartridge) {
    EXPECT_EXIT(std::exit(full_cartridge()), ::testing::ExitedWithCode(0),
                ::testing::Not(::testing::HasSubstr("no team icons")));
}

}  // namespace
