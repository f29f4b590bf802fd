// Program model queries: code ranges, function lookup, call resolution, discovered entries.
#include "program.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace recomp {

std::string hex32(uint32_t value) {
    // Called for nearly every generated statement: no printf machinery.
    static const char kDigits[] = "0123456789ABCDEF";
    // The result is always 11 characters: 0x, eight uppercase hex digits and a u suffix, so 0x1A2B
    // gives "0x00001A2Bu". Digits are filled from the right.
    char buf[11] = {'0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 'u'};
    for (int i = 9; i >= 2; --i, value >>= 4) buf[i] = kDigits[value & 15];
    return std::string(buf, 11);
}

std::string symbol_for(const Module& module, const Function& fn) {
    char buf[16];
    // For example, fn_<module>_0800abcd, with eight lowercase hex digits.
    std::snprintf(buf, sizeof buf, "_%08x", fn.addr);
    return "fn_" + module.name + buf;
}

const Function* Module::function_at(uint32_t addr) const {
    // The binary search needs functions sorted by address. load_program sorts them, and both
    // discovered-entry inserts keep that order. Only an exact start address matches.
    auto it = std::lower_bound(functions.begin(), functions.end(), addr,
                               [](const Function& f, uint32_t a) { return f.addr < a; });
    return it != functions.end() && it->addr == addr ? &*it : nullptr;
}

std::vector<std::pair<uint32_t, uint32_t>> Module::code_ranges() const {
    std::vector<uint8_t> flags = baked;
    // baked is padded with zeros, or cut, to one flag per image byte.
    flags.resize(image.size(), 0);
    uint64_t image_end = uint64_t(base) + image.size();
    for (const Function& f : functions) {
        if (f.addr < base) continue;
        // A function covers the larger of addr+size and end, cut at the image end. A function at
        // or past the image end marks nothing.
        uint64_t stop = std::max<uint64_t>(uint64_t(f.addr) + f.size, f.end);
        stop = std::min(stop, image_end);
        for (uint64_t a = f.addr; a < stop; ++a) flags[a - base] = 1;
    }
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i]) continue;
        uint32_t a = base + uint32_t(i);
        // Runs of flagged bytes merge into half-open [start, end) ranges.
        if (!ranges.empty() && ranges.back().second == a)
            ranges.back().second = a + 1;
        else
            ranges.push_back({a, a + 1});
    }
    return ranges;
}

const Module* Program::module(const std::string& name) const {
    for (const Module& m : modules)
        if (m.name == name) return &m;
    return nullptr;
}

const Module* Program::module_reached(const Module& from, uint32_t addr) const {
    if (from.holds(addr)) return &from;
    for (const Module& m : modules)
        if (m.name.rfind("ov", 0) != 0 && m.holds(addr)) return &m;
    return nullptr;
}

const Function* Program::resolve_call(const Module& from, uint32_t addr,
                                      const Module** found_in) const {
    const Module* where = module_reached(from, addr);
    if (!where) return nullptr;
    const Function* f = where->function_at(addr);
    // found_in is written only when a function starts exactly at addr.
    if (f && found_in) *found_in = where;
    return f;
}

namespace {

// The last non-entry function in address order with addr strictly inside its range.
const Function* host_of(const Module& module, uint32_t addr) {
    // upper_bound finds the first function starting after addr. The loop walks back past entries
    // and past functions that do not contain addr, so a long function earlier in the list can
    // still be the host. A function starting exactly at addr never hosts it.
    auto pos = std::upper_bound(module.functions.begin(), module.functions.end(), addr,
                                [](uint32_t a, const Function& f) { return a < f.addr; });
    for (auto it = pos; it != module.functions.begin();) {
        --it;
        if (!it->entry && it->addr < addr && addr < it->end) return &*it;
    }
    return nullptr;
}

Function entry_at(uint32_t addr, bool thumb, const Function& host) {
    Function entry;
    entry.addr = addr;
    // The entry runs from addr to the host's end.
    entry.size = host.end - addr;
    entry.thumb = thumb;
    char buf[16];
    std::snprintf(buf, sizeof buf, "sub_%08x", addr);
    entry.name = buf;
    entry.entry = true;
    entry.end = host.end;
    return entry;
}

}  // namespace

bool add_discovered_entry(Module& module, uint32_t addr, bool thumb) {
    // An address that already starts a function, or that no function contains, is rejected.
    if (module.functions.empty() || module.function_at(addr)) return false;
    const Function* host = host_of(module, addr);
    if (!host) return false;
    auto pos = std::upper_bound(module.functions.begin(), module.functions.end(), addr,
                                [](uint32_t a, const Function& f) { return a < f.addr; });
    module.functions.insert(pos, entry_at(addr, thumb, *host));
    return true;
}

std::vector<uint32_t> add_discovered_entries(Module& module,
                                             const std::vector<std::pair<uint32_t, bool>>& candidates) {
    // Hosts are never entries, so the additions cannot change each other's host; only a
    // repeated address must see the earlier addition. One merge replaces many inserts.
    std::vector<uint32_t> added;
    if (module.functions.empty()) return added;
    // The map drops repeated candidates and keeps the new entries sorted by address, whatever
    // order the candidates come in.
    std::map<uint32_t, Function> fresh;
    for (const auto& [addr, thumb] : candidates) {
        // added lists the accepted addresses in the order the candidates first named them.
        if (module.function_at(addr) || fresh.count(addr)) continue;
        const Function* host = host_of(module, addr);
        if (!host) continue;
        fresh.emplace(addr, entry_at(addr, thumb, *host));
        added.push_back(addr);
    }
    if (fresh.empty()) return added;
    std::vector<Function> merged;
    merged.reserve(module.functions.size() + fresh.size());
    auto next = fresh.begin();
    for (Function& f : module.functions) {
        // This is a two-way merge of sorted sequences. A fresh address never equals an existing
        // one, so the address order stays strict.
        for (; next != fresh.end() && next->first < f.addr; ++next) merged.push_back(std::move(next->second));
        merged.push_back(std::move(f));
    }
    for (; next != fresh.end(); ++next) merged.push_back(std::move(next->second));
    // The moved-from originals are dropped here. Pointers into the old vector, such as hosts, are
    // no longer valid after this.
    module.functions = std::move(merged);
    return added;
}

}  // namespace recomp
