// Loading code modules: the image goes into guest memory, the module's translation becomes
// active for call_indirect.
#include "kiln/module_load.h"

#include <stdio.h>
#include <string.h>

#include "kiln/registry.h"
#include "kiln/runtime.h"

namespace kiln {

namespace {

// Linear search by exact name; the first match wins.
const ModuleEntry* find_module(const char* name) {
    for (uint32_t i = 0; i < kRecompModuleCount; ++i)
        if (strcmp(kRecompModules[i].name, name) == 0) return &kRecompModules[i];
    return nullptr;
}

// "0x" and eight digits plus the terminator take 11 bytes, within the 16.
std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

bool module_known(const char* name) { return find_module(name) != nullptr; }

bool module_load(const char* name, uint32_t addr, const void* data, size_t size, std::string& error) {
    const ModuleEntry* m = find_module(name);
    if (!m) {
        error = std::string("no recompiled module ") + name;
        return false;
    }
    // The image must have exactly the base and size the registry entry records, so a module
    // recompiled from 0x1000 bytes at 0x02100000 is refused at any other address or length.
    if (m->base != addr || m->size != size) {
        error = std::string("module ") + name + " was recompiled from " + std::to_string(m->size) + " bytes at " +
                hex(m->base) + ", not " + std::to_string(size) + " bytes at " + hex(addr);
        return false;
    }
    // guest_load stops at the first page that is unmapped or breaks the host run (a mirror or a
    // TCM), leaving chunks already copied in place and the module inactive.
    if (!guest_load(addr, data, size)) {
        error = std::string("module ") + name + " does not fit guest memory at " + hex(addr);
        return false;
    }
    // Only after the copy succeeds does the module become active, and set_module_active also
    // empties the dispatch cache.
    set_module_active(name, true);
    return true;
}

}  // namespace kiln
