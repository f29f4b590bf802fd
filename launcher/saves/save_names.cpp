/*
 * Turns typed text into save file stems and picks free save names in the saves folder.
 * file_name_for decodes the text leniently into code points, keeps ASCII letters and digits
 * lower-cased, folds the listed accented letters to plain ones and spells kana in Latin letters,
 * and drops everything else. canonical_stem tells whether a stem already has the "base-number"
 * form. free_name counts up from 1 until name_free finds a name whose save file, state file and
 * differently-cased twins are all absent. same_file compares names with ASCII letter case ignored.
 */
#include "save_names.h"

#include <filesystem>
#include <system_error>

#include "kiln/files.h"
#include "kiln/names.h"
#include "paths.h"

namespace launcher {
namespace {

// Same index, same letter: kAccented[i] stands for kPlain[i].
const char kPlain[] = "AAAAAAaaaaaaCcEEEEeeeeIIIIiiiiNnOOOOOOooooooUUUUuuuuYyy";

// Built on first use; kAccented[i] and kPlain[i] are the same letter, so a position found here
// indexes kPlain.
const std::u32string& accented() {
    static const std::u32string kAccented =
        U"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00C7\u00E7"
        U"\u00C8\u00C9\u00CA\u00CB\u00E8\u00E9\u00EA\u00EB\u00CC\u00CD\u00CE\u00CF\u00EC\u00ED\u00EE\u00EF"
        U"\u00D1\u00F1\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8"
        U"\u00D9\u00DA\u00DB\u00DC\u00F9\u00FA\u00FB\u00FC\u00DD\u00FD\u00FF";
    return kAccented;
}

// Hiragana U+3041..U+3096; katakana use the entry 0x60 below them.
const char* const kRomaji[86] = {
    "a",  "a",  "i",  "i",  "u",  "u",  "e",   "e",  "o",  "o",  "ka", "ga", "ki", "gi", "ku", "gu",
    "ke", "ge", "ko", "go", "sa", "za", "shi", "ji", "su", "zu", "se", "ze", "so", "zo", "ta", "da",
    "chi", "ji", "",  "tsu", "zu", "te", "de", "to", "do", "na", "ni", "nu", "ne", "no", "ha", "ba",
    "pa", "hi", "bi", "pi", "fu", "bu", "pu", "he", "be", "pe", "ho", "bo", "po", "ma", "mi", "mu",
    "me", "mo", "ya", "ya", "yu", "yu", "yo", "yo", "ra", "ri", "ru", "re", "ro", "wa", "wa", "i",
    "e",  "o",  "n",  "vu", "ka", "ke"};

// Lower-case ASCII vowels only; other letters count as consonants.
bool vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// A doubled consonant: "kk", "ss", but "tc" before "ch".
void append_doubled(std::string& out, char first, bool& doubling) {
    // A pending doubling repeats the next letter only when it is a lower-case consonant, and it is
    // cleared either way, so a doubling before a vowel or a digit is lost.
    if (doubling && first >= 'a' && first <= 'z' && !vowel(first)) out += first == 'c' ? 't' : first;
    doubling = false;
}

// A sequence cut by the end of the text takes the bytes there are; a lead byte whose sequence
// is broken by a byte that continues nothing costs only itself and swallows nothing after it.
std::u32string decode_lenient(const std::string& text) {
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += char32_t(b);
            ++i;
            continue;
        }
        size_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t value = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        bool broken = false;
        // Stops at the end of the text as well as at a broken byte.
        for (size_t k = 1; k < len && i + k < text.size() && !broken; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            broken = (c & 0xC0) != 0x80;
            value = (value << 6) | (c & 0x3F);
        }
        if (broken) {
            out += char32_t(0xFFFD);
            ++i;
            continue;
        }
        out += value;
        i += len;
    }
    return out;
}

// The name without its last extension.
std::string utf8_stem(const std::string& name) { return kiln::utf8_string(kiln::fs_path(name).stem()); }

}  // namespace

// True only when the part before the first dash is non-empty lower-case letters and digits and the
// part after it is non-empty digits: "save-3" passes, while "Save-3", "-3", "save-" and "a-b-1" do
// not.
bool canonical_stem(const std::string& stem) {
    size_t dash = stem.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == stem.size()) return false;
    for (size_t i = 0; i < dash; ++i) {
        char c = stem[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    for (size_t i = dash + 1; i < stem.size(); ++i)
        if (stem[i] < '0' || stem[i] > '9') return false;
    return true;
}

std::string file_name_for(const std::string& text) {
    const std::u32string& kAccented = accented();
    std::string out;
    bool doubling = false;
    for (char32_t cp : decode_lenient(text)) {
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) {
            // ASCII capitals become lower case; digits and lower-case letters are kept as they
            // are.
            char c = char(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
            append_doubled(out, c, doubling);
            out += c;
            continue;
        }
        if (size_t at = kAccented.find(cp); at != std::u32string::npos) {
            char c = kPlain[at];
            // The plain letter is lower-cased too, so the result holds no capitals.
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
            append_doubled(out, c, doubling);
            out += c;
            continue;
        }
        char32_t kana = 0;
        // Katakana are moved down by 0x60 onto the matching hiragana, so one table serves both.
        if (cp >= 0x3041 && cp <= 0x3096) kana = cp;
        else if (cp >= 0x30A1 && cp <= 0x30F6) kana = cp - 0x60;
        if (kana) {
            if (kana == 0x3063) {  // small tsu doubles what follows
                doubling = true;
                continue;
            }
            // After a syllable ending in 'i', these three small kana replace that 'i' with 'y' and
            // their vowel, or with the vowel alone after "j", "ch" or "sh": "ki" gives "kya", and
            // "shi" gives "sha". A lone "i" is left as it is.
            if ((kana == 0x3083 || kana == 0x3085 || kana == 0x3087) && out.size() > 1 && out.back() == 'i') {
                out.pop_back();
                size_t n = out.size();
                bool palatal = n && (out[n - 1] == 'j' || (out[n - 1] == 'h' && n > 1 && (out[n - 2] == 'c' || out[n - 2] == 's')));
                if (!palatal) out += 'y';
                out += kana == 0x3083 ? 'a' : kana == 0x3085 ? 'u' : 'o';
                continue;
            }
            // kana runs from 0x3041 to 0x3096 here, so the index stays within the table's 86
            // entries.
            const char* romaji = kRomaji[kana - 0x3041];
            append_doubled(out, romaji[0], doubling);
            out += romaji;
            continue;
        }
        if (cp == 0x30FC) continue;  // long-vowel mark: nothing, and a pending doubling stays
        // Any other character is dropped and cancels a pending doubling.
        doubling = false;
    }
    // The stem is cut at 32 bytes; since every byte is ASCII, no character is split.
    if (out.size() > 32) out.resize(32);
    return out;
}

// Whether name, which must end in the four characters of ".sav", can be used in the saves folder.
// Its save file and its ".achievements.json" state file must be absent or be those of from, the
// file being renamed; from may be empty. A status that cannot be read counts as absent.
bool name_free(const std::string& name, const std::string& from) {
    namespace fs = std::filesystem;
    const std::string folder = paths().base + "saves/";
    const std::string stem = name.substr(0, name.size() - 4);  // without ".sav"
    const std::string state = stem + ".achievements.json";
    const std::string from_state = from.empty() ? "" : utf8_stem(from) + ".achievements.json";
    auto unused = [](const fs::path& path) {
        std::error_code ec;
        auto status = fs::symlink_status(path, ec);
        return ec || status.type() == fs::file_type::not_found;
    };
    std::error_code same;
    if (!unused(kiln::fs_path(folder + name)) &&
        (from.empty() || !fs::equivalent(kiln::fs_path(folder + name), kiln::fs_path(folder + from), same)))
        return false;
    if (!unused(kiln::fs_path(folder + state)) &&
        (from.empty() || !fs::equivalent(kiln::fs_path(folder + state), kiln::fs_path(folder + from_state), same)))
        return false;
    // Another save whose state file would be this one's: the same stem with ".sav" in other letters.
    std::error_code ec;
    // Any other entry whose name ends in ".sav" in any letter case and whose stem matches stem as
    // the same entry name makes the name taken. An error listing the folder ends the loop and
    // leaves the name free.
    for (fs::directory_iterator it(kiln::fs_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = kiln::utf8_string(it->path().filename());
        if (!from.empty() && kiln::same_entry_name(other, from)) continue;
        if (other.size() > 4 && same_file(other.substr(other.size() - 4), ".sav") &&
            kiln::same_entry_name(other.substr(0, other.size() - 4), stem))
            return false;
    }
    return true;
}

// Tries base-1.sav, base-2.sav and so on, returning the first one name_free accepts.
std::string free_name(const std::string& base) {
    for (unsigned long long n = 1;; ++n) {
        std::string name = base + "-" + std::to_string(n) + ".sav";
        if (name_free(name, "")) return name;
    }
}

// Only ASCII letters are folded, and names of different lengths never match.
bool same_file(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace launcher
