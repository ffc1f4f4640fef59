// File-path helpers: separators, folder and name parts, wildcards and resolving a typed name
// against a folder. Paths are POSIX: '/' separates components, case is kept and no name is
// ever cut or lower-cased. Buffers that receive paths hold PATH_BUF_SIZE bytes.
#pragma once
#include <cstddef>

constexpr int PATH_BUF_SIZE = 4096;
constexpr char PATH_SEP = '/';

void path_add_backslash(char* dir, int flag = 0);  // append '/' unless empty, wild or ending in '/'
void path_strip_backslash(char* text);              // remove one trailing '/'
char* path_strip_dir(char* path);                   // keep the part after the last '/'
int path_has_wildcard(const char* text);

// Make a folder absolute (relative to the current directory) ending in '/'.
void path_absolute_dir(char* dir, size_t size = PATH_BUF_SIZE);

// Turn a typed name into a path against a folder; "..", ending in '/', goes one folder up.
void path_resolve(const char* dir, char* name, char* result, size_t size = PATH_BUF_SIZE);

// Split a path at its last '/': the name goes to name_out (when given, PATH_BUF_SIZE bytes),
// the path keeps its folder with the trailing '/'. Returns the offset of the name.
int path_split_name(char* path, char* name_out);

int path_chdir(const char* dir);                // 0 on success, -1 on failure
char* path_getcwd(char* buffer, int size);      // null on failure (buffer then empty)
