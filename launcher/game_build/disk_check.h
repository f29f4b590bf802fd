#pragma once
// A full disk is named as such: before the steps that need much room and after any step that
// failed, the job looks at the free space of the installation's volume.
#include <cstdint>
#include <string>

#include "job.h"

namespace launcher {

// Whether a tool's output or a message says that a write found the disk full.
bool says_disk_full(const std::string& text);

// The message for a full disk: the folder, the space free there (when known) and about what
// is needed, in the current language.
std::string disk_full_text(const std::string& folder, bool known, uint64_t free, uint64_t need);

// Notes what the coming step needs; when the installation's volume has less free space than
// that, job.error says so and the result is false.
bool room_for(Job& job, uint64_t need);

// After a failed step: when the disk is full (less free space than the step needed, or a write
// said so), job.error becomes the full-disk message, what the build left half-made is removed
// to give the space back, and the result is true.
bool explain_full_disk(Job& job);

// Removes the build's work folder and the link output, which a stopped or failed build leaves.
void remove_partial_build();

}  // namespace launcher
