/*
 * Opens a mod as a .zip through open_zip or, when the path is a folder, lists its tree into
 * entries: regular files, plus links that resolve to regular files inside the folder, each named
 * by its path relative to the root with '/' separators. Links that are left out are kept in
 * left_out, sorted. read and read_text go through read_member, which reads a folder entry from
 * disk when data is null, or decodes a zip member from the bytes at data and checks its size and
 * CRC. direct hands out pointers that stay valid until the destructor releases them, and intact
 * reports whether any of them changed.
 */
#include "kiln/mod_package.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "kiln/crc32.h"
#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/inflate.h"
#include "kiln/language.h"
#include "kiln/links.h"
#include "kiln/small_file.h"

namespace kiln {
namespace {

namespace fs = std::filesystem;

// Only A-Z are folded, so UTF-8 letters outside ASCII still compare by exact bytes.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A link inside a folder mod may only lead to a file inside that folder.
bool inside(const fs::path& root, const fs::path& target) {
    // Compares whole components, not characters: root /m/a against target /m/ab/x fails at "a"
    // versus "ab". A target equal to root counts as inside.
    auto r = root.begin(), t = target.begin();
    for (; r != root.end(); ++r, ++t)
        if (t == target.end() || *r != *t) return false;
    return true;
}

// Always returns false, so callers can fail with a single return.
bool folder_error(const std::error_code& ec, std::string& error) {
    error = std::string(tr("could not read the folder (", "não foi possível ler a pasta (")) + error_text(ec) + ")";
    return false;
}

// DEFLATE codes at least 2 bits per 258 bytes, so packed data cannot decode to more than this.
uint64_t deflate_bound(uint64_t packed) { return packed * 1032 + 1024; }

// Out is a byte vector or a string.
template <class Out>
bool read_member(const uint8_t* data, const ModPackage::Entry& entry, Out& out, std::string& error) {
    out.clear();
    // A null data means a folder package: entry.path is the file on disk, read at the size
    // recorded by open.
    if (!data) {
        FILE* f = open_file(fs_path(entry.path), "rb");
        bool ok = f != nullptr;
        if (ok) {
            out.resize(size_t(entry.size));
            // A file that has become shorter fails the read; a longer one yields only its first
            // entry.size bytes.
            ok = entry.size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
            std::fclose(f);
        }
        if (!ok) {
            out.clear();
            error = tr("could not read ", "não foi possível ler ") + entry.name;
            return false;
        }
        return true;
    }

    const uint8_t* member = data + entry.offset;
    // Zip method numbers: 8 is Deflate, 0 is stored.
    if (entry.method == 8) {
        // The declared size is only a claim: never reserve more than the packed data can give.
        out.reserve(size_t(std::min(entry.size, deflate_bound(entry.packed))));
        if (!inflate(member, entry.packed, out, entry.size)) {
            error = entry.name + tr(" is damaged in the .zip", " está danificado no .zip");
            return false;
        }
    } else if (entry.method == 0) {
        // a stored member of another length than its size is damaged: nothing to copy
        if (entry.packed == entry.size)
            out.assign(reinterpret_cast<const char*>(member), reinterpret_cast<const char*>(member) + entry.packed);
    } else {
        error = entry.name + tr(": unsupported .zip compression (use \"Deflate\" or none)",
                                ": compressão do .zip não suportada (use \"Deflate\" ou nenhuma)");
        return false;
    }
    // A stored member whose lengths disagree leaves out empty, and it is reported here as CRC
    // damage.
    const bool whole = entry.method != 0 || entry.packed == entry.size;
    if (!whole || out.size() != entry.size ||
        crc32(reinterpret_cast<const uint8_t*>(out.data()), out.size()) != entry.crc) {
        error = entry.name + tr(" is damaged in the .zip (CRC)", " está danificado no .zip (CRC)");
        return false;
    }
    return true;
}

}  // namespace

// Every view direct handed out stays valid until here.
ModPackage::~ModPackage() {
    unmap_file(data, size);
    for (auto& [ptr, len] : maps) unmap_file(ptr, len);
}

bool ModPackage::open(const std::string& path, std::string& error) {
    std::error_code ec;
    fs::path root = fs_path(path);
    // A path that is not a directory, including one that cannot be checked, is read as a zip.
    if (!fs::is_directory(root, ec)) return open_zip(path, error);

    // These are cleared before any step that can fail, so a failed open leaves an empty package.
    entries.clear();
    left_out.clear();
    // Link targets are resolved too, so both sides of inside are compared in resolved form.
    fs::path real_root = real_path(root, ec);
    if (ec) return folder_error(ec, error);
    std::vector<TreeEntry> listed;
    if (!list_tree(root, listed, ec)) return folder_error(ec, error);
    std::vector<Entry> found;
    std::vector<std::string> skipped;
    for (const TreeEntry& t : listed) {
        // The name is built from the path's own components: a backslash inside a POSIX file
        // name stays part of that name and never becomes a separator.
        std::string name;
        // For example, root/sub/a.txt gives "sub/a.txt".
        for (const fs::path& part : t.path.lexically_relative(root)) name += (name.empty() ? "" : "/") + utf8_string(part);
        Entry e;
        e.size = t.size;
        e.stamp = t.stamp;
        // A link's size and stamp come from its target, not from the link itself.
        if (t.link) {
            // only to a file inside the mod; linked folders, broken links and links leading
            // outside are left out, and said
            std::error_code kind_ec;
            fs::path target = real_path(t.path, kind_ec);
            if (kind_ec || !inside(real_root, target) || !fs::is_regular_file(target, kind_ec)) {
                skipped.push_back(name);
                continue;
            }
            // A target that cannot be measured fails the whole open, unlike a link that is merely
            // skipped.
            e.size = fs::file_size(target, ec);
            if (ec) return folder_error(ec, error);
            auto time = fs::last_write_time(target, ec);
            if (ec) return folder_error(ec, error);
            e.stamp = uint64_t(time.time_since_epoch().count());
        } else if (!t.file) {
            continue;  // folders, devices
        }
        // One unsafe name fails the whole open.
        if (!member_name_safe(name)) {
            error = unsafe_name_error(name);
            return false;
        }
        e.name = std::move(name);
        e.path = utf8_string(t.path);
        found.push_back(std::move(e));
    }
    entries = std::move(found);
    std::sort(skipped.begin(), skipped.end());
    left_out = std::move(skipped);
    return true;
}

// A linear scan in which the first match in entries order wins. Comparing lengths first avoids
// lowercasing names that cannot match.
const ModPackage::Entry* ModPackage::find(const std::string& name) const {
    std::string want = lower_ascii(name);
    for (const Entry& e : entries)
        if (e.name.size() == want.size() && lower_ascii(e.name) == want) return &e;
    return nullptr;
}

bool ModPackage::read(const Entry& entry, std::vector<uint8_t>& out, std::string& error) const {
    return read_member(data, entry, out, error);
}

bool ModPackage::read_text(const Entry& entry, uint64_t limit, std::string& out, std::string& error) const {
    // The limit is checked against the declared size before anything is read or decoded.
    if (entry.size > limit) {
        out.clear();
        error = too_large_error(entry.name, limit);
        return false;
    }
    return read_member(data, entry, out, error);
}

const uint8_t* ModPackage::direct(const Entry& entry) const {
    // Only a stored member whose lengths agree can be used in place; a deflated one returns
    // nullptr.
    if (data) return entry.method == 0 && entry.packed == entry.size ? data + entry.offset : nullptr;
    uint64_t len = 0;
    const uint8_t* view = map_file(entry.path, len);
    if (!view) return nullptr;
    // The view is kept even when its length disagrees, so the destructor still releases it. A
    // differing length means the file changed since open, and the caller gets nullptr.
    maps.emplace_back(view, len);
    return len == entry.size ? view : nullptr;
}

bool ModPackage::intact() const {
    if (!map_intact(data)) return false;
    for (const auto& [view, len] : maps)
        if (!map_intact(view)) return false;
    return true;
}

// Rejects empty names, names starting with a slash or backslash, drive prefixes such as "C:x", and
// any component that is exactly "..", split on either separator, as in "a\..\b". Names such as
// "..." pass.
bool member_name_safe(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    size_t start = 0;
    // The <= also visits the empty component after a trailing separator.
    while (start <= name.size()) {
        size_t stop = name.find_first_of("/\\", start);
        if (stop == std::string::npos) stop = name.size();
        if (name.compare(start, stop - start, "..") == 0) return false;
        start = stop + 1;
    }
    return true;
}

std::string unsafe_name_error(const std::string& name) {
    return tr("the mod holds a file name that cannot be used (", "o mod tem um nome de arquivo que não pode ser usado (") +
           name + ")";
}

}  // namespace kiln
