// Read-only file views that survive the file going away under them. A page the system can no
// longer read raises an in-page error; the handler puts zeroed memory where the view was and
// marks it, and the caller that asks mapping_intact learns that the file changed.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform.h"

namespace kiln::platform {
namespace {

struct View {
    std::atomic<uintptr_t> begin{0};  // 0: a free slot
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> changed{false};
};

constexpr size_t kViews = 4096;
View g_views[kViews];
std::mutex g_claim;

LONG CALLBACK on_fault(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const uintptr_t at = uintptr_t(record->ExceptionInformation[1]);
    for (View& view : g_views) {
        const uintptr_t begin = view.begin.load(std::memory_order_acquire);
        const uintptr_t end = view.end.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end) continue;
        // A view is given back whole; zeroed memory takes its place at the same address.
        if (view.changed.load(std::memory_order_acquire)) return EXCEPTION_CONTINUE_EXECUTION;
        if (!UnmapViewOfFile(reinterpret_cast<void*>(begin))) return EXCEPTION_CONTINUE_SEARCH;
        if (!VirtualAlloc(reinterpret_cast<void*>(begin), end - begin, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY))
            return EXCEPTION_CONTINUE_SEARCH;
        view.changed.store(true, std::memory_order_release);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

View* find(const uint8_t* data) {
    for (View& view : g_views)
        if (view.begin.load(std::memory_order_acquire) == uintptr_t(data)) return &view;
    return nullptr;
}

}  // namespace

const uint8_t* map_readonly(const std::filesystem::path& path, uint64_t& size) {
    // A static's own guard, not std::call_once: the game's compiler (clang on mingw's libstdc++)
    // cannot link call_once's thread-local state.
    static const bool installed = AddVectoredExceptionHandler(1, on_fault) != nullptr;
    (void)installed;
    // Others may read but not write: a file still being written fails to map.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length) || length.QuadPart <= 0) {
        CloseHandle(file);
        return nullptr;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (!mapping) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);  // the view keeps the file mapped
    if (!view) return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_claim);
        View* slot = find(nullptr);
        if (!slot) {  // no guard left: better unreadable than a crash
            UnmapViewOfFile(view);
            return nullptr;
        }
        slot->changed.store(false, std::memory_order_relaxed);
        slot->end.store(uintptr_t(view) + uintptr_t(length.QuadPart), std::memory_order_release);
        slot->begin.store(uintptr_t(view), std::memory_order_release);
    }
    size = uint64_t(length.QuadPart);
    return static_cast<const uint8_t*>(view);
}

bool mapping_intact(const uint8_t* data) {
    const View* view = find(data);
    return !view || !view->changed.load(std::memory_order_acquire);
}

void unmap(const uint8_t* data, uint64_t) {
    bool replaced = false;
    {
        std::lock_guard<std::mutex> lock(g_claim);
        if (View* view = find(data)) {
            replaced = view->changed.load(std::memory_order_acquire);
            view->begin.store(0, std::memory_order_release);
            view->end.store(0, std::memory_order_release);
        }
    }
    if (replaced)
        VirtualFree(const_cast<uint8_t*>(data), 0, MEM_RELEASE);
    else
        UnmapViewOfFile(data);
}

}  // namespace kiln::platform
