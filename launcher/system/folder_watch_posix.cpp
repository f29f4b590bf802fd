// The folder watch on inotify: a non-blocking descriptor read out at each question. inotify
// watches the folder it found, not the name, so each question also compares what stands at
// the name now.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "folder_watch.h"
#include "kiln/files.h"

namespace launcher {
namespace {

bool identity(const std::string& folder, uint64_t& device, uint64_t& node) {
    struct stat st {};
    if (stat(kiln::fs_path(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    device = uint64_t(st.st_dev);
    node = uint64_t(st.st_ino);
    return true;
}

bool same_folder(const FolderWatch& watch, const std::string& folder) {
    uint64_t device = 0, node = 0;
    return identity(folder, device, node) && device == watch.device && node == watch.node;
}

void start(FolderWatch& watch, const std::string& folder) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    uint64_t device = 0, node = 0;
    // the same folder before and after: the watch is on the folder that stands at the name
    if (!identity(folder, device, node) || inotify_add_watch(fd, kiln::fs_path(folder).c_str(), kEvents) < 0) {
        close(fd);
        return;
    }
    watch.handle = fd;
    watch.device = device;
    watch.node = node;
    if (!same_folder(watch, folder)) folder_watch_close(watch);
}

}  // namespace

bool folder_changed(FolderWatch& watch, const std::string& folder) {
    if (watch.handle >= 0 && !same_folder(watch, folder)) folder_watch_close(watch);
    if (watch.handle < 0) {
        start(watch, folder);
        return true;  // what changed before the watch began is not known
    }
    const int fd = int(watch.handle);
    bool changed = false, lost = false;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = read(fd, events, sizeof events);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {  // the descriptor itself failed
            lost = true;
            break;
        }
        changed = true;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW | IN_UNMOUNT)) lost = true;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    if (lost) folder_watch_close(watch);
    return changed || lost;
}

void folder_watch_close(FolderWatch& watch) {
    if (watch.handle >= 0) close(int(watch.handle));
    watch.handle = -1;
}

}  // namespace launcher
