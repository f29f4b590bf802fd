// Removing a tree that holds links: the links go, what they lead to stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kiln/links.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& path, const char* text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(Links, RemovingATreeNeverFollowsItsLinks) {
    if (!test_support::system_makes_links())
        GTEST_SKIP() << "the links here would be the host's, and wine itself follows those when it deletes them";
    test_support::TempFolder tmp("links");
    const fs::path outside = tmp.path / "outside", tree = tmp.path / "tree";
    put(outside / "keep.txt", "the player's own file");
    put(outside / "deeper" / "keep.txt", "another");
    put(tree / "sub" / "file.txt", "ours");
    ASSERT_TRUE(test_support::make_symlink(outside, tree / "sub" / "folder-link", true));
    ASSERT_TRUE(test_support::make_symlink(outside / "keep.txt", tree / "file-link", false));
    EXPECT_TRUE(kiln::is_link(tree / "sub" / "folder-link"));
    EXPECT_FALSE(kiln::is_link(tree / "sub"));

    std::error_code ec;
    kiln::remove_tree(tree, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "deeper" / "keep.txt"));

    // a missing tree is no failure, as with remove_all
    EXPECT_EQ(kiln::remove_tree(tree, ec), 0u);
    EXPECT_FALSE(ec);
}
