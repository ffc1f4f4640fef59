// The profile file: profile.qm in the setup folder holds remembered answers (such as the stored
// equations of "//fit_fcn" and "//xform_fcn") and start-up words as keyword lines. Start-up reads
// it as a command file; a stored or deleted answer adds or removes one line, through a backup
// copy beside it (profile.bak) and a temporary file renamed over it.
#pragma once
#include <cstdio>
#include <string>

constexpr int PROFILE_ADD = 0, PROFILE_DELETE = 2;

// Mode 0 adds the entry at the end of its keyword's group (or of the file); mode 2 deletes every
// entry of the keyword whose first value equals the given one (none without a first value).
// The second value may be null. False, with the profile unchanged, when it could not be rewritten.
bool profile_update_entry(const char* keyword, const char* first, const char* second, int mode);
// Writes one entry: "//" and the keyword padded to 11, a blank, each value and two blanks; a
// value is quoted unless it begins with "+" and holds no blank.
void profile_write_entry(FILE* file, const char* keyword, const char* first, const char* second, int with_line_end);
// Copies a file; true when every block was written whole.
bool profile_copy_file(const char* source, const char* destination);
// The backup beside a profile: the name's extension (its last dot) replaced by "bak".
std::string profile_backup_path(const std::string& profile);
