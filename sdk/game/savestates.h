#pragma once
// Savestate slots: savestates/slotN.state beside the game, each the program's text output and
// main RAM as they were. Loaded only while the program is not running.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kiln/files.h"
#include "kiln/log.h"
#include "kiln/runtime.h"

namespace kiln::game {

inline constexpr int kSlots = 5;
inline constexpr uint32_t kMainRam = 0x02000000u, kMainRamSize = 4u << 20;
inline constexpr char kStateMagic[8] = {'K', 'I', 'L', 'N', 'S', 'T', '0', '1'};

// With the platform's separator, as base ends in it: the log names the file as the system does.
inline std::string slot_path(const std::string& base, int slot) {
    return base + "savestates" + char(std::filesystem::path::preferred_separator) + "slot" + std::to_string(slot) +
           ".state";
}

// One text per slot: when it was saved, "" when empty.
inline std::vector<std::string> slot_texts(const std::string& base) {
    std::vector<std::string> texts;
    for (int slot = 1; slot <= kSlots; ++slot) {
        std::error_code ec;
        const auto when = std::filesystem::last_write_time(fs_path(slot_path(base, slot)), ec);
        if (ec) {
            texts.emplace_back();
            continue;
        }
        const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
        texts.emplace_back(text);
    }
    return texts;
}

// Written through a temporary file and a rename, so a failed save keeps the slot's old state
// and leaves no temporary file behind.
inline bool save_state(const std::string& base, int slot, const std::string& output) {
    const std::string path = slot_path(base, slot), tmp = path + ".tmp";
    const uint8_t* ram = guest_ptr(kMainRam, kMainRamSize);
    if (!ram) {
        log_printf("[game] cannot save the state in %s: main RAM is not mapped as one block\n", path.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(fs_path(base + "savestates"), ec);
    FILE* f = open_file(fs_path(tmp), "wb");
    if (!f) {
        log_printf("[game] cannot save the state in %s: cannot create %s\n", path.c_str(), tmp.c_str());
        return false;
    }
    const uint32_t length = uint32_t(output.size());
    bool ok = fwrite(kStateMagic, 1, sizeof kStateMagic, f) == sizeof kStateMagic &&
              fwrite(&length, 1, sizeof length, f) == sizeof length &&
              fwrite(output.data(), 1, output.size(), f) == output.size() &&
              fwrite(ram, 1, kMainRamSize, f) == kMainRamSize;
    ok = fclose(f) == 0 && ok;
    if (ok) std::filesystem::rename(fs_path(tmp), fs_path(path), ec);
    if (!ok || ec) {
        std::error_code ignored;
        std::filesystem::remove(fs_path(tmp), ignored);
        log_printf("[game] cannot save the state in %s%s%s\n", path.c_str(), ec ? ": " : "",
                   ec ? ec.message().c_str() : "");
        return false;
    }
    log_printf("[game] state saved in %s\n", path.c_str());
    return true;
}

inline bool load_state(const std::string& base, int slot, std::string& output) {
    const std::string path = slot_path(base, slot);
    uint64_t size = 0;
    const uint8_t* data = map_file(path, size);
    uint32_t length = 0;
    bool ok = data && size >= sizeof kStateMagic + 4 && std::equal(kStateMagic, kStateMagic + 8, data);
    if (ok) {
        std::memcpy(&length, data + 8, 4);
        ok = size == 12 + uint64_t(length) + kMainRamSize && guest_load(kMainRam, data + 12 + length, kMainRamSize);
    }
    if (ok) output.assign(reinterpret_cast<const char*>(data + 12), length);
    if (data) unmap_file(data, size);
    if (!ok) log_printf("[game] %s is not a savestate of this game\n", path.c_str());
    return ok;
}

}  // namespace kiln::game
