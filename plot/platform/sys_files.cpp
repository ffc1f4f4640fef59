// Files and system calls of the platform layer: heap blocks behind the global/local handle
// calls, local time, the version answer, the program's own path, the private temp folder,
// the default setup folder and scratch files that are never opened through a link.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "plot/platform/win_system.h"

namespace {

// Live blocks by address, so a stray pointer is refused instead of freed.
struct Block {
    // The size as asked for, so a zero-byte block reports 0 although one byte stands behind it.
    size_t size;
    size_t locks;
};
// The map is made on first use and never destroyed, so a block freed by a static destructor at
// exit still finds it.
std::unordered_map<void*, Block>& blocks() {
    static auto* m = new std::unordered_map<void*, Block>();
    return *m;
}

Block* block_of(void* h) {
    auto it = blocks().find(h);
    return it == blocks().end() ? nullptr : &it->second;
}

// malloc may answer null for zero bytes, so at least one byte is requested and null is left to
// mean failure.
void* block_alloc(UINT flags, size_t bytes) {
    size_t n = bytes ? bytes : 1;
    void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, n) : std::malloc(n);
    if (p) blocks()[p] = Block{bytes, 0};
    return p;
}

// Null answers success and the handle itself answers refusal; a null handle is not in the map and
// comes back as null.
void* block_free(void* h) {
    if (!block_of(h)) return h;  // not ours: refused, as a failed free answers
    blocks().erase(h);
    std::free(h);
    return nullptr;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A folder made (when missing) with mode 0700 and checked to be ours, not a link, private.
bool private_dir(const std::string& path) {
    // A path that already exists passes here and is judged by the checks below; lstat looks at a
    // link itself, not at its target.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != geteuid()) return false;
    if (st.st_mode & 077) return chmod(path.c_str(), 0700) == 0;
    return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) { return block_alloc(flags, bytes); }
void* GlobalLock(HGLOBAL h) {
    Block* b = block_of(h);
    if (!b) return nullptr;
    ++b->locks;
    return h;
}
// Answers whether the block is still locked: after two locks the first unlock gives TRUE and the
// second FALSE.
BOOL GlobalUnlock(HGLOBAL h) {
    Block* b = block_of(h);
    if (!b || b->locks == 0) return FALSE;
    return --b->locks > 0;
}
size_t GlobalSize(HGLOBAL h) {
    Block* b = block_of(h);
    return b ? b->size : 0;
}
HGLOBAL GlobalFree(HGLOBAL h) { return block_free(h); }
HLOCAL LocalAlloc(UINT flags, size_t bytes) { return block_alloc(flags, bytes); }
HLOCAL LocalFree(HLOCAL h) { return block_free(h); }

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t t = tv.tv_sec;
    struct tm lt;
    localtime_r(&t, &lt);
    *out = SYSTEMTIME{WORD(lt.tm_year + 1900), WORD(lt.tm_mon + 1), WORD(lt.tm_wday), WORD(lt.tm_mday),
                      WORD(lt.tm_hour), WORD(lt.tm_min), WORD(lt.tm_sec), WORD(tv.tv_usec / 1000)};
}

DWORD GetVersion() { return 0x05650004; }  // 4.0, build 1381, NT (top bit clear)

// The product is formed in 64 bits, so it cannot overflow, and the division runs on magnitudes: 7
// * 1 / 2 becomes (7 + 1) / 2 = 4, and -7 gives -4. A zero divisor or a magnitude above 2147483647
// answers -1.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long p = (long long)a * b;
    unsigned long long ap = p < 0 ? 0ULL - (unsigned long long)p : (unsigned long long)p;
    unsigned long long ac = c < 0 ? 0ULL - (unsigned long long)(long long)c : (unsigned long long)c;
    unsigned long long q = (ap + ac / 2) / ac;  // halves round away from zero
    if (q > 0x7FFFFFFFULL) return -1;
    return ((p < 0) != (c < 0)) ? -int(q) : int(q);
}

DWORD GetModuleFileName(HINSTANCE, char* out, DWORD size) {
    if (!out || size == 0) return 0;
    // readlink writes no terminator, hence the byte held back; a longer path is cut to size - 1
    // characters.
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0) {
        out[0] = '\0';
        return 0;
    }
    out[n] = '\0';
    return DWORD(n);
}

// "/tmp/" loses its slash and, when others can write to it, becomes "/tmp/qmw32-1000/" for user
// 1000. An empty result means the folder cannot be used; any other result ends in a slash.
std::string sys_private_temp_dir(const std::string& folder) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty()) return "";
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {  // shared: use our own private subfolder
        dir += "/qmw32-" + std::to_string(geteuid());
        if (!private_dir(dir)) return "";
    }
    if (dir != "/") dir += '/';
    return dir;
}

DWORD GetTempPath(DWORD size, char* out) {
    std::string dir;
    for (const char* v : {"QUILMERA_TEMP", "TEMP", "TMP", "TMPDIR"})
        if (!env(v).empty()) {
            dir = env(v);
            break;
        }
    if (dir.empty()) dir = "/tmp";
    dir = sys_private_temp_dir(dir);
    if (dir.empty()) return 0;
    // Too small a buffer answers the size needed with the terminator, success the length without
    // it: a 7-character folder gives 8 for size 7, and 7 for size 8.
    if (!out || size <= dir.size()) return DWORD(dir.size() + 1);
    std::memcpy(out, dir.c_str(), dir.size() + 1);
    return DWORD(dir.size());
}

std::string sys_default_setup_dir() {
    std::string base = env("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = env("HOME");
        if (home.empty())
            if (struct passwd* pw = getpwuid(geteuid())) home = pw->pw_dir ? pw->pw_dir : "";
        if (home.empty()) return "";
        base = home + "/.config";
        // The result is not checked, because the mkdir below fails anyway when this folder is
        // missing.
        mkdir(base.c_str(), 0700);
    }
    std::string dir = base + "/qmw32";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return dir;
}

FILE* sys_open_scratch(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    // O_NOFOLLOW refuses a link in the last part of the path only; links among the folders before
    // it are followed.
    int flags = O_NOFOLLOW | O_CLOEXEC;
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    int fd = open(path, flags, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

FILE* sys_open_own_file(const char* path) {
    if (!path) return nullptr;
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    // The file is emptied only after it proved to be a regular file of this user; O_TRUNC at open
    // would have cleared it before the checks.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "w");
    if (!f) close(fd);
    return f;
}
