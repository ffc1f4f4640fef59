// File-name entry: the file-name prompt, the checks of a typed name and its classification.
// Folders are tested with stat, never by changing to them; names are never created to test
// them (a new name is one whose folder exists and may be written).
#include "plot/data/file_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "plot/analysis/equation.h"
#include "plot/data/binary.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_messages.h"
#include "plot/platform/win_system.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"

namespace {

FileDialogState g_state;

constexpr const char* kOperators = "()+-/=*^ ";

bool has_any(const std::string& s, const char* set) { return s.find_first_of(set) != std::string::npos; }

bool is_folder(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An existing name that is not a folder and may be read (FIFOs and devices too: the reader
// refuses them with its message, at once).
bool is_readable_file(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

std::string folder_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file could be made here: its folder exists and may be written.
bool can_create(const std::string& path) {
    const std::string folder = folder_part(path);
    return is_folder(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// A name that is plainly a path: absolute, or relative to ".", "..", or in an existing folder.
bool looks_like_path(const std::string& name, const std::string& resolved) {
    if (name.rfind("/", 0) == 0 || name.rfind("./", 0) == 0 || name.rfind("../", 0) == 0) return true;
    return name.find('/') != std::string::npos && is_folder(folder_part(resolved));
}

// A file pattern such as "*.dat": no blank, few operator characters, a short name.
bool is_file_pattern(const std::string& n) {
    if (n.find('*') == std::string::npos || n.find(' ') != std::string::npos) return false;
    if (n.size() > 1 && n[1] == '=') return false;
    int ops = 0;
    for (char c : n) ops += std::strchr(kOperators, c) != nullptr && c != 0;
    if (ops >= 3) return false;
    const size_t dot = n.find('.');
    if (dot == std::string::npos) return n.size() < 9;
    return n.size() - dot - 1 <= 3 && n.size() < 13;
}

void note(const std::string& text, bool status) {
    g_state.last_message = text;
    trace_printf("%s\n", text.c_str());
    if (status) tb_status_draw(text.c_str(), 0, 0);
    else msg_box(text.c_str());
}

// The clipboard's text copied into qm.tmp; false when it holds no text.
bool clipboard_text_to_scratch() {
    if (app_scratch_path[QM_TMP].empty() || !IsClipboardFormatAvailable(CF_TEXT)) return false;
    if (!OpenClipboard(app_main_window)) return false;
    bool done = false;
    if (HGLOBAL h = GetClipboardData(CF_TEXT)) {
        if (const char* text = static_cast<const char*>(GlobalLock(h))) {
            if (FILE* f = sys_open_scratch(app_scratch_path[QM_TMP].c_str(), "wb")) {
                const size_t n = strnlen(text, GlobalSize(h));
                done = std::fwrite(text, 1, n, f) == n;
                done = std::fclose(f) == 0 && done;
            }
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return done;
}

}  // namespace

FileDialogState& fdlg_state = g_state;

std::string fdlg_resolve(const char* name) {
    if (!name || !name[0] || name[0] == '/') return name ? name : "";
    // Inside a file: relative to the folder of the file that holds the line; else (typed, or
    // words that no file holds) relative to the data folder.
    const char* file = rd_in_command_file() ? rd_current_file() : nullptr;
    std::string folder = app_data_folder;
    if (file && std::strchr(file, '/')) folder = folder_part(file) + "/";
    if (folder.empty() || folder == "./") return name;
    if (folder.back() != '/') folder += '/';
    return folder + name;
}

bool fdlg_folder_exists(const char* name) {
    std::string n = name ? name : "";
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.pop_back();
    n.erase(0, std::min(n.find_first_not_of(" \t"), n.size()));
    return is_folder(n);
}

bool fdlg_is_bracketed(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 2 && name[0] == '[' && name[n - 1] == ']';
}

void fdlg_unbracket(char* name) {
    if (std::strncmp(name, "cd ", 3) == 0) std::memmove(name, name + 3, std::strlen(name + 3) + 1);
    if (fdlg_is_bracketed(name)) {
        const size_t n = std::strlen(name);
        std::memmove(name, name + 1, n - 2);
        name[n - 2] = 0;
    }
}

std::string fdlg_shorten_path(const char* path, int width) {
    const std::string p = path ? path : "";
    if (width < 7 || int(p.size()) <= width) return p;
    const std::string head = p.substr(0, 3) + "...";
    const size_t room = size_t(width) - head.size();
    size_t from = p.size() - room;
    const size_t slash = p.find('/', from);
    if (slash != std::string::npos && slash < p.size() - 1) return head + p.substr(slash);
    // No separator in the tail that fits: the tail itself, cut and ended with "...".
    return head + p.substr(from, room > 3 ? room - 3 : 0) + "...";
}

char fdlg_ask_overwrite(const char* name, const char* extra) {
    struct stat st{};
    if (stat(name, &st) != 0) return 'y';
    char text[600];
    if (extra && extra[0]) std::snprintf(text, sizeof text, "Overwrite <%.260s>?\n%.300s", name, extra);
    else std::snprintf(text, sizeof text, "Overwrite <%.260s>?", name);
    char answer[4] = "";
    msg_yes_no_cancel(text, answer, MB_DEFBUTTON2);
    return answer[0] ? answer[0] : 'n';
}

int fdlg_classify_name(const char* name_in, std::string* resolved_out, int mode, HWND dialog) {
    std::string name = name_in ? name_in : "";
    std::string resolved;
    auto done = [&](int c) {
        if (resolved_out) *resolved_out = resolved.empty() ? name : resolved;
        return c;
    };
    if (name.empty()) return done(FDLG_EMPTY);
    if (mode == FDLG_OPEN_DATA && name.rfind("//", 0) == 0) return done(FDLG_KEYWORD);
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    resolved = fdlg_resolve(name.c_str());
    const bool wildcard = has_any(name, "?*");
    if (name.find('*') == std::string::npos && is_folder(resolved)) return done(FDLG_FOLDER);
    if (is_readable_file(resolved)) return done(FDLG_FILE);
    if (mode == FDLG_OPEN_DATA && eqn_check_syntax(name.c_str()) == 0) {
        resolved.clear();
        return done(FDLG_EQUATION);
    }
    const bool pathlike = has_any(name, ";?") || looks_like_path(name, resolved) || is_file_pattern(name);
    if (!pathlike) {
        if (!has_any(name, kOperators) || mode != FDLG_OPEN_DATA) return done(wildcard ? FDLG_INVALID : FDLG_NEW_FILE);
        const int error = eqn_check_syntax(name.c_str());
        if (error) eqn_show_error(error);
        resolved.clear();
        return done(FDLG_BAD_EQUATION);
    }
    // Paths and file patterns.
    if (dialog && is_folder(folder_part(resolved)) && wildcard) return done(FDLG_FOLDER);
    if (!dialog && wildcard) return done(FDLG_FOLDER);
    if (!wildcard && can_create(resolved)) return done(FDLG_NEW_FILE);
    return done(FDLG_INVALID);
}

int fdlg_check_typed_name(HWND dialog, char* name, int /*notification*/) {
    const bool clipboard = std::strcmp(name, "CLIPBOARD") == 0;
    const int mode = g_state.mode;
    const bool in_file = rd_in_command_file();
    // Trim and, for the one-letter commands and classification, compare lower-cased; the name
    // itself keeps its case (names are case-sensitive).
    std::string text = name;
    text.erase(0, std::min(text.find_first_not_of(" \t"), text.size()));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (mode == FDLG_OPEN_DATA && lower.size() == 1 && std::strchr("feb", lower[0])) {
        if (lower[0] == 'f') {
            dfmt_ask_format_options(dialog, nullptr);
            g_state.format_chosen = 1;
            name[0] = 0;
            g_state.name_class = FDLG_EMPTY;
            return 1;
        }
        if (lower[0] == 'b') {
            g_state.browse = !g_state.browse;
            return 0;
        }
        return 1;  // "e": the data table opens for entering data
    }
    if (clipboard && (mode == FDLG_OPEN_DATA || mode == FDLG_OPEN_EXISTING)) {
        if (clipboard_text_to_scratch()) {
            std::snprintf(name, size_t(FDLG_ANSWER_MAX) + 1, "%s", app_scratch_path[QM_TMP].c_str());
            g_state.name_class = FDLG_FILE;
            g_state.resolved = name;
            return 1;
        }
        name[0] = 0;
        note("No text in clipboard to plot.", false);
        return 0;
    }
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    fdlg_unbracket(buf.data());
    std::string resolved;
    const int cls = fdlg_classify_name(buf.data(), &resolved, mode, dialog);
    g_state.name_class = cls;
    g_state.resolved = resolved;
    char message[400];
    if (resolved.size() < 70) std::snprintf(message, sizeof message, "File  <%s>", resolved.c_str());
    else std::snprintf(message, sizeof message, "File ");
    int accept = 0;
    switch (cls) {
    case FDLG_EMPTY:
    case FDLG_EQUATION:
    case FDLG_KEYWORD:
        accept = 1;
        break;
    case FDLG_BAD_EQUATION:
        accept = in_file || (GetKeyState(VK_MENU) & 0x8000) != 0;
        break;
    case FDLG_FILE:
        if (mode != FDLG_SAVE || in_file || g_state.input_asking) {
            accept = 1;
        } else {
            char question[500];
            std::snprintf(question, sizeof question, "%s\nexists.  Overwrite?", message);
            char answer[4] = "";
            msg_yes_no_cancel(question, answer, MB_DEFBUTTON2);
            accept = answer[0] == 'y';
        }
        break;
    case FDLG_INVALID:
        note("Invalid path", false);
        break;
    case FDLG_FOLDER:
        if (in_file) {
            // In a command file a folder becomes the data folder; it is no file to read.
            app_data_folder = resolved.back() == '/' ? resolved : resolved + "/";
            note(resolved + " is a folder, not a file.", true);
        }
        break;
    case FDLG_NEW_FILE:
        if (mode == FDLG_OPEN_EXISTING) {
            g_state.last_message = std::string(message) + " does not exist.";
            msg_lines(2, message, "does not exist.");
        } else if (mode == FDLG_OPEN_DATA && !in_file) {
            char question[500];
            std::snprintf(question, sizeof question, "%s\ndoes not exist.  Create?", message);
            char answer[4] = "";
            msg_yes_no_cancel(question, answer, 0);
            if (answer[0] == 'y') app_command(117, 0);  // the data table creates the file
        } else if (mode == FDLG_OPEN_DATA) {
            // Inside a command file the missing file is accepted and reported.
            if (!g_state.format_chosen) note(std::string(message) + " does not exist.", true);
            accept = 1;
        } else {
            accept = 1;
            if (!can_create(resolved)) {
                g_state.last_message = "Could not open file";
                msg_lines(2, "Could not open file", resolved.c_str());
                accept = 0;
            }
        }
        break;
    default:
        break;
    }
    // The trimmed text (never longer than what was typed); the prompt hands out the resolved name.
    if (accept && cls != FDLG_EMPTY) std::memmove(name, text.c_str(), text.size() + 1);
    if (!accept && dialog)
        if (HWND edit = GetDlgItem(dialog, 1152)) SetFocus(edit);
    return accept;
}

int fdlg_ask_file_name_full(const char* prompt, char* name, int size, int /*spare*/, int mode) {
    g_state.mode = mode;
    g_state.format_chosen = 0;
    g_state.cancelled = 0;
    g_state.name_class = FDLG_EMPTY;
    g_state.resolved.clear();
    if (g_state.status_text == 782) tb_status_draw("(safeties preference)", 0, 0);
    g_state.status_text = 0;
    const bool in_file = rd_in_command_file();
    const int max = mode == FDLG_OPEN_DATA && rd_state.multiline_quotes ? FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA
                                                                        : FDLG_ANSWER_MAX;
    std::vector<char> answer(size_t(FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA) + 1, 0);
    std::snprintf(answer.data(), size_t(max) + 1, "%s", name ? name : "");
    const int value_code = mode == FDLG_SAVE ? ASK_VALUE_FILE_SAVE : ASK_VALUE_FILE;
    if (!ask_run(prompt, nullptr, answer.data(), max, nullptr, value_code, ASK_KIND_DIALOG)) {
        g_state.cancelled = 1;
        return 0;
    }
    const int cls = g_state.name_class;
    auto give_back = [&](const std::string& text) {
        if (name && size > 0) std::snprintf(name, size_t(size), "%s", text.c_str());
    };
    if (g_state.format_chosen && in_file) {
        give_back("");
        return 0;
    }
    if (mode == FDLG_SAVE) {
        std::string text = cls == FDLG_FILE || cls == FDLG_NEW_FILE ? g_state.resolved : std::string(answer.data());
        give_back(text);
        return 0;
    }
    if (mode == FDLG_OPEN_DATA && std::strcmp(answer.data(), "e") == 0) {
        app_command(117, 0);  // Enter Data
        return 0;
    }
    if (mode == FDLG_OPEN_DATA && cls == FDLG_FILE && g_state.browse && !in_file && !g_state.input_asking) {
        app_command(117, 0);  // browse: the file opens in the data table
        return 0;
    }
    if (!in_file && !answer[0]) return 0;
    give_back(cls == FDLG_FILE || cls == FDLG_NEW_FILE ? g_state.resolved : std::string(answer.data()));
    return cls;
}

int fdlg_ask_file_name(const char* prompt, char* name, int size, int mode) {
    return fdlg_ask_file_name_full(prompt, name, size, 0, mode);
}

void fdlg_reset() { g_state = FileDialogState{}; }
