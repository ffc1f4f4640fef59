// File-name entry and the Open and Save boxes (only what other components call so far).
#pragma once

// The file-name pattern the file box currently shows (such as "*.dat").
const char* fdlg_file_pattern();
