#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "kiln/files.h"
#include "test_support.h"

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
