// The folder watch on inotify: a non-blocking descriptor read out at each question.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "folder_watch.h"
#include "kiln/files.h"

namespace launcher {

bool folder_changed(FolderWatch& watch, const std::string& folder) {
    if (watch.handle < 0) {
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return true;
        constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (inotify_add_watch(fd, kiln::fs_path(folder).c_str(), kEvents) < 0) {
            close(fd);
            return true;
        }
        watch.handle = fd;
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
