/* The stand-in SDL library's base path: the folder of /proc/self/exe. */
#include <limits.h>
#include <string.h>
#include <unistd.h>

const char* SDL_GetBasePath(void) {
    static char path[PATH_MAX + 1];
    if (path[0]) return path;
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) return NULL;
    path[n] = '\0';
    char* slash = strrchr(path, '/');
    if (!slash) {
        path[0] = '\0';
        return NULL;
    }
    slash[1] = '\0';
    return path;
}
