#pragma once

namespace launcher {

// Three dotted numbers (version.cpp); a program may link its own definition instead.
extern const char* const kVersion;

}  // namespace launcher
