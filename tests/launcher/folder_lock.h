#pragma once
// ctest runs the tests of one program side by side, and they share the program's folder as
// their installation: each test holds this lock while it uses the folder.
#include <string>

#include "paths.h"
#include "test_support.h"

struct FolderLock {
    test_support::FileLock lock{test_support::path_from_utf8(launcher::paths().base + ".test-lock")};
};
