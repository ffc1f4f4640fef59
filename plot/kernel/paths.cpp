// File-path helpers: separators, folder and name parts, wildcards and resolving a typed name
// against a folder. POSIX paths: '/' separates, nothing is lower-cased or cut.
#include "plot/kernel/paths.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "plot/data/file_dialog.h"

namespace {
size_t last_sep(const char* path) {  // index of the last '/' plus one, 0 when there is none
    const char* p = strrchr(path, PATH_SEP);
    return p ? size_t(p - path) + 1 : 0;
}

// Copies s into dst when it fits; a path that does not fit is never cut.
bool store(const std::string& s, char* dst, size_t size) {
    if (s.size() + 1 > size) return false;
    memcpy(dst, s.c_str(), s.size() + 1);
    return true;
}
}  // namespace

int path_has_wildcard(const char* text) {
    return text && (strchr(text, '?') || strchr(text, '*')) ? 1 : 0;
}

void path_add_backslash(char* dir, int /*flag*/) {
    size_t n = strlen(dir);
    if (n == 0 || path_has_wildcard(dir) || dir[n - 1] == PATH_SEP) return;
    dir[n] = PATH_SEP;
    dir[n + 1] = 0;
}

void path_strip_backslash(char* text) {
    size_t n = strlen(text);
    if (n && text[n - 1] == PATH_SEP) text[n - 1] = 0;
}

char* path_strip_dir(char* path) {
    size_t start = last_sep(path);
    if (start > 1) memmove(path, path + start, strlen(path + start) + 1);
    return path;
}

void path_absolute_dir(char* dir, size_t size) {
    std::string s = dir;
    if (s.empty() || s[0] != PATH_SEP) {
        char cwd[PATH_BUF_SIZE];
        if (!getcwd(cwd, sizeof cwd)) return;
        std::string base = cwd;
        if (!s.empty() && base.back() != PATH_SEP) base += PATH_SEP;
        s = base + s;
    }
    if (!path_has_wildcard(s.c_str()) && s.back() != PATH_SEP) s += PATH_SEP;
    store(s, dir, size);
}

int path_split_name(char* path, char* name_out) {
    size_t start = last_sep(path);
    if (name_out) strcpy(name_out, path + start);
    if (start > 1) path[start] = 0;
    return int(start);
}

void path_resolve(const char* dir, char* name, char* result, size_t size) {
    if (name[0] == '.' && name[1] == '.') {
        std::string up = dir;
        if (!up.empty()) up.pop_back();
        std::string buf = up;
        buf.resize(up.size() + PATH_BUF_SIZE);  // room for the split's name copy
        std::string comp(buf.size(), '\0');
        path_split_name(buf.data(), comp.data());
        if (path_has_wildcard(comp.c_str())) {
            path_strip_backslash(buf.data());
            path_split_name(buf.data(), comp.data());
        }
        std::string rest = buf.c_str();
        if (!rest.empty() && !path_has_wildcard(rest.c_str()) && rest.back() != PATH_SEP)
            rest += PATH_SEP;
        const char* after = name + 2;
        if (*after == PATH_SEP) ++after;
        if (*after) {
            rest += after;
        } else {
            const char* pattern = fdlg_file_pattern();
            rest += path_has_wildcard(pattern) ? pattern : "*.*";
        }
        store(rest, name, size);
    }
    if (!store(name, result, size)) {
        result[0] = 0;
        return;
    }
    if (strchr(name, ' ') || name[0] == PATH_SEP || strcmp(name, "..") == 0) return;
    std::string folder = dir;
    folder.resize(folder.size() + 1);
    path_split_name(folder.data(), nullptr);
    std::string joined = folder.c_str();
    if (joined.empty()) return;  // no folder to put in front: the name stays as typed
    if (joined.back() != PATH_SEP) joined += PATH_SEP;
    joined += name;
    if (!store(joined, result, size)) result[0] = 0;
}

int path_chdir(const char* dir) { return chdir(dir) == 0 ? 0 : -1; }

char* path_getcwd(char* buffer, int size) {
    if (size <= 0) return nullptr;
    if (getcwd(buffer, size_t(size))) return buffer;
    buffer[0] = 0;
    return nullptr;
}
