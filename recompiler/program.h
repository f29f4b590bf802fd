// The in-memory model of the guest program: modules, their images and functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace recomp {

struct Section {
    uint32_t first = 0;
    uint32_t second = 0;
    std::string name;
};

struct Function {
    uint32_t addr = 0;      // never carries the Thumb bit
    uint32_t size = 0;
    bool thumb = false;
    std::string name;       // manifest name; only for comments, hooks and the blob_ rule
    std::string hle;        // hook name, empty when none
    bool entry = false;     // secondary entry into another function's code
    uint32_t end = 0;       // exclusive end of what exploration may visit
};

struct Module {
    std::string name;
    uint32_t base = 0;
    std::vector<uint8_t> image;
    std::vector<Section> sections;
    std::vector<Function> functions;  // sorted by addr
    mutable std::vector<uint8_t> baked;  // 1 per image byte a translator read

    // True when [addr, addr + len) lies inside the image.
    bool holds(uint32_t addr, uint32_t len = 1) const {
        uint64_t off = uint64_t(addr) - base;
        return addr >= base && off + len <= image.size();
    }
    std::optional<uint32_t> read32(uint32_t addr) const {
        if (!holds(addr, 4)) return std::nullopt;
        mark_baked(addr, 4);
        const uint8_t* p = image.data() + (addr - base);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    std::optional<uint16_t> read16(uint32_t addr) const {
        if (!holds(addr, 2)) return std::nullopt;
        mark_baked(addr, 2);
        const uint8_t* p = image.data() + (addr - base);
        return uint16_t(p[0] | p[1] << 8);
    }
    void mark_baked(uint32_t addr, uint32_t count) const {
        if (baked.size() != image.size()) baked.assign(image.size(), 0);
        uint8_t* p = baked.data() + (addr - base);
        for (uint32_t i = 0; i < count; ++i) p[i] = 1;
    }
    std::vector<std::pair<uint32_t, uint32_t>> code_ranges() const;
    const Function* function_at(uint32_t addr) const;
};

struct Program {
    std::vector<Module> modules;

    const Module* module(const std::string& name) const;
    // The module whose code a branch or call from `from` reaches at `addr`: `from` when its
    // image holds it, else the first module not named ov... that holds it.
    const Module* module_reached(const Module& from, uint32_t addr) const;
    // The function a branch or call from `from` reaches at `addr`; `found_in` (when given)
    // receives the module it was found in, which names its symbol.
    const Function* resolve_call(const Module& from, uint32_t addr,
                                 const Module** found_in = nullptr) const;
};

Program load_program(const std::string& manifest_path);
std::string symbol_for(const Module& module, const Function& fn);
std::string hex32(uint32_t value);
bool add_discovered_entry(Module& module, uint32_t addr, bool thumb);
// The same for many (address, thumb) candidates in order, in one pass over the function
// list; returns the addresses added.
std::vector<uint32_t> add_discovered_entries(Module& module,
                                             const std::vector<std::pair<uint32_t, bool>>& candidates);

// The path named by UTF-8 text (the platform's own path form).
std::filesystem::path utf8_path(const std::string& utf8);

}  // namespace recomp
