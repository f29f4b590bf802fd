// Canonical save names from typed, imported and game-made names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "folder_lock.h"
#include "paths.h"
#include "save_names.h"

namespace {

namespace fs = std::filesystem;

TEST(SaveNames, FileNameForTurnsAnyTextIntoStemMaterial) {
    struct Case {
        const char* text;
        const char* stem;
    } cases[] = {
        {"Meu Time", "meutime"},
        {"A\xC3\xA7\xC3\xA3o", "acao"},                    // Ação
        {"\xC3\x91\x61nd\xC3\xBA 7", "nandu7"},            // Ñandú 7
        {"\xC3\x85\xC3\x98\xC3\xBF\xC3\x9D", "aoyy"},      // ÅØÿÝ
        {"\xE3\x81\x8C\xE3\x81\xA3\xE3\x81\x93\xE3\x81\x86", "gakkou"},  // がっこう
        {"\xE3\x83\x9E\xE3\x83\x83\xE3\x83\x81", "matchi"},              // マッチ
        {"\xE3\x83\xA9\xE3\x83\xBC\xE3\x83\xA1\xE3\x83\xB3", "ramen"},   // ラーメン
        {"\xE3\x81\x8D\xE3\x82\x83", "kya"},                             // きゃ
        {"\xE3\x81\x97\xE3\x82\x83", "sha"},                             // しゃ
        {"\xE3\x81\xA1\xE3\x82\x85", "chu"},                             // ちゅ
        {"\xE3\x81\x98\xE3\x82\x87", "jo"},                              // じょ
        {"\xE3\x81\xB2\xE3\x82\x83", "hya"},                             // ひゃ
        {"\xE3\x82\x83", "ya"},                                          // lone ゃ
        {"\xE3\x81\x84\xE3\x82\x83", "iya"},                             // いゃ: "i" is too short
        {"\xE3\x81\xA3 \xE3\x81\x8B", "ka"},                             // っ, space, か
        {"\xE3\x81\xA3" "ba", "bba"},                                    // doubling reaches ASCII too
        {"\xE3\x81\xA3\xE3\x83\xBC\xE3\x81\x8B", "kka"},                 // the long mark keeps it
        {"\xE3\x81\xA3" "7a", "7a"},                                     // digits are not doubled
        {"!!!", ""},
        {"\xFF", ""},                                                    // invalid UTF-8, dropped
        {"\xE3\x81", "a"},  // a cut sequence decodes leniently, here to U+00C1
        // a byte whose sequence is broken costs only itself, never the letters after it
        {"Jo\xE3o Silva", "joosilva"},
        {"\xC7\xE9u \xFF\x80z", "uz"},
        {"a\xF0\x9F" "bc", "abc"},
        {"\xE3\x81\x8Bx\xE3\x81" "c", "kaxc"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "abcdefghijklmnopqrstuvwxyzabcdef"},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher::file_name_for(c.text), c.stem) << c.text;
}

TEST(SaveNames, CanonicalStemsAndSameFile) {
    for (const char* good : {"abc-1", "a-0", "9x9-123"}) EXPECT_TRUE(launcher::canonical_stem(good)) << good;
    for (const char* bad : {"", "abc", "-1", "abc-", "ABC-1", "ab c-1", "abc-1x", "abc-1-2", "a\xC3\xA7-1"})
        EXPECT_FALSE(launcher::canonical_stem(bad)) << bad;
    EXPECT_TRUE(launcher::same_file("ABC-1.SAV", "abc-1.sav"));
    EXPECT_FALSE(launcher::same_file("A\xC3\xA7\xC3\xA3o", "A\xC3\x87\xC3\x83O"));  // Ação vs AÇÃO
    EXPECT_FALSE(launcher::same_file("abc-1.sav", "abc-1.sa"));
}

TEST(SaveNames, FreeNameTakesTheFirstNumberNotOnDisk) {
    FolderLock lock;
    fs::path saves = fs::path(launcher::paths().base) / "saves";
    fs::remove_all(saves);
    EXPECT_EQ(launcher::free_name("abc"), "abc-1.sav");  // no folder yet
    fs::create_directories(saves);
    std::ofstream(saves / "abc-2.sav") << "x";
    EXPECT_EQ(launcher::free_name("abc"), "abc-1.sav");
    std::ofstream(saves / "abc-1.sav") << "x";
    fs::create_directories(saves / "abc-3.sav");  // a folder takes the name as well
    EXPECT_EQ(launcher::free_name("abc"), "abc-4.sav");
    EXPECT_EQ(launcher::free_name("abc"), "abc-4.sav");  // creates nothing
    fs::remove_all(saves);
}

}  // namespace
