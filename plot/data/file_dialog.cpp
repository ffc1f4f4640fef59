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
#include "plot/data/clipboard.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_messages.h"
#include "plot/platform/win_system.h"
#include "plot/resources/file_dialogs.h"
#include "plot/shell/settings.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"

namespace {

// State shared by the prompt, the name checks and the box hooks. fdlg_ask_file_name_full sets the
// mode and clears the last result, fdlg_check_typed_name leaves name_class and resolved here, and
// the prompt reads them once the box has closed. A second prompt started while one is open would
// overwrite the first one's result.
FileDialogState g_state;

// The blank counts as an operator, so a name with a blank in it can be taken for equation text as
// well.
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

// Gives the folder without a closing slash, except for the root: "a/b.dat" gives "a", "b.dat"
// gives "." and "/b.dat" gives "/". Callers that join a name to it add the slash themselves.
std::string folder_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file could be made here: its folder exists and may be written.
bool can_create(const std::string& path) {
    const std::string folder = folder_part(path);
    // Making an entry in a folder needs both write and search permission on that folder.
    return is_folder(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// A name that is plainly a path: absolute, or relative to ".", "..", or in an existing folder.
bool looks_like_path(const std::string& name, const std::string& resolved) {
    // rfind with position 0 can match at the start alone, so these are prefix tests.
    if (name.rfind("/", 0) == 0 || name.rfind("./", 0) == 0 || name.rfind("../", 0) == 0) return true;
    // A slash may also be a division. "x/2" counts as a path only if a folder named "x" exists
    // where the name resolves to; otherwise it is left for the equation test.
    return name.find('/') != std::string::npos && is_folder(folder_part(resolved));
}

// A file pattern such as "*.dat": no blank, few operator characters, a short name.
bool is_file_pattern(const std::string& n) {
    // Tells "*.dat" from a product such as "2*x+3*y". The first has one operator character, a
    // three-letter ending and 5 characters in total, so it passes; the second has three operators
    // and fails. A second character of "=", as in "y=2*x", marks a formula at once.
    if (n.find('*') == std::string::npos || n.find(' ') != std::string::npos) return false;
    if (n.size() > 1 && n[1] == '=') return false;
    int ops = 0;
    // strchr also finds the terminating zero of the set, so a zero character has to be excluded
    // separately.
    for (char c : n) ops += std::strchr(kOperators, c) != nullptr && c != 0;
    if (ops >= 3) return false;
    const size_t dot = n.find('.');
    // A short product such as "2*x" passes here too. In open-data mode that does no harm, because
    // fdlg_classify_name tries the equation syntax before it asks for a pattern.
    if (dot == std::string::npos) return n.size() < 9;
    return n.size() - dot - 1 <= 3 && n.size() < 13;
}

void note(const std::string& text, bool status) {
    // Kept so that code which reads the state can learn the reason after the message has gone from
    // the screen.
    g_state.last_message = text;
    trace_printf("%s\n", text.c_str());
    if (status) tb_status_draw(text.c_str(), 0, 0);
    else msg_box(text.c_str());
}

// The clipboard's text as the scratch file qm.tmp; false when there is none to plot.
// (The clipboard component says why when it is not.)
bool clipboard_text_to_scratch() { return clip_text_to_temp_file(CF_TEXT) > 0; }

}  // namespace

// The name other components use for the state. It is a reference to the one object, and fdlg_reset
// assigns over that object, so the reference stays valid after a reset.
FileDialogState& fdlg_state = g_state;

// Joins a relative name to a folder, where the folder of the command file comes before the folder
// shown in the box, and that before the data folder. With "/data" as the folder, "a.dat" gives
// "/data/a.dat" and "../a.dat" gives "/data/../a.dat": dots are not folded. Null gives an empty
// string and an absolute name comes back unchanged.
std::string fdlg_resolve(const char* name) {
    if (!name || !name[0] || name[0] == '/') return name ? name : "";
    // Inside a file: relative to the folder of the file that holds the line; else (typed, or
    // words that no file holds) relative to the data folder.
    const char* file = rd_in_command_file() ? rd_current_file() : nullptr;
    // A name typed into the box is in the folder the box shows.
    std::string folder = g_state.dialog && !g_state.box_folder.empty() ? g_state.box_folder : app_data_folder;
    // A command file known by a bare name, without a slash, tells nothing about its folder, so the
    // folder chosen above stays.
    if (file && std::strchr(file, '/')) folder = folder_part(file) + "/";
    // With no folder to add, the name stays relative to the working folder of the process.
    if (folder.empty() || folder == "./") return name;
    if (folder.back() != '/') folder += '/';
    return folder + name;
}

// Ignores blanks around the name, and null or all blanks give false. The name does not pass
// through fdlg_resolve, so a relative one is tested against the working folder of the process, not
// the data folder.
bool fdlg_folder_exists(const char* name) {
    std::string n = name ? name : "";
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.pop_back();
    n.erase(0, std::min(n.find_first_not_of(" \t"), n.size()));
    return is_folder(n);
}

// The name must not be null. "[]" counts as bracketed, and fdlg_unbracket turns it into an empty
// name.
bool fdlg_is_bracketed(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 2 && name[0] == '[' && name[n - 1] == ']';
}

// Edits in place and can only shorten the text. The "cd " goes first, so that "cd [sub]" becomes
// "[sub]" and then "sub". The source and target overlap, hence memmove.
void fdlg_unbracket(char* name) {
    if (std::strncmp(name, "cd ", 3) == 0) std::memmove(name, name + 3, std::strlen(name + 3) + 1);
    if (fdlg_is_bracketed(name)) {
        const size_t n = std::strlen(name);
        std::memmove(name, name + 1, n - 2);
        name[n - 2] = 0;
    }
}

// Keeps the first three characters and as many whole last parts as fit. For
// "/home/user/project/run.dat" (26 characters) and width 20, the head "/ho..." leaves room for 14,
// the search for a slash starts at index 12 and finds the one at 18, and the result is
// "/ho.../run.dat". Widths below 7 cannot hold the head and one more character, so the path is
// returned whole.
std::string fdlg_shorten_path(const char* path, int width) {
    const std::string p = path ? path : "";
    if (width < 7 || int(p.size()) <= width) return p;
    const std::string head = p.substr(0, 3) + "...";
    const size_t room = size_t(width) - head.size();
    size_t from = p.size() - room;
    const size_t slash = p.find('/', from);
    // A slash that is the last character is passed over, because it would leave nothing of the
    // name to show.
    if (slash != std::string::npos && slash < p.size() - 1) return head + p.substr(slash);
    // No separator in the tail that fits: the tail itself, cut and ended with "...".
    return head + p.substr(from, room > 3 ? room - 3 : 0) + "...";
}

// Returns the first letter of the answer. A name that stat cannot find gives 'y' without a
// question, and a question that ends with no answer counts as 'n'. The extra text, if given,
// becomes a second line.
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

// The order of the tests decides between readings of the same text: what exists on disk wins over
// an equation, and a valid equation wins over a path or pattern. So "x+1" is a file if one of that
// name exists, and a formula otherwise. It writes neither name_class nor the resolved name to the
// shared state, which lets the box classify text while it is being typed.
int fdlg_classify_name(const char* name_in, std::string* resolved_out, int mode, HWND dialog) {
    std::string name = name_in ? name_in : "";
    std::string resolved;
    // Hands out the resolved path, or the name itself where the path is empty. The equation
    // branches clear the path for this reason: a formula must not come back with a folder in front
    // of it.
    auto done = [&](int c) {
        if (resolved_out) *resolved_out = resolved.empty() ? name : resolved;
        return c;
    };
    if (name.empty()) return done(FDLG_EMPTY);
    // Has to come before the path tests, since a keyword line also starts with "/" and would pass
    // for an absolute path.
    if (mode == FDLG_OPEN_DATA && name.rfind("//", 0) == 0) return done(FDLG_KEYWORD);
    // "data/" is tested as "data", while the root "/" keeps its only character.
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    resolved = fdlg_resolve(name.c_str());
    const bool wildcard = has_any(name, "?*");
    if (name.find('*') == std::string::npos && is_folder(resolved)) return done(FDLG_FOLDER);
    if (is_readable_file(resolved)) return done(FDLG_FILE);
    // Zero from eqn_check_syntax means that the text is a valid equation. The other modes want a
    // file, so the test is left out for them.
    if (mode == FDLG_OPEN_DATA && eqn_check_syntax(name.c_str()) == 0) {
        resolved.clear();
        return done(FDLG_EQUATION);
    }
    const bool pathlike = has_any(name, ";?") || looks_like_path(name, resolved) || is_file_pattern(name);
    if (!pathlike) {
        // In open-data mode a plain name with no operator character is a new file, while a missing
        // "run-2" goes on to be reported as a bad equation; "./run-2" avoids that by being a path.
        // A wildcard can be true here in the other modes alone, because "?" already made the name
        // a path and "*" is itself an operator.
        if (!has_any(name, kOperators) || mode != FDLG_OPEN_DATA) return done(wildcard ? FDLG_INVALID : FDLG_NEW_FILE);
        const int error = eqn_check_syntax(name.c_str());
        // The quiet flag is set while the box classifies text on its own account, so a half-typed
        // formula does not raise a message.
        if (error && !g_state.quiet) eqn_show_error(error);
        resolved.clear();
        return done(FDLG_BAD_EQUATION);
    }
    // Paths and file patterns.
    if (dialog && is_folder(folder_part(resolved)) && wildcard) return done(FDLG_FOLDER);
    if (!dialog && wildcard) return done(FDLG_FOLDER);
    // A path is held to more than a plain name: its folder must exist and be writable, so
    // "/nowhere/a.dat" is invalid where "a.dat" would be a new file.
    if (!wildcard && can_create(resolved)) return done(FDLG_NEW_FILE);
    return done(FDLG_INVALID);
}

// Returns 1 to accept the answer and 0 to refuse it and leave the prompt open. It may rewrite the
// name, whose buffer must hold FDLG_ANSWER_MAX characters and the terminator. Three stages follow
// one another: one-letter commands, the word CLIPBOARD, then classification with a decision for
// each class and mode.
int fdlg_check_typed_name(HWND dialog, char* name, int /*notification*/) {
    const bool clipboard = std::strcmp(name, "CLIPBOARD") == 0;
    const int mode = g_state.mode;
    const bool in_file = rd_in_command_file();
    // Trim and, for the one-letter commands and classification, compare lower-cased; the name
    // itself keeps its case (names are case-sensitive).
    std::string text = name;
    // On text of blanks alone the search returns npos; the limit to the text's size turns that
    // into erasing the whole text.
    text.erase(0, std::min(text.find_first_not_of(" \t"), text.size()));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // These letters take precedence over files of the same name when data is opened; a file called
    // "b" can be given as "./b".
    if (mode == FDLG_OPEN_DATA && lower.size() == 1 && std::strchr("feb", lower[0])) {
        if (lower[0] == 'f') {
            dfmt_ask_format_options(dialog, nullptr);
            // The flag tells the prompt that the empty answer came from choosing a format, and it
            // also silences the report of a missing file in a command file.
            g_state.format_chosen = 1;
            name[0] = 0;
            g_state.name_class = FDLG_EMPTY;
            return 1;
        }
        if (lower[0] == 'b') {
            g_state.browse = !g_state.browse;
            // Browse is a switch rather than an answer, so the prompt stays open for a name.
            return 0;
        }
        return 1;  // "e": the data table opens for entering data
    }
    if (clipboard && (mode == FDLG_OPEN_DATA || mode == FDLG_OPEN_EXISTING)) {
        if (clipboard_text_to_scratch()) {
            // The scratch file stands in for the typed word. Its class and path are set directly,
            // since it needs no classification.
            std::snprintf(name, size_t(FDLG_ANSWER_MAX) + 1, "%s", app_scratch_path[QM_TMP].c_str());
            g_state.name_class = FDLG_FILE;
            g_state.resolved = name;
            return 1;
        }
        name[0] = 0;
        return 0;
    }
    // The brackets are taken off a copy, so that the typed text keeps them for the accepted answer
    // while the class and the resolved path come from the bare name.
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
        // In a command file the bad equation is passed on to the caller rather than holding up the
        // read. A user at the prompt can force it through by holding Alt, which the high bit of
        // GetKeyState reports.
        accept = in_file || (GetKeyState(VK_MENU) & 0x8000) != 0;
        break;
    case FDLG_FILE:
        // Reading an existing file needs no question. Saving over one does, unless the answer
        // comes from a command file or input_asking is set; in those cases it is accepted as it
        // stands.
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
    // A folder is refused as an answer, with or without a command file. With one, it still has the
    // lasting effect of moving the data folder.
    case FDLG_FOLDER:
        if (in_file) {
            // In a command file a folder becomes the data folder; it is no file to read.
            app_data_folder = resolved.back() == '/' ? resolved : resolved + "/";
            note(resolved + " is a folder, not a file.", true);
        }
        break;
    case FDLG_NEW_FILE:
        // A missing file means something different in each mode: an error when an existing file is
        // wanted, an offer to create it when data is opened by hand, a status note in a command
        // file, and the normal case when saving.
        if (mode == FDLG_OPEN_EXISTING) {
            g_state.last_message = std::string(message) + " does not exist.";
            msg_lines(2, message, "does not exist.");
        } else if (mode == FDLG_OPEN_DATA && !in_file) {
            char question[500];
            std::snprintf(question, sizeof question, "%s\ndoes not exist.  Create?", message);
            char answer[4] = "";
            msg_yes_no_cancel(question, answer, 0);
            accept = answer[0] == 'y';  // the data table then opens to create it
        } else if (mode == FDLG_OPEN_DATA) {
            // Inside a command file the missing file is accepted and reported.
            if (!g_state.format_chosen) note(std::string(message) + " does not exist.", true);
            accept = 1;
        } else {
            accept = 1;
            // Classification accepts a plain new name without looking at its folder, so the
            // folder's permissions are tested here, before the caller tries to write.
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
    // After a refusal the cursor goes back to the edit, so that the text can be corrected.
    if (!accept && dialog)
        if (HWND edit = GetDlgItem(dialog, 1152)) SetFocus(edit);
    return accept;
}

// Runs the whole prompt and returns the class of a name the caller should read, or 0 when there is
// nothing to read. Save mode returns 0 on success as well, so its callers have to look at the
// name, or at the cancelled flag in the state. On cancel the caller's name is left as it was.
int fdlg_ask_file_name_full(const char* prompt, char* name, int size, int /*spare*/, int mode) {
    g_state.mode = mode;
    g_state.format_chosen = 0;
    g_state.cancelled = 0;
    g_state.name_class = FDLG_EMPTY;
    g_state.resolved.clear();
    if (g_state.status_text == 782) tb_status_draw("(safeties preference)", 0, 0);
    g_state.status_text = 0;
    const bool in_file = rd_in_command_file();
    // Equations may run over the usual answer length, but the extra room is granted only for
    // opening data with multi-line quotes on.
    const int max = mode == FDLG_OPEN_DATA && rd_state.multiline_quotes ? FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA
                                                                        : FDLG_ANSWER_MAX;
    std::vector<char> answer(size_t(FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA) + 1, 0);
    std::snprintf(answer.data(), size_t(max) + 1, "%s", name ? name : "");
    const int value_code = mode == FDLG_SAVE ? ASK_VALUE_FILE_SAVE : ASK_VALUE_FILE;
    // In a command file (or with words queued) the prompt engine reads the answer; a run with
    // nobody to ask keeps the default. Otherwise the Open or Save box runs.
    const bool box = !in_file && !sz_word_list[0] && msg_user_present();
    if (box) {
        tb_status_draw(prompt, 0, 0);
        g_state.box_title = prompt ? prompt : "";
        fdlg_run_dialog(answer.data(), max + 1, app_data_folder.c_str());
        g_state.box_title.clear();
        // The box reports a cancel through the state, because its return value is a name class.
        if (g_state.cancelled) return 0;
    } else if (!ask_run(prompt, nullptr, answer.data(), max, nullptr, value_code, ASK_KIND_DIALOG)) {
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
        // A file is handed out by its full path, so that it no longer depends on the data folder,
        // which the box may have just changed.
        std::string text = cls == FDLG_FILE || cls == FDLG_NEW_FILE ? g_state.resolved : std::string(answer.data());
        give_back(text);
        return 0;
    }
    if (mode == FDLG_OPEN_DATA && std::strcmp(answer.data(), "e") == 0) {
        app_command(117, 0);  // Enter Data
        return 0;
    }
    // By now the user has agreed to create the file, so the data table takes over and the caller
    // gets nothing to read. Without the box, the new name falls through and is returned with its
    // class.
    if (box && mode == FDLG_OPEN_DATA && cls == FDLG_NEW_FILE) {
        app_command(117, 0);  // the data table creates the new file
        return 0;
    }
    if (mode == FDLG_OPEN_DATA && cls == FDLG_FILE && g_state.browse && !in_file && !g_state.input_asking) {
        app_command(117, 0);  // browse: the file opens in the data table
        return 0;
    }
    // At a prompt an empty answer leaves the caller's name alone; in a command file it goes on and
    // replaces the name with an empty one.
    if (!in_file && !answer[0]) return 0;
    give_back(cls == FDLG_FILE || cls == FDLG_NEW_FILE ? g_state.resolved : std::string(answer.data()));
    return cls;
}

int fdlg_ask_file_name(const char* prompt, char* name, int size, int mode) {
    return fdlg_ask_file_name_full(prompt, name, size, 0, mode);
}

// The pointer leads into the state and holds until the filter text next changes, for example when
// the box closes or the state is reset.
const char* fdlg_file_pattern() { return g_state.filter_text.c_str(); }

void fdlg_reset() { g_state = FileDialogState{}; }

// ---- the Open and Save boxes ----

namespace {

// The two lists are shown and hidden in turn by fdlg_switch_mode_controls. A control that belongs
// to one mode must be in its list, or it stays visible in both. The name label is in neither,
// because it stays and changes its wording.
constexpr int kFileControls[] = {FDLG_ID_NAME, FDLG_ID_FILES, FDLG_ID_FOLDERS, FDLG_ID_FOLDER, FDLG_ID_FOLDERS_LABEL,
                                 FDLG_ID_TYPE_LABEL, FDLG_ID_FILTERS};
constexpr int kEquationControls[] = {FDLG_ID_EQUATION, FDLG_ID_FUNCTIONS, FDLG_ID_RADIANS, FDLG_ID_DEGREES,
                                     FDLG_ID_POINTS};

std::string dialog_text(HWND dialog, int id) {
    std::vector<char> text(size_t(FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA) + 1, 0);
    GetDlgItemText(dialog, id, text.data(), int(text.size()));
    return text.data();
}

// The text of the edit that the current mode shows.
std::string typed_text(HWND dialog) {
    // A template without an equation edit falls back to the name edit, whatever mode is remembered
    // from an earlier box.
    return dialog_text(dialog, g_state.equation_mode && GetDlgItem(dialog, FDLG_ID_EQUATION) ? FDLG_ID_EQUATION
                                                                                             : FDLG_ID_NAME);
}

void set_typed_text(HWND dialog, const std::string& text) {
    SetDlgItemText(dialog, g_state.equation_mode ? FDLG_ID_EQUATION : FDLG_ID_NAME, text.c_str());
}

// The folder the box shows, so that typed names are taken in it.
void take_box_folder(HWND dialog) {
    char folder[APP_PATH_MAX] = "";
    SendMessage(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
    g_state.box_folder = folder;
    if (!g_state.box_folder.empty() && g_state.box_folder.back() != '/') g_state.box_folder += '/';
}

// Refreshes the box's folder first, since the user may have moved to another folder after the last
// call and relative names are resolved in it.
int classify_quietly(const std::string& text, HWND dialog) {
    take_box_folder(dialog);
    g_state.quiet = 1;
    const int cls = fdlg_classify_name(text.c_str(), nullptr, FDLG_OPEN_DATA, dialog);
    g_state.quiet = 0;
    return cls;
}

// The box ends with an accepted answer in the OPENFILENAME's buffer.
void end_with(HWND dialog, const std::string& text) {
    // The box's init handler stored this pointer in the dialog.
    auto* ofn = reinterpret_cast<OPENFILENAME*>(GetWindowLongPtr(dialog, DWLP_USER));
    if (ofn && ofn->lpstrFile && ofn->nMaxFile > 0) std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", text.c_str());
    EndDialog(dialog, IDOK);
}

// FILEOKSTRING: the typed text is checked as a file name; 0 lets the box end.
UINT_PTR check_on_ok(HWND dialog, OPENFILENAME* ofn) {
    take_box_folder(dialog);
    std::vector<char> name(size_t(FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA) + 1, 0);
    std::snprintf(name.data(), name.size(), "%s", typed_text(dialog).c_str());
    // A refused name returns non-zero, which keeps the box open.
    if (!fdlg_check_typed_name(dialog, name.data(), 0)) return 1;
    // Files leave the box under their resolved path; equations and keyword lines keep the text as
    // typed.
    const std::string& answer = g_state.name_class == FDLG_FILE || g_state.name_class == FDLG_NEW_FILE
                                    ? g_state.resolved : std::string(name.data());
    if (ofn && ofn->lpstrFile && ofn->nMaxFile > 0) std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", answer.c_str());
    return 0;
}

// The remembered position, or 250 and 150 pixels left and up of the main window's centre.
void place_box(HWND dialog) {
    // A reference to the saved setting, so a computed position is remembered too. Zero for both
    // coordinates stands for no position yet. A main window from 0,0 to 1000,800 has its centre at
    // 500,400, which puts the box at 250,250.
    POINT& at = app_settings.open_box_pos;
    if (at.x == 0 && at.y == 0 && app_main_window) {
        RECT r{};
        GetWindowRect(app_main_window, &r);
        at = POINT{(r.left + r.right) / 2 - 250, (r.top + r.bottom) / 2 - 150};
    }
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void remember_place(HWND dialog) {
    RECT r{};
    GetWindowRect(dialog, &r);
    app_settings.open_box_pos = POINT{r.left, r.top};
}

// The format selected in "Open &as:", as its two key characters.
std::string selected_format(HWND dialog) {
    // The result is negative when nothing is selected, and the format is then empty.
    const LRESULT sel = SendDlgItemMessage(dialog, FDLG_ID_FORMAT, CB_GETCURSEL, 0, 0);
    if (sel < 0) return "";
    const LRESULT data = SendDlgItemMessage(dialog, FDLG_ID_FORMAT, CB_GETITEMDATA, WPARAM(sel), 0);
    // The item data packs the two characters with the first in the low byte: 0x7874 gives 't'
    // (0x74) and then 'x' (0x78).
    char keys[3] = {char(data & 0xFF), char((data >> 8) & 0xFF), 0};
    return keys;
}

// "&Browse file" applies to text files only.
void enable_browse(HWND dialog) {
    const std::string f = selected_format(dialog);
    // With no format selected the file is treated as text, so browsing stays possible.
    EnableWindow(GetDlgItem(dialog, FDLG_ID_BROWSE), f.empty() || f[0] == 't');
    CheckDlgButton(dialog, FDLG_ID_BROWSE, g_state.browse ? BST_CHECKED : BST_UNCHECKED);
}

void open_box_init(HWND dialog, OPENFILENAME* ofn) {
    SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(ofn));
    // From here until the box closes, fdlg_resolve takes typed names in the folder the box shows.
    g_state.dialog = dialog;
    if (GetDlgItem(dialog, FDLG_ID_FORMAT)) {
        static char list[2048];
        dfmt_build_format_list(list, dialog, FDLG_ID_FORMAT);
        enable_browse(dialog);
    }
    if (GetDlgItem(dialog, FDLG_ID_FUNCTIONS)) {
        for (const char* f : eqn_function_names) {
            if (!f || !f[0]) continue;
            char item[40];
            // The blank between the brackets matters: when the item is picked, the text is cut
            // there, so "sin( )" inserts "sin(" with the cursor ready for the argument.
            std::snprintf(item, sizeof item, "%s( )", f);
            SendDlgItemMessage(dialog, FDLG_ID_FUNCTIONS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
        for (const char* c : eqn_constant_names)
            if (c && c[0]) SendDlgItemMessage(dialog, FDLG_ID_FUNCTIONS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
    }
    SendDlgItemMessage(dialog, FDLG_ID_NAME, EM_LIMITTEXT, FDLG_ANSWER_MAX, 0);
    SendDlgItemMessage(dialog, FDLG_ID_EQUATION, EM_LIMITTEXT, FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA, 0);
    CheckRadioButton(dialog, FDLG_ID_RADIANS, FDLG_ID_DEGREES, app_settings.angle_degrees ? FDLG_ID_DEGREES : FDLG_ID_RADIANS);
    // Both sets of controls exist; the mode shows one of them (the Function command opens
    // the box in equation mode).
    if (app_equation_open) g_state.equation_mode = 1;
    // The request holds for one box; left set, it would force later boxes into equation mode as
    // well.
    app_equation_open = 0;
    const uint8_t equation = g_state.equation_mode;
    // fdlg_switch_mode_controls toggles, so the mode is first set to the opposite of the one
    // wanted. For equation mode it is set to 0 here and the switch makes it 1.
    g_state.equation_mode = !equation;
    if (GetDlgItem(dialog, FDLG_ID_EQUATION)) {
        // The starting text is in the name edit. Switching to file mode copies the still empty
        // equation edit over it, so the text is saved first and put back afterwards.
        const std::string text = dialog_text(dialog, FDLG_ID_NAME);
        fdlg_switch_mode_controls(dialog);
        set_typed_text(dialog, text);
    } else {
        // There is nothing to switch without an equation edit, so the flip above is undone.
        g_state.equation_mode = equation;
    }
    place_box(dialog);
}

// OK while a name edit has the focus: "b" and "e"; in equation mode and for "//" lines the
// text is classified here, and only file names go on to the box's own handling.
bool open_box_ok(HWND dialog) {
    // Returns true when OK has been dealt with here, including when the text was refused and the
    // box stays open. False lets the box go on with its own handling.
    if (g_state.mode != FDLG_OPEN_DATA) return false;
    const std::string text = typed_text(dialog);
    const HWND focus = GetFocus();
    if (focus == GetDlgItem(dialog, FDLG_ID_NAME) && (text == "b" || text == "e")) {
        set_typed_text(dialog, "");
        if (text == "b") {
            g_state.browse = !g_state.browse;
            CheckDlgButton(dialog, FDLG_ID_BROWSE, g_state.browse ? BST_CHECKED : BST_UNCHECKED);
        } else {
            // Posted rather than called, so that the box is closed by a later message and not in
            // the middle of handling this one.
            PostMessage(dialog, WM_COMMAND, MAKEWPARAM(FDLG_ID_ENTER_DATA, BN_CLICKED), 0);
        }
        return true;
    }
    if (!g_state.equation_mode && text.rfind("//", 0) != 0) return false;
    const int cls = classify_quietly(text, dialog);
    if (g_state.equation_mode && (cls == FDLG_FILE || cls == FDLG_FOLDER || cls == FDLG_NEW_FILE)) {
        if (cls != FDLG_FILE) fdlg_switch_mode_controls(dialog);
        SetDlgItemText(dialog, FDLG_ID_NAME, text.c_str());
        return false;  // on as a file name
    }
    std::vector<char> name(size_t(FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA) + 1, 0);
    std::snprintf(name.data(), name.size(), "%s", text.c_str());
    // The equation or keyword line ends the box directly, without the file handling that would
    // look for it on disk.
    if (fdlg_check_typed_name(dialog, name.data(), 0)) end_with(dialog, name.data());
    return true;
}

// Typing classifies the text and switches between File and Equation as its class changes.
void open_box_typed(HWND dialog) {
    if (g_state.mode != FDLG_OPEN_DATA || !GetDlgItem(dialog, FDLG_ID_EQUATION)) return;
    const std::string text = typed_text(dialog);
    // Very short text says too little to switch on: it takes two characters in file mode and four
    // in equation mode. The higher limit keeps the equation controls in place while a formula is
    // deleted and retyped.
    if (text.size() <= (g_state.equation_mode ? 3u : 1u)) return;
    const int cls = classify_quietly(text, dialog);
    const bool equation = cls == FDLG_EQUATION || cls == FDLG_BAD_EQUATION;
    const bool file = cls == FDLG_FILE || cls == FDLG_FOLDER;
    // A new, invalid or empty name causes no switch, so the controls do not jump about while a
    // file name is still incomplete.
    if ((equation && !g_state.equation_mode) || (file && g_state.equation_mode)) fdlg_switch_mode_controls(dialog);
}

void open_box_command(HWND dialog, int id, int code) {
    switch (id) {
    case FDLG_ID_NAME:
    case FDLG_ID_EQUATION:
        if (code == EN_CHANGE) open_box_typed(dialog);
        break;
    case FDLG_ID_FILE_MODE:
    case FDLG_ID_EQUATION_MODE:
        // The switch is a toggle, so a click on the button of the current mode must not reach it.
        if ((id == FDLG_ID_EQUATION_MODE) != (g_state.equation_mode != 0)) fdlg_switch_mode_controls(dialog);
        break;
    case FDLG_ID_RADIANS:
    case FDLG_ID_DEGREES:
        app_settings.angle_degrees = id == FDLG_ID_DEGREES ? 1 : 0;
        // The equation code reads its own copy of the setting, and both have to change together.
        eqn_degrees = app_settings.angle_degrees;
        CheckRadioButton(dialog, FDLG_ID_RADIANS, FDLG_ID_DEGREES, id);
        break;
    case FDLG_ID_FORMAT:
        // Other notifications of the list, such as its opening, must not bring up the options.
        if (code != CBN_SELCHANGE) break;
        [[fallthrough]];
    case FDLG_ID_OPTIONS:
        dfmt_ask_format_options(dialog, selected_format(dialog).c_str());
        enable_browse(dialog);
        break;
    case FDLG_ID_BROWSE:
        g_state.browse = !g_state.browse;
        CheckDlgButton(dialog, FDLG_ID_BROWSE, g_state.browse ? BST_CHECKED : BST_UNCHECKED);
        break;
    case FDLG_ID_PREFS: app_command(112, 0); break;
    case FDLG_ID_ENTER_DATA:
        g_state.name_class = FDLG_EMPTY;
        // The prompt recognises the answer "e" once the box has closed, and opens the data table
        // then. The empty class keeps the data folder from being changed on the way.
        end_with(dialog, "e");
        break;
    case FDLG_ID_GRAPH_FUNCTION:
        // The command is only noted here. fdlg_run_dialog posts it to the main window after the
        // box has closed, and the cancelled flag makes the prompt return without a name.
        g_state.last_posted = 259;
        g_state.cancelled = 1;
        EndDialog(dialog, IDCANCEL);
        break;
    case FDLG_ID_POINTS: tb_status_draw("Points is not available yet.", 0, 0); break;
    case FDLG_ID_FUNCTIONS:
        if (code == LBN_SELCHANGE) {
            const LRESULT sel = SendDlgItemMessage(dialog, FDLG_ID_FUNCTIONS, LB_GETCURSEL, 0, 0);
            char item[64] = "";
            if (sel >= 0) SendDlgItemMessage(dialog, FDLG_ID_FUNCTIONS, LB_GETTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(item));
            // Cuts "name( )" to "name("; a constant has no blank and is inserted whole.
            if (char* blank = std::strchr(item, ' ')) *blank = 0;
            if (item[0]) SendDlgItemMessage(dialog, FDLG_ID_EQUATION, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(item));
        }
        break;
    default: break;
    }
}

UINT fileok_message() {
    // The number of a registered message is fixed at run time and does not change during the
    // session, so it is asked for once.
    static const UINT id = RegisterWindowMessage(FILEOKSTRING);
    return id;
}

}  // namespace

// Toggles between file and equation mode, carrying the text and the selection across, so that a
// switch in the middle of typing does not disturb the user. Callers that want a particular mode
// must compare it with the current one first.
void fdlg_switch_mode_controls(HWND dialog) {
    const bool to_equation = !g_state.equation_mode;
    const int from = to_equation ? FDLG_ID_NAME : FDLG_ID_EQUATION, to = to_equation ? FDLG_ID_EQUATION : FDLG_ID_NAME;
    DWORD start = 0, end = 0;
    SendDlgItemMessage(dialog, from, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::string text = dialog_text(dialog, from);
    // Set before the text is copied below, because setting an edit's text can raise EN_CHANGE. The
    // typing handler then sees the new mode and does not switch back.
    g_state.equation_mode = to_equation ? 1 : 0;
    for (int id : kFileControls) ShowWindow(GetDlgItem(dialog, id), to_equation ? SW_HIDE : SW_SHOW);
    for (int id : kEquationControls) ShowWindow(GetDlgItem(dialog, id), to_equation ? SW_SHOW : SW_HIDE);
    CheckRadioButton(dialog, FDLG_ID_FILE_MODE, FDLG_ID_EQUATION_MODE, to_equation ? FDLG_ID_EQUATION_MODE : FDLG_ID_FILE_MODE);
    SetDlgItemText(dialog, FDLG_ID_NAME_LABEL, to_equation ? "Equation:" : "File &name or equation:");
    SetDlgItemText(dialog, to, text.c_str());
    if (HWND edit = GetDlgItem(dialog, to)) {
        // The focus follows the text only when the old edit had it; after a click on a mode button
        // it is not pulled away.
        if (GetFocus() == GetDlgItem(dialog, from)) SetFocus(edit);
        SendMessage(edit, EM_SETSEL, start, end);
    }
}

UINT_PTR fdlg_open_hook(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        open_box_init(dialog, reinterpret_cast<OPENFILENAME*>(lp));
        return TRUE;
    }
    // Compared outside a switch because the registered number is no compile-time constant.
    if (message == fileok_message()) return check_on_ok(dialog, reinterpret_cast<OPENFILENAME*>(lp));
    if (message == WM_DESTROY) {
        remember_place(dialog);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    // TRUE stops the box from acting on OK itself; FALSE lets it carry on with the name as a file.
    if (LOWORD(wp) == IDOK) return open_box_ok(dialog) ? TRUE : FALSE;
    open_box_command(dialog, LOWORD(wp), HIWORD(wp));
    return FALSE;
}

UINT_PTR fdlg_save_hook(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dialog, DWLP_USER, lp);
        g_state.dialog = dialog;
        // The box stands for the value 2 and no other. Clicking it stores 2 or 0 at once, so the
        // choice remains even if the box is then cancelled.
        CheckDlgButton(dialog, FDLG_ID_PUT_DATA, app_settings.save_data_mode == 2 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, FDLG_ID_COMPRESS, app_settings.save_compressed ? BST_CHECKED : BST_UNCHECKED);
        place_box(dialog);
        return TRUE;
    case WM_DESTROY: remember_place(dialog); return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case FDLG_ID_PUT_DATA:
            app_settings.save_data_mode = IsDlgButtonChecked(dialog, FDLG_ID_PUT_DATA) ? 2 : 0;
            break;
        case FDLG_ID_COMPRESS: app_settings.save_compressed = IsDlgButtonChecked(dialog, FDLG_ID_COMPRESS) ? 1 : 0; break;
        case FDLG_ID_SAVE_OPTIONS:
            app_command(112, 0);  // the Saving preferences
            // The preferences can change both settings, so the check boxes are set again from
            // them.
            CheckDlgButton(dialog, FDLG_ID_PUT_DATA, app_settings.save_data_mode == 2 ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, FDLG_ID_COMPRESS, app_settings.save_compressed ? BST_CHECKED : BST_UNCHECKED);
            break;
        default: break;
        }
        return FALSE;
    default: break;
    }
    if (message == fileok_message()) return check_on_ok(dialog, reinterpret_cast<OPENFILENAME*>(lp));
    return FALSE;
}

// Builds the filter as pairs of label and pattern and returns the number of pairs, 1 or 2. The
// types "dat, .txt" give a second pair whose label and pattern are both "*.dat;*.txt".
int fdlg_build_filter(const char* types, std::string* filter, int /*format_text_id*/) {
    std::string list = "All files (*.*)'*.*'";
    int entries = 1;
    std::string joined;
    const std::string t = types ? types : "";
    size_t at = 0;
    while (at < t.size()) {
        const size_t a = t.find_first_not_of(" ,;\"'\t", at);
        if (a == std::string::npos) break;
        size_t b = t.find_first_of(" ,;\"'\t", a);
        if (b == std::string::npos) b = t.size();
        std::string word = t.substr(a, b - a);
        // "dat" and ".dat" are "*.dat"; a word with a dot inside is a pattern of its own.
        if (word.find('.') == std::string::npos) word = "*." + word;
        else if (word[0] == '.') word = "*" + word;
        joined += (joined.empty() ? "" : ";") + word;
        at = b;
    }
    if (!joined.empty()) {
        list += joined + "'" + joined + "'";
        ++entries;
    }
    // The quote marks the string ends until now, so that ordinary text operations work. It cannot
    // come from a type, because the loop above treats it as a separator. The extra zero below
    // closes the whole list.
    for (char& c : list)
        if (c == '\'') c = '\0';
    list.push_back('\0');
    *filter = list;
    return entries;
}

int fdlg_run_dialog(char* buffer, int length, const char* initial_folder) {
    if (!win_find_dialog("QM_OPEN")) res_register_file_dialogs();
    const int mode = g_state.mode;
    std::string filter;
    const int entries = fdlg_build_filter(mode == FDLG_SAVE ? "" : app_settings.file_types, &filter, 786);
    // A pattern remembered from opening would not suit saving, so a change of mode starts again
    // with the whole folder.
    if (g_state.filter_mode != mode) {
        g_state.filter_text = "*.*";
        g_state.filter_index = 0;
    }
    g_state.filter_mode = mode;
    std::string custom = "Custom (" + g_state.filter_text + ")";
    custom.push_back('\0');
    custom += g_state.filter_text;
    custom.push_back('\0');
    std::vector<char> custom_buf(custom.begin(), custom.end());
    // The box writes the user's own pattern back into this buffer, which therefore needs spare
    // room beyond the present text.
    custom_buf.resize(custom_buf.size() + 260, 0);

    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app_main_window;
    ofn.lpstrFilter = filter.c_str();
    // Counts from 1. Without a remembered choice, the user's file types are selected if there are
    // some, else the entry for all files.
    ofn.nFilterIndex = DWORD(g_state.filter_index > 0 ? g_state.filter_index : entries > 1 ? 2 : 1);
    // The box hands back whole paths, longer than the answer a prompt keeps: the answer of a
    // file is its resolved name, and the buffer gets what fits.
    std::vector<char> file(APP_PATH_MAX + size_t(FDLG_EQUATION_EXTRA), 0);
    std::snprintf(file.data(), file.size(), "%s", buffer ? buffer : "");
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    ofn.lpfnHook = mode == FDLG_SAVE ? fdlg_save_hook : fdlg_open_hook;
    if (mode == FDLG_OPEN_EXISTING) ofn.Flags |= OFN_FILEMUSTEXIST;
    if (mode == FDLG_OPEN_DATA) {
        // The system-style box while the User interface preference asks for it, else our own.
        ofn.Flags |= OFN_CREATEPROMPT | OFN_ENABLETEMPLATE;
        ofn.lpTemplateName = app_settings.windows_open_box ? "EXPL_OPEN" : "QM_OPEN";
        // The program's own template is in the older style. Dropping the flag also means that no
        // custom filter is passed below, so that pointer may be null after the call.
        if (!app_settings.windows_open_box) ofn.Flags &= ~OFN_EXPLORER;
    } else if (mode == FDLG_SAVE && g_state.save_extras) {
        ofn.Flags |= OFN_ENABLETEMPLATE;
        ofn.lpTemplateName = "EXPL_SAVE";
    }
    if (!(ofn.Flags & OFN_ENABLETEMPLATE) && !g_state.box_title.empty()) ofn.lpstrTitle = g_state.box_title.c_str();
    if (ofn.Flags & OFN_EXPLORER) {
        ofn.lpstrCustomFilter = custom_buf.data();
        ofn.nMaxCustFilter = DWORD(custom_buf.size());
    }
    // The box shows the data folder, which typed names are taken in (there is no current
    // folder of the system's that the program keeps in step with it).
    ofn.lpstrInitialDir = initial_folder && initial_folder[0] ? initial_folder : nullptr;
    g_state.last_posted = 0;
    // The hook fills this in while the box runs; an old class must not be taken for the result of
    // this box.
    g_state.name_class = FDLG_EMPTY;
    const BOOL chosen = mode == FDLG_SAVE ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    // Cleared as soon as the box has gone, so that names are again resolved in the data folder.
    g_state.dialog = nullptr;
    g_state.box_folder.clear();
    g_state.filter_index = int(ofn.nFilterIndex);
    if (ofn.lpstrCustomFilter && ofn.lpstrCustomFilter[0]) {
        // The buffer holds the label, a zero and then the pattern, so the pattern starts one past
        // the end of the label.
        const char* pattern = ofn.lpstrCustomFilter + std::strlen(ofn.lpstrCustomFilter) + 1;
        if (pattern[0]) g_state.filter_text = pattern;
    }
    // Must come before the return for a cancelled box, since the command that sets it closes the
    // box with cancel.
    if (g_state.last_posted && app_main_window) PostMessage(app_main_window, WM_COMMAND, WPARAM(g_state.last_posted), 0);
    if (!chosen) {
        g_state.cancelled = 1;
        // An extended error of zero means that the user simply closed the box, which is not worth
        // a trace.
        if (CommDlgExtendedError()) trace_printf("file box failed: %lu\n", static_cast<unsigned long>(CommDlgExtendedError()));
        return 0;
    }
    const int cls = g_state.name_class;
    if (buffer && length > 0) std::snprintf(buffer, size_t(length), "%s", file.data());
    // The data folder follows an existing file that was chosen, so the next box opens there:
    // "/data/a.dat" makes it "/data/". The root already ends in a slash and gets no second one.
    if (cls == FDLG_FILE && g_state.resolved.size() < APP_PATH_MAX) {
        const std::string folder = folder_part(g_state.resolved);
        app_data_folder = folder == "/" ? folder : folder + "/";
    }
    return cls;
}
