#pragma once
// A mod as a folder or a .zip: its files under relative slash-separated names, found without
// regard to case, read (zip members checked against size and CRC-32) or used in place.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiln {

// The texts of a mod that are read whole, mod.ini and settings.json, are refused above these
// sizes (far above any real one).
constexpr uint64_t kModIniLimit = uint64_t(1) << 20;
constexpr uint64_t kModSettingsLimit = uint64_t(4) << 20;

struct ModPackage {
    struct Entry {
        std::string name;    // relative to the mod's root, slash-separated
        uint64_t size = 0;   // content length
        uint64_t stamp = 0;  // folder file: last-write tick count; zip member: its CRC-32
        std::string path;    // folder file: full UTF-8 path; zip member: empty
        uint64_t offset = 0; // zip member: position of its data in the file
        uint64_t packed = 0; // zip member: length of its stored data
        uint16_t method = 0; // zip member: 0 stored, 8 Deflate, others refused when read
        uint32_t crc = 0;    // zip member: CRC-32 of the content
    };

    const uint8_t* data = nullptr;  // the mapped .zip; null for a folder
    uint64_t size = 0;
    std::vector<Entry> entries;
    // Folder mod: the links that were not taken (leading outside the folder, to a folder, or
    // nowhere), slash-separated like the entries.
    std::vector<std::string> left_out;
    mutable std::vector<std::pair<const uint8_t*, uint64_t>> maps;  // folder files mapped by direct

    ModPackage() = default;
    ModPackage(const ModPackage&) = delete;
    ModPackage& operator=(const ModPackage&) = delete;
    ~ModPackage();

    // A directory opens as a folder mod, anything else as a .zip.
    bool open(const std::string& path, std::string& error);
    bool open_zip(const std::string& path, std::string& error);

    // First entry whose name matches, ASCII letters compared without case; null when none.
    const Entry* find(const std::string& name) const;
    // Replaces out with the file's bytes.
    bool read(const Entry& entry, std::vector<uint8_t>& out, std::string& error) const;
    // The same into a text, for a file of at most limit bytes: a larger one is refused, with a
    // message naming it, before anything is read or inflated.
    bool read_text(const Entry& entry, uint64_t limit, std::string& out, std::string& error) const;
    // The file's bytes in place (a stored zip member, or a mapped folder file), or null.
    // The pointer lives as long as the package.
    const uint8_t* direct(const Entry& entry) const;
    // False once a mapped file (the .zip, a folder file given by direct) shrank under the
    // package: what was read from it since may be zeros.
    bool intact() const;
};

// Whether a member name may be joined to a folder to write or read the member there: relative,
// without a drive letter and without ".." components (either slash counts as a separator).
// Every name a package lists has passed it.
bool member_name_safe(const std::string& name);
// The message for a package that holds a name member_name_safe refuses.
std::string unsafe_name_error(const std::string& name);

}  // namespace kiln
