// The Gallery on a real offscreen SDL window, over PNG files written by Python's zlib and BMP
// files saved by SDL; keys are sent as SDL events through the toolkit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../ui/ui_test_window.h"
#include "folder_lock.h"
#include "gallery.h"
#include "gallery_list.h"
#include "install_kit.h"
#include "kiln/language.h"
#include "paths.h"
#include "test_support.h"

// The AddressSanitizer runtime reads this hook at start-up, so leak reports are off for this test
// program.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// The tests empty and refill this folder under the launcher's base path, each one holding a
// FolderLock.
const fs::path kShots = fs::path(launcher::paths().base) / "screenshots";

// A solid PNG of w by h pixels in one colour.
void png(const fs::path& path, int w, int h, int r, int g, int b) {
    // The script writes an 8-bit RGB PNG by hand. Each row is a zero filter byte followed by w
    // copies of the colour, all rows go zlib-compressed into one IDAT chunk, and every chunk
    // carries its length and a CRC-32.
    const char* script =
        "import sys, zlib, struct\n"
        "path, w, h, r, g, b = sys.argv[1], *map(int, sys.argv[2:])\n"
        "row = b'\\0' + bytes([r, g, b]) * w\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "data = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
        "data += chunk(b'IDAT', zlib.compress(row * h)) + chunk(b'IEND', b'')\n"
        "open(path, 'wb').write(data)\n";
    fs::create_directories(path.parent_path());
    // The path and the five numbers reach the script as sys.argv[1] through sys.argv[6].
    test_support::RunResult made = host_run({"python3", "-c", script, hp(path), std::to_string(w), std::to_string(h),
                                             std::to_string(r), std::to_string(g), std::to_string(b)});
    // A failing script fails the current test and shows its output.
    ASSERT_EQ(made.code, 0) << made.out;
}

// A w by h 24-bit BMP filled with pure blue.
void bmp(const fs::path& path, int w, int h) {
    SDL_Surface* s = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGB24);
    SDL_FillSurfaceRect(s, nullptr, SDL_MapSurfaceRGB(s, 0, 0, 255));
    EXPECT_TRUE(SDL_SaveBMP(s, path.string().c_str())) << SDL_GetError();
    SDL_DestroySurface(s);
}

void at_time(const fs::path& path, fs::file_time_type when) { test_support::set_write_time(path, when); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A name with text before "-ampliada" gets kind 1, and one with text before "-completa" gets kind
// 2. A bare suffix or a near miss such as "-ampliadas" gets 0.
TEST(GalleryList, KindsAndOrder) {
    struct Row {
        const char* name;
        int kind;
    };
    for (const Row& row : {Row{"shot-ampliada.png", 1}, Row{"shot-completa.bmp", 2}, Row{"-ampliada.png", 0},
                           Row{"-completa.png", 0}, Row{"x-ampliadas.png", 0}, Row{"plain.png", 0}}) {
        EXPECT_EQ(launcher::shot_kind(row.name), row.kind) << row.name;
    }
    FolderLock lock;
    fs::remove_all(kShots);
    // Times are offsets from one whole second an hour ago. c.png at +900 ms, b.png at +300 ms and
    // a.png at +0 must sort in that order, so sub-second precision counts.
    const auto t = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const auto second = std::chrono::floor<std::chrono::seconds>(t);
    struct File {
        const char* name;
        fs::file_time_type when;
    };
    const File files[] = {{"a.png", second},
                          {"c.png", second + std::chrono::milliseconds(900)},
                          {"b.png", second + std::chrono::milliseconds(300)},
                          {"x-ampliada.png", second},
                          {"y-completa.png", second},
                          {"-ampliada.png", second},
                          {"newer.png", second + std::chrono::seconds(10)},
                          {"UP.PNG", second - std::chrono::seconds(50)},
                          {".hidden.png", second},
                          {"pic.jpg", second}};
    // Each file is written and then given its time. Setting the time first would be overwritten by
    // the write.
    for (const File& f : files) {
        put(kShots / f.name, "x");
        at_time(kShots / f.name, f.when);
    }
    bmp(kShots / "old.bmp", 4, 4);
    at_time(kShots / "old.bmp", second - std::chrono::seconds(100));
    fs::create_directories(kShots / "folder.png");

    std::string signature;
    std::vector<launcher::Shot> shots = launcher::scan_shots(kShots.string(), signature);
    std::sort(shots.begin(), shots.end(), launcher::shot_before);
    std::vector<std::string> names;
    for (const auto& s : shots) names.push_back(s.name);
    // Newest first. .hidden.png, pic.jpg and the folder.png directory are left out, while UP.PNG
    // and old.bmp are listed.
    EXPECT_EQ(names, (std::vector<std::string>{"newer.png", "c.png", "b.png", "a.png", "-ampliada.png", "x-ampliada.png",
                                               "y-completa.png", "UP.PNG", "old.bmp"}));
    // The signature has one line per listed file: nine files give nine newlines.
    EXPECT_EQ(std::count(signature.begin(), signature.end(), '\n'), 9);
    EXPECT_TRUE(has(signature, "a.png\t")) << signature;

    // Dates follow the language of the scan.
    kiln::set_language(kiln::Language::pt);
    std::vector<launcher::Shot> pt = launcher::scan_shots(kShots.string(), signature);
    kiln::set_language(kiln::Language::en);
    ASSERT_FALSE(pt.empty());
    // The Portuguese date is 19 characters with '/' at index 2, while the English date of the
    // earlier scan has '-' at index 4.
    EXPECT_EQ(pt[0].date.size(), 19u);
    EXPECT_EQ(pt[0].date[2], '/') << pt[0].date;
    EXPECT_EQ(shots[0].date[4], '-') << shots[0].date;
    fs::remove_all(kShots);
}

// Counts the pixels of the whole render whose summed R, G and B differences from the colour are
// below 12. The copy is converted to RGBA32 so that bytes 0 to 2 are R, G and B.
int count_near(ui_test::Window& w, int r, int g, int b) {
    SDL_Surface* s = SDL_RenderReadPixels(w.renderer, nullptr);
    SDL_Surface* rgba = SDL_ConvertSurface(s, SDL_PIXELFORMAT_RGBA32);
    int n = 0;
    for (int y = 0; y < rgba->h; ++y)
        for (int x = 0; x < rgba->w; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
            n += std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) < 12;
        }
    SDL_DestroySurface(rgba);
    SDL_DestroySurface(s);
    return n;
}

// Sends a key down and then a key up, drawing a gallery frame after each one so the page handles
// the event.
void key(ui_test::Window& w, SDL_Keycode code, SDL_Scancode scan) {
    for (bool down : {true, false}) {
        SDL_Event e = ui_test::key_event(SDL_GetWindowID(w.window), code, scan, down);
        kiln::ui::process_event(e);
        w.frame([&] { launcher::gallery_tab(w.renderer); });
    }
}

// Sends three mouse events at the same point, drawing a gallery frame after each one.
void mouse(ui_test::Window& w, float x, float y) {
    for (int state : {-1, 1, 0}) {
        SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(w.window), x, y, state);
        kiln::ui::process_event(e);
        w.frame([&] { launcher::gallery_tab(w.renderer); });
    }
}

// Where the colour first shows, scanning rows from the top.
bool find_colour(ui_test::Window& w, int r, int g, int b, int& fx, int& fy) {
    // Checks every fourth pixel across and down, and stops at the first match scanning rows from
    // the top.
    for (int y = 0; y < w.height; y += 4)
        for (int x = 0; x < w.width; x += 4) {
            ui_test::Rgb p = w.pixel(x, y);
            if (std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b) < 12) {
                fx = x;
                fy = y;
                return true;
            }
        }
    return false;
}

// Gives the gallery time to notice folder changes before the next frame is drawn.
void wait_scan() { std::this_thread::sleep_for(std::chrono::milliseconds(1600)); }

TEST(Gallery, GridViewerAndRescans) {
    FolderLock lock;
    fs::remove_all(kShots);
    kiln::set_language(kiln::Language::en);
    ui_test::Window w(1040, 640);
    auto page = [&] { launcher::gallery_tab(w.renderer); };
    std::string text = w.frame(page);
    EXPECT_TRUE(has(text, "No screenshots yet.")) << text;
    EXPECT_TRUE(has(text, "Screenshots taken in the game (F12")) << text;

    const auto now = fs::file_time_type::clock::now();
    png(kShots / "red.png", 40, 30, 255, 0, 0);
    at_time(kShots / "red.png", now - std::chrono::seconds(30));
    png(kShots / "tall.png", 200, 900, 0, 255, 0);  // scaled down to 300 rows
    at_time(kShots / "tall.png", now - std::chrono::seconds(20));
    put(kShots / "broken.png", "not a picture");
    at_time(kShots / "broken.png", now - std::chrono::seconds(10));
    bmp(kShots / "blue.bmp", 30, 20);
    at_time(kShots / "blue.bmp", now - std::chrono::seconds(40));

    // The viewer hook opens the newest picture on the first frame with a list.
    test_support::set_env("VK3_LAUNCHER_VIEW", "1");
    wait_scan();
    w.frame(page);
    test_support::unset_env("VK3_LAUNCHER_VIEW");
    // Newest first: broken.png is 10 s old, tall.png 20 s, red.png 30 s and blue.bmp 40 s.
    EXPECT_EQ(launcher::gallery_names(), (std::vector<std::string>{"broken.png", "tall.png", "red.png", "blue.bmp"}));
    EXPECT_TRUE(launcher::gallery_viewing());
    EXPECT_EQ(launcher::gallery_open_index(), 0);
    text = w.frame(page);
    EXPECT_TRUE(has(text, "Could not open this picture.")) << text;
    EXPECT_TRUE(has(text, "broken.png")) << text;
    EXPECT_TRUE(has(text, "1 / 4")) << text;

    key(w, SDLK_LEFT, SDL_SCANCODE_LEFT);  // nothing before the first
    EXPECT_EQ(launcher::gallery_open_index(), 0);
    key(w, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    key(w, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    ASSERT_EQ(launcher::gallery_open_index(), 2);
    text = w.frame(page);
    EXPECT_TRUE(has(text, "red.png")) << text;
    // red.png is 40 by 30, or 1200 pixels. More than 4800 red pixels shows it was drawn at least
    // twice as large.
    EXPECT_GT(count_near(w, 255, 0, 0), 40 * 30 * 4);  // enlarged by a whole multiple
    EXPECT_FALSE(has(text, "Could not open this picture.")) << text;

    // A newer screenshot: the viewer follows its file to index 3.
    png(kShots / "new.png", 40, 30, 255, 255, 0);
    // new.png has the current time, so it sorts first and pushes red.png from index 2 to 3. The
    // open viewer stays on red.png.
    wait_scan();
    w.frame(page);
    EXPECT_EQ(launcher::gallery_open_index(), 3);
    EXPECT_EQ(launcher::gallery_names()[3], "red.png");
    key(w, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    key(w, SDLK_RIGHT, SDL_SCANCODE_RIGHT);  // nothing after the last
    EXPECT_EQ(launcher::gallery_open_index(), 4);
    key(w, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(launcher::gallery_viewing());

    // The grid: thumbnails decoded two per frame, a "?" cell for the broken file.
    for (int i = 0; i < 4; ++i) text = w.frame(page);
    EXPECT_GT(count_near(w, 255, 0, 0), 500) << "red thumbnail";
    EXPECT_GT(count_near(w, 0, 255, 0), 500) << "green thumbnail";
    EXPECT_GT(count_near(w, 0, 0, 255), 500) << "blue thumbnail";
    EXPECT_GT(count_near(w, 255, 255, 0), 500) << "yellow thumbnail";
    // The broken file is read once per version, however many frames draw it.
    for (int i = 0; i < 3; ++i) w.frame(page);
    std::string log = slurp(fs::path(launcher::paths().base) / "logs/launcher.log");
    size_t first = log.find("[launcher] cannot read the screenshot broken.png: ");
    EXPECT_NE(first, std::string::npos) << log;
    // Searching 50 characters past the first message skips that message's own mention of the name.
    // No other mention may follow.
    EXPECT_EQ(log.find("broken.png", first + 50), std::string::npos) << log;
    // No magenta is on screen yet; the check after red.png is replaced relies on this.
    EXPECT_EQ(count_near(w, 255, 0, 255), 0);

    // A click on a cell opens it; a click on the viewer's empty area closes it.
    int x = 0, y = 0;
    // Clicks two pixels inside the first blue pixel found, the top-left of the blue.bmp thumbnail.
    ASSERT_TRUE(find_colour(w, 0, 0, 255, x, y));
    mouse(w, float(x + 2), float(y + 2));
    EXPECT_EQ(launcher::gallery_open_index(), 4);  // blue.bmp, the oldest
    text = w.frame(page);
    EXPECT_TRUE(has(text, "blue.bmp")) << text;
    EXPECT_TRUE(has(text, "5 / 5")) << text;
    mouse(w, 10, 10);
    EXPECT_FALSE(launcher::gallery_viewing());

    // A file replaced under its name with a new time: listed anew and decoded again.
    png(kShots / "red.png", 40, 30, 255, 0, 255);
    // The time differs from before by 1 ms, which is enough for the same name to count as a new
    // version.
    at_time(kShots / "red.png", now - std::chrono::seconds(30) + std::chrono::milliseconds(1));
    wait_scan();
    for (int i = 0; i < 3; ++i) w.frame(page);
    EXPECT_GT(count_near(w, 255, 0, 255), 500);
    // No red pixels remain, so the old thumbnail was dropped, not kept beside the new one.
    EXPECT_EQ(count_near(w, 255, 0, 0), 0);

    // Files that leave the folder leave the grid.
    fs::remove_all(kShots);
    wait_scan();
    text = w.frame(page);
    EXPECT_TRUE(has(text, "No screenshots yet.")) << text;
    EXPECT_TRUE(launcher::gallery_names().empty());
}

}  // namespace
