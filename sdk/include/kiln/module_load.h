#pragma once
// Putting the recompiled program's code modules into guest memory.
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace kiln {

// Copies a module's image to addr and makes its translated functions callable. False, with a
// message, when the translation has no module of that name or was made from an image of
// another address or size: running it over different bytes would run the wrong code.
bool module_load(const char* name, uint32_t addr, const void* data, size_t size, std::string& error);

// Whether the translation holds a module of that name.
bool module_known(const char* name);

}  // namespace kiln
