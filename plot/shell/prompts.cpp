// The prompt engine: texts, numbers with a spinner and choices, asked as a dialog, a popup menu
// or a list page, or answered from the command file being read. Up to four prompts nest (a
// prompt opened from another prompt's dialog takes the next level); a fifth is refused.
#include "plot/shell/prompts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plot/data/command_line.h"
#include "plot/data/keywords.h"
#include "plot/data/profile.h"
#include "plot/data/reader.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/out_format.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/platform.h"
#include "plot/render/label_markup.h"
#include "plot/resources/prompt_dialogs.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/mouse.h"

// Each prompt runs through run_prompt, which claims the PromptLevel at ask_depth, fills it from
// its arguments and then takes the answer from queued words or the command file, a popup, or a
// dialog. Without a user present the caller's default stays in place. The levels in g link the
// window callbacks, the drawing code and the popup key handler to the prompt they serve. The
// outcome travels through the caller's answer buffer and ask_cancelled, and the level is freed at
// the end. ask_set_spinner must therefore come just before the prompt it is meant for, at the same
// depth.
const char* const ask_yes_no[] = {"y|yes", "n|no", nullptr};

// Counts the open prompts and is also the index of the level the next prompt will use. run_prompt
// raises it only while an answer is being obtained.
int8_t ask_depth = 0;
// Outcome of the prompt that finished last. Nested prompts overwrite it, so read it directly after
// the call it belongs to.
uint8_t ask_cancelled = 0;
// Set when a spinner number fell outside its limits. It is cleared at the start of the next prompt
// and stays set even if the user then corrects the number.
uint8_t ask_value_error = 0;
int32_t ask_list_width = 0;
// Placement request for the next popup: 0 means at the mouse, -1 at the enclosing popup, above 1
// packed coordinates with x in the low word. Other values reuse the last popup's place.
int32_t ask_popup_pos = 0;

namespace {

constexpr int kItemHeight = 16;
// Text starts 17 px from the left edge of an item; draw_check uses roughly pixels 4 to 13 of that
// column.
constexpr int kCheckColumn = 17;
constexpr int kNestOffset = 20;
constexpr int kNoUpperShift = 16;
constexpr int kMaxListRows = 20;
constexpr UINT kFirstClick = 0x0201, kLastClick = 0x0209;  // WM_LBUTTONDOWN .. WM_MBUTTONDBLCLK

// State shared by the prompts. Levels are allocated on demand and freed when their prompt ends,
// while the two remembered positions outlive single prompts.
struct AskState {
    PromptLevel* levels[ASK_LEVELS] = {};
    bool have_dialog_pos = false;
    POINT dialog_pos{0, 0};          // where the last prompt dialog stood
    int32_t last_popup[2] = {0, 0};  // where the last popup opened
    bool initialising = false;       // WM_INITDIALOG is filling the controls
};
AskState g;

bool words_queued() { return sz_word_list[0] != nullptr; }
// True when answers must come from a command file or the word list, in which case run_prompt opens
// no window. Queued words take precedence over the file in the tests below.
bool unattended() { return cmd_file_depth != 0 || words_queued(); }

// Nothing more can come from the current line (or the queued words).
bool input_exhausted() {
    // For queued words there is no line structure, so this test and input_ended agree. For a file,
    // this one is already true at the end of a line.
    if (words_queued()) return sz_word_pos >= SZ_WORD_LIST_SLOTS || !sz_word_list[sz_word_pos];
    return rd_state.at_eol || rd_state.at_eof || !rd_state.input;
}

// The command file (or the queued words) came to its end.
bool input_ended() {
    if (words_queued()) return sz_word_pos >= SZ_WORD_LIST_SLOTS || !sz_word_list[sz_word_pos];
    return rd_state.at_eof || !rd_state.input;
}

bool has_choices(const PromptLevel* L) { return L->choices && L->choices[0]; }
// Compares the pointer and not the texts: a copied list with the same two entries is treated as an
// ordinary choice list.
bool is_yes_no(const PromptLevel* L) { return L->choices == ask_yes_no; }
bool is_file_prompt(int value_code) { return value_code == ASK_VALUE_FILE || value_code == ASK_VALUE_FILE_SAVE; }

int choice_count(ChoiceList c) {
    int n = 0;
    while (c && c[n]) ++n;
    return n;
}

// Tells whether the list has an entry such as " |cancel". Such an entry is not shown as an item;
// it decides whether the Cancel button stays and whether a blank closes a popup.
bool lists_cancel(ChoiceList c) {
    for (int i = 0; c && c[i]; ++i) {
        ChoiceEntry e;
        ask_parse_entry(c[i], &e);
        if (e.cancel) return true;
    }
    return false;
}

// An answer longer than the allowed length loses its leading blanks and is cut to it.
void copy_answer(char* answer, int max, const char* text) {
    // The answer buffer must hold max + 1 bytes. With max 1, " y" is too long and becomes "y";
    // with max 3 it fits and keeps its blank.
    if (int(std::strlen(text)) > max)
        while (*text == ' ') ++text;
    std::snprintf(answer, size_t(max) + 1, "%s", text);
}

// Marks both the level and the global flag. run_prompt copies the level's flag back at the end, so
// a nested prompt cannot change this outcome. The caller's default text is lost as well.
void cancel(PromptLevel* L) {
    L->cancelled = 1;
    ask_cancelled = 1;
    if (L->answer) L->answer[0] = 0;
}

// Returns the existing level if there is one. This lets ask_set_spinner prepare a level before
// run_prompt claims it, with the spinner settings still in place.
PromptLevel* make_level(int depth) {
    if (depth < 0 || depth >= ASK_LEVELS) return nullptr;
    if (!g.levels[depth]) g.levels[depth] = static_cast<PromptLevel*>(mem_alloc_zeroed(sizeof(PromptLevel)));
    return g.levels[depth];
}

void free_level(int depth) {
    mem_free(g.levels[depth]);
    g.levels[depth] = nullptr;
}

// The innermost level that shows a popup menu.
PromptLevel* popup_level() {
    // ask_depth already counts the open prompt, so the search starts one below it. Levels without
    // a popup are passed over.
    for (int d = std::min<int>(ask_depth, ASK_LEVELS) - 1; d >= 0; --d)
        if (g.levels[d] && g.levels[d]->popup) return g.levels[d];
    return nullptr;
}

// ---- checking an answer ----

// Spinner levels: the answer is a number within the limits; unattended an out-of-range number
// becomes no answer, in a dialog it keeps the dialog open with the two-line message.
bool check_number(PromptLevel* L, HWND dlg) {
    char* answer = L->answer;
    // An empty answer is accepted without a range check; it means that no new number was given.
    if (!answer[0]) return true;
    double v = std::strtod(answer, nullptr);
    // The fraction is cut off, not rounded: 3.7 becomes 3 and -3.7 becomes -3. This happens before
    // the range check, so 10.4 passes a maximum of 10.
    if (L->spinner_flags & ASK_SPIN_INTEGER) {
        v = std::trunc(v);
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        copy_answer(answer, L->max, text);
    }
    if (v > L->maximum || v < L->minimum) {
        ask_value_error = 1;
        // Without a dialog nobody can correct the number, so the answer is emptied and accepted.
        // Returning false would make answer_from_file go on to the next token.
        if (!dlg) {
            answer[0] = 0;
            return true;
        }
        char range[80];
        std::snprintf(range, sizeof range, "Use a number between %g & %g.", double(L->minimum), double(L->maximum));
        msg_lines(2, "Value out of range.", range);
        if (HWND edit = GetDlgItem(dlg, ASK_ID_ANSWER)) SetFocus(edit);
        return false;
    }
    // A number equal to the initial value comes back as an empty answer, meaning unchanged.
    // Callers that need the number itself set ASK_SPIN_KEEP_INITIAL. The cast to float lets a
    // typed 0.1 match a float initial value of 0.1.
    if (float(v) == L->initial && !(L->spinner_flags & ASK_SPIN_KEEP_INITIAL)) answer[0] = 0;
    return true;
}

// The dialog's OK and the unattended check. Accepted in a dialog, the dialog ends with OK.
bool check_answer(PromptLevel* L, HWND dlg) {
    // dlg is null for unattended answers, which are already in L->answer. The size passed counts
    // the terminating zero, hence max + 1.
    if (dlg) GetDlgItemText(dlg, ASK_ID_ANSWER, L->answer, L->max + 1);
    bool ok = true;
    if (is_file_prompt(L->value_code)) ok = fdlg_check_typed_name(dlg, L->answer, 0) != 0;
    else if (L->spinner) ok = check_number(L, dlg);
    // The dialog closes only after the check has passed; a refused answer leaves it open for
    // correction.
    if (ok && dlg) EndDialog(dlg, IDOK);
    return ok;
}

// ---- unattended answers ----

// Tokens of the command file until the check accepts one. The end of the file, or a rejected
// answer with nothing more to read on its line, ends the prompt cancelled.
void answer_from_file(PromptLevel* L) {
    for (;;) {
        rd_next_token(L->answer, L->max);
        // The end of input matters only when no token came back, so the last token of a file is
        // still used. An empty token before the end goes on to the check as an empty answer.
        if (!L->answer[0] && input_ended()) {
            trace_printf("no answer in the file for: %s\n", L->prompt ? L->prompt : "");
            cancel(L);
            return;
        }
        if (L->value_code == 0 && !is_file_prompt(L->value_code)) markup_prepare(L->answer, L->max + 1);
        if (check_answer(L, nullptr)) return;
        // A refused token is replaced by the next one on the same line. Once the line is used up
        // the prompt is cancelled, so it does not consume the lines that follow.
        if (input_exhausted()) {
            trace_printf("answer refused: %s\n", L->answer);
            cancel(L);
            return;
        }
    }
}

// ---- the dialog ----

int text_width(HDC dc, const char* text) {
    SIZE s{0, 0};
    const int n = int(std::strlen(text));
    if (n == 0) return 0;
    if (dc) GetTextExtentPoint32(dc, text, n, &s);
    // Falls back to 6 px per character when there is no device context or the measurement fails,
    // so the layout never gets a zero width for a non-empty text.
    return s.cx > 0 ? int(s.cx) : 6 * n;
}

// GetWindowRect gives screen coordinates, while MoveWindow on a child expects those of the
// parent's client area, so both corners are converted.
RECT child_rect(HWND dlg, HWND child) {
    RECT r{0, 0, 0, 0};
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dlg, &a);
    ScreenToClient(dlg, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

void shift(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

void place(HWND child, const RECT& r) { MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE); }

int widest_choice(HDC dc, ChoiceList c) {
    int w = 0;
    for (int i = 0; c && c[i]; ++i) {
        ChoiceEntry e;
        ask_parse_entry(c[i], &e);
        if (!e.cancel && !e.separator) w = std::max(w, text_width(dc, e.label));
    }
    return w;
}

// The equation prompts keep a list of stored equations (read from "//fit_fcn" and "//xform_fcn"
// lines) behind their fixed entries; the list's items carry kStoredItem + the stored index.
constexpr LRESULT kStoredItem = 1000;

// Returns null for prompts other than the two equation kinds, so callers also use it to ask
// whether the prompt has a stored list at all.
char** stored_list(const PromptLevel* L) {
    return L->value_code == ASK_VALUE_FIT ? cmd_fit_equations : L->value_code == ASK_VALUE_XFORM ? cmd_xform_equations : nullptr;
}

int stored_index(char** list, const char* text) {
    // The " |cancel" entry shares the array but is no equation, so it can never be matched, and
    // therefore never deleted.
    for (int i = 0; list && i < 20 && list[i]; ++i)
        if (std::strcmp(list[i], " |cancel") != 0 && std::strcmp(list[i], text) == 0) return i;
    return -1;
}

int stored_count(const PromptLevel* L) {
    char** stored = stored_list(L);
    int n = 0;
    for (int i = 0; stored && i < 20 && stored[i]; ++i) n += std::strcmp(stored[i], " |cancel") != 0;
    return n;
}

void fill_stored(HWND list, PromptLevel* L) {
    char** stored = stored_list(L);
    for (int i = 0; stored && i < 20 && stored[i]; ++i) {
        if (std::strcmp(stored[i], " |cancel") == 0) continue;
        // LB_ADDSTRING returns the position the item got, or a negative value on failure. The data
        // is attached to that position because a sorting list box may put the item elsewhere than
        // at the end.
        const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(stored[i]));
        if (at >= 0) SendMessage(list, LB_SETITEMDATA, WPARAM(at), kStoredItem + i);
    }
}

// Sizes the dialog to its content: the widest choice, the answer length and the prompt; the
// list by its items; without an upper text everything moves up; nested prompts stand 20 px
// right of and below the outer one.
void ask_layout(HWND dlg, PromptLevel* L, int depth) {
    HDC dc = GetDC(dlg);
    HWND edit = GetDlgItem(dlg, ASK_ID_ANSWER);
    RECT er = edit ? child_rect(dlg, edit) : RECT{8, 44, 218, 65};
    const int a_width = text_width(dc, "A");
    // Wide enough for max letters "A", counting at least 8. From 50 characters on, the edit keeps
    // the width of the template, since a long text can scroll.
    int answer_width = a_width * std::max(L->max, 8);
    if (L->max >= 50) answer_width = er.right - er.left;
    int content = std::max({answer_width, text_width(dc, L->prompt ? L->prompt : ""),
                            has_choices(L) ? widest_choice(dc, L->choices) + kCheckColumn : 0});
    ReleaseDC(dlg, dc);
    const int desktop = GetSystemMetrics(SM_CXSCREEN);
    RECT dr{0, 0, 0, 0};
    GetWindowRect(dlg, &dr);
    RECT cr{0, 0, 0, 0};
    GetClientRect(dlg, &cr);
    const int frame_w = (dr.right - dr.left) - cr.right, frame_h = (dr.bottom - dr.top) - cr.bottom;
    const int button_x_old = GetDlgItem(dlg, IDOK) ? child_rect(dlg, GetDlgItem(dlg, IDOK)).left : er.right + 10;
    // The distance between edit and button column is measured before anything moves, so it can be
    // restored at the new width.
    const int gap = button_x_old - er.right;
    // Keeps the dialog at least 30 px narrower than the screen, but leaves the edit at least 40 px
    // even on a tiny one.
    content = std::min(content, std::max(desktop - 30 - frame_w - (cr.right - er.right), 40));
    // The change of width applied to the stretching controls. For an edit from 8 to 218 and a
    // content of 300, dx is 300 - 210 = 90.
    const int dx = content - (er.right - er.left);
    const bool no_upper = !L->upper || !L->upper[0];
    if (no_upper)
        if (HWND u = GetDlgItem(dlg, ASK_ID_UPPER)) ShowWindow(u, SW_HIDE);
    int bottom = 0;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(c);
        RECT r = child_rect(dlg, c);
        if (id == IDOK || id == IDCANCEL || id == ASK_ID_ADD || id == ASK_ID_DELETE) {
            // Buttons move sideways but keep their size. With the edit from 8 to 218, OK at 228
            // and a content of 300, the shift is 8 + 300 + 10 - 228 = 90, the same as dx.
            shift(&r, er.left + content + gap - button_x_old, 0);
        } else if (id == ASK_ID_SPIN_UP || id == ASK_ID_SPIN_DOWN) {
            shift(&r, dx, 0);
        } else if (id != ASK_ID_UPPER) {
            r.right += dx;
            if (no_upper) shift(&r, 0, -kNoUpperShift);
        }
        if (id == ASK_ID_LIST || id == ASK_ID_PAGE) {
            // The cancel entry is not added to the list, so it gets no row. Five choices with a
            // cancel entry and no stored equations give 4 rows, or 4 * 16 + 4 = 68 px; longer
            // lists stop at 20 rows and scroll.
            int rows = std::min(choice_count(L->choices) - (lists_cancel(L->choices) ? 1 : 0) + stored_count(L),
                                kMaxListRows);
            if (L->value_code == 9) rows = std::min(rows, 3);
            r.bottom = r.top + std::max(rows, 1) * kItemHeight + 4;
        }
        place(c, r);
        // Not yet shown: the style says which controls will be.
        if (GetWindowLong(c, GWL_STYLE) & WS_VISIBLE) bottom = std::max<int>(bottom, r.bottom);
    }
    // A choice list without a cancel entry shows no Cancel button. It is hidden after the loop, so
    // its place still counts towards the dialog's height.
    if (has_choices(L) && !lists_cancel(L->choices))
        if (HWND c = GetDlgItem(dlg, IDCANCEL)) ShowWindow(c, SW_HIDE);
    const int width = std::min<int>(cr.right + dx + frame_w, desktop - 30);
    const int height = bottom + 8 + frame_h;
    // The position is taken from the outer prompt's window if it is open, else from where the last
    // dialog was destroyed, else from where the template put it.
    POINT at{dr.left, dr.top};
    PromptLevel* outer = depth > 0 ? g.levels[depth - 1] : nullptr;
    RECT orr;
    if (outer && outer->window && GetWindowRect(outer->window, &orr)) at = POINT{orr.left + kNestOffset, orr.top + kNestOffset};
    else if (g.have_dialog_pos) at = g.dialog_pos;
    MoveWindow(dlg, at.x, at.y, width, height, TRUE);
}

void fill_list(HWND list, PromptLevel* L) {
    for (int i = 0; L->choices && L->choices[i]; ++i) {
        ChoiceEntry e;
        ask_parse_entry(L->choices[i], &e);
        if (e.cancel) continue;
        // check_flags has one character per choice, indexed like the choices with cancel entries
        // counted. "010" ticks the second; a string shorter than the list leaves the rest as the
        // entries say.
        if (L->check_flags && int(std::strlen(L->check_flags)) > i && L->check_flags[i] != '0') e.checked = true;
        const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.label));
        // The item remembers its index in the choices, because skipped cancel entries and sorting
        // make the list position differ from it.
        if (at >= 0) SendMessage(list, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    fill_stored(list, L);
}

// The key of the list item at a position.
bool list_key(HWND list, PromptLevel* L, LRESULT pos, char* key, size_t size) {
    // LB_GETCURSEL gives a negative position when nothing is selected; no key is produced then and
    // the edit stays as it is.
    if (pos < 0) return false;
    const LRESULT index = SendMessage(list, LB_GETITEMDATA, WPARAM(pos), 0);
    // For a stored equation the key is its full text, without parsing, so characters such as '|'
    // or '&' in it keep their place.
    if (char** stored = stored_list(L); stored && index >= kStoredItem && index < kStoredItem + 20) {
        const char* text = stored[index - kStoredItem];
        if (!text) return false;
        std::snprintf(key, size, "%s", text);
        return true;
    }
    if (index < 0 || index >= choice_count(L->choices)) return false;
    ChoiceEntry e;
    ask_parse_entry(L->choices[index], &e);
    std::snprintf(key, size, "%s", e.key);
    return true;
}

void spin(HWND dlg, PromptLevel* L, int direction) {
    char text[40];
    GetDlgItemText(dlg, ASK_ID_ANSWER, text, sizeof text);
    // An emptied edit counts from the initial value, so the first click on an arrow gives initial
    // plus or minus one step.
    float v = text[0] ? float(std::strtod(text, nullptr)) : L->initial;
    v += float(direction) * float(L->step_multiplier ? L->step_multiplier : 1) * L->step;
    // Clamping makes the arrows stop at the limits, so a click cannot produce the out-of-range
    // message of check_number.
    v = std::max(std::min(v, L->maximum), L->minimum);
    std::snprintf(text, sizeof text, "%g", double(v));
    SetDlgItemText(dlg, ASK_ID_ANSWER, text);
    copy_answer(L->answer, L->max, text);
    ++L->repeat_count;
    // Repeated clicks speed up. With a limit of 3, the fourth click doubles the multiplier and
    // restarts the count, so later clicks move two steps, then four, up to 128. A limit of 0 turns
    // this off.
    if (L->repeat_limit && L->repeat_count > L->repeat_limit && L->step_multiplier < 128) {
        L->step_multiplier *= 2;
        L->repeat_count = 0;
    }
}

// A yes/no prompt takes one of "yn " typed into its edit and answers at once.
void yes_no_typed(HWND dlg, PromptLevel* L) {
    char text[8];
    GetDlgItemText(dlg, ASK_ID_ANSWER, text, sizeof text);
    // An empty edit is ignored. This also ends the nested EN_CHANGE that arrives when a wrong
    // letter is cleared below.
    const size_t n = std::strlen(text);
    if (n == 0) return;
    // Only the last character counts, so a letter typed behind the default replaces it.
    const char c = char(std::tolower(static_cast<unsigned char>(text[n - 1])));
    if (!std::strchr("yn ", c)) {
        SetDlgItemText(dlg, ASK_ID_ANSWER, "");
        MessageBeep(0);
        return;
    }
    // A blank gives an empty answer, which is accepted and not cancelled. The caller's buffer
    // needs room for two bytes.
    L->answer[0] = c == ' ' ? 0 : c;
    L->answer[1] = 0;
    EndDialog(dlg, IDOK);
}

std::string edit_text(HWND dlg) {
    HWND edit = GetDlgItem(dlg, ASK_ID_ANSWER);
    // Reads the text at its full length, independent of the answer limit. The extra byte holds the
    // terminating zero, and the second resize trims to what was actually copied.
    std::string text(size_t(std::max(GetWindowTextLength(edit), 0)) + 1, '\0');
    text.resize(size_t(std::max(GetWindowText(edit, text.data(), int(text.size())), 0)));
    return text;
}

// Add is enabled for a new text longer than 2 characters, delete for a stored one.
void update_store_buttons(HWND dlg, PromptLevel* L) {
    const std::string text = edit_text(dlg);
    const bool stored = stored_index(stored_list(L), text.c_str()) >= 0;
    // The same length limit as in ask_equation_list_update, so the button is not enabled for a
    // text the list would refuse.
    EnableWindow(GetDlgItem(dlg, ASK_ID_ADD), !stored && text.size() > 2);
    EnableWindow(GetDlgItem(dlg, ASK_ID_DELETE), stored);
}

// Buttons "add >>" and "<< del": the typed equation joins or leaves the stored list, the list
// box and the remembered entries of the level's profile key.
void store_button(HWND dlg, PromptLevel* L, bool add) {
    const std::string text = edit_text(dlg);
    HWND list = GetDlgItem(dlg, ASK_ID_LIST);
    if (add) {
        // The profile is written only if the list in memory really changed, which keeps the two in
        // step. Duplicates and texts of 2 characters or less return 0.
        if (ask_equation_list_update(L, text.c_str(), 0)) {
            profile_update_entry(L->name, text.c_str(), nullptr, PROFILE_ADD);
            if (list) {
                SendMessage(list, LB_RESETCONTENT, 0, 0);
                fill_list(list, L);
            }
        }
    } else if (stored_index(stored_list(L), text.c_str()) >= 0) {
        char question[80], answer[2];
        std::snprintf(question, sizeof question, "Delete %s?", "equation");
        if (app_settings.safety_confirm_deletes) {
            msg_yes_no_cancel(question, answer, MB_ICONQUESTION);
            if (answer[0] != 'y') return;
        }
        if (ask_equation_list_update(L, text.c_str(), 2)) {
            profile_update_entry(L->name, text.c_str(), nullptr, PROFILE_DELETE);
            if (list) {
                // The box is refilled as a whole because deleting moves the later equations down
                // one index, and the old item data would point to the wrong ones.
                SendMessage(list, LB_RESETCONTENT, 0, 0);
                fill_list(list, L);
            }
        }
    }
    update_store_buttons(dlg, L);
}

void init_dialog(HWND dlg, PromptLevel* L, int depth) {
    L->window = dlg;
    L->edit = GetDlgItem(dlg, ASK_ID_ANSWER);
    L->list = GetDlgItem(dlg, ASK_ID_LIST);
    L->page = GetDlgItem(dlg, ASK_ID_PAGE);
    // Setting the edit's text sends EN_CHANGE at once. Without this flag a yes/no prompt would
    // take its default text for a typed answer and close before it is shown.
    g.initialising = true;
    SetDlgItemText(dlg, ASK_ID_PROMPT, L->prompt ? L->prompt : "");
    SetDlgItemText(dlg, ASK_ID_UPPER, L->upper ? L->upper : "");
    SendDlgItemMessage(dlg, ASK_ID_ANSWER, EM_LIMITTEXT, WPARAM(L->max), 0);
    char text[40];
    if (L->spinner) std::snprintf(text, sizeof text, "%g", double(L->initial));
    // A spinner shows its initial value and ignores the text in the caller's buffer; other prompts
    // start with that text as the default.
    SetDlgItemText(dlg, ASK_ID_ANSWER, L->spinner ? text : L->answer);
    for (int id : {ASK_ID_SPIN_UP, ASK_ID_SPIN_DOWN})
        if (HWND b = GetDlgItem(dlg, id); b && !L->spinner) ShowWindow(b, SW_HIDE);
    for (int id : {ASK_ID_FREE, ASK_ID_ADD, ASK_ID_DELETE})
        if (HWND c = GetDlgItem(dlg, id); c && (id == ASK_ID_FREE || !stored_list(L))) ShowWindow(c, SW_HIDE);
    if (stored_list(L)) update_store_buttons(dlg, L);
    // The template may contain both a list and a page. The kind picks one, and the other is hidden
    // and left empty.
    HWND shown = L->kind == ASK_KIND_LIST ? L->page : L->list;
    HWND hidden = L->kind == ASK_KIND_LIST ? L->list : L->page;
    if (hidden) ShowWindow(hidden, SW_HIDE);
    if (shown) fill_list(shown, L);
    // Must follow the hiding and filling above: the height is taken from controls that still carry
    // WS_VISIBLE, and hiding a control clears that style.
    ask_layout(dlg, L, depth);
    g.initialising = false;
    if (L->edit) {
        SetFocus(L->edit);
        // The default is selected so that the first key typed replaces it.
        SendMessage(L->edit, EM_SETSEL, 0, -1);
    }
}

INT_PTR command(HWND dlg, PromptLevel* L, int id, int code) {
    HWND list = L->kind == ASK_KIND_LIST ? L->page : L->list;
    if (id == ASK_ID_ANSWER && code == EN_CHANGE) {
        if (!g.initialising && is_yes_no(L)) yes_no_typed(dlg, L);
        if (!g.initialising && stored_list(L)) update_store_buttons(dlg, L);
        return TRUE;
    }
    if ((id == ASK_ID_LIST || id == ASK_ID_PAGE) && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        const LRESULT pos = SendMessage(list, LB_GETCURSEL, 0, 0);
        char key[1100];
        // A click puts the item's key into the edit, not its label, so the answer is read from the
        // same place whether it was typed or picked. A double click also confirms it.
        if (list_key(list, L, pos, key, sizeof key)) {
            L->list_selection = int32_t(pos);
            char cut[1100];
            // EM_LIMITTEXT restrains only typing, so a key set by the program has to be cut to the
            // answer length here.
            copy_answer(cut, L->max, key);
            SetDlgItemText(dlg, ASK_ID_ANSWER, cut);
            if (code == LBN_DBLCLK) check_answer(L, dlg);
        }
        return TRUE;
    }
    switch (id) {
    case IDOK: check_answer(L, dlg); return TRUE;
    case IDCANCEL:
        cancel(L);
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    case ASK_ID_ADD:
    case ASK_ID_DELETE:
        if (stored_list(L) && code == BN_CLICKED) store_button(dlg, L, id == ASK_ID_ADD);
        return TRUE;
    case ASK_ID_SPIN_UP:
    case ASK_ID_SPIN_DOWN:
        if (L->spinner && code == BN_CLICKED) spin(dlg, L, id == ASK_ID_SPIN_UP ? 1 : -1);
        return TRUE;
    default: return FALSE;
    }
}

// The callback receives only the level pointer, so its depth is found by searching the slots.
// ask_layout needs the depth to find the outer prompt.
int level_depth(const PromptLevel* L) {
    for (int d = 0; d < ASK_LEVELS; ++d)
        if (g.levels[d] == L) return d;
    return 0;
}

INT_PTR CALLBACK_dlgproc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the level. Messages that arrive earlier must not depend
    // on it.
    auto* L = reinterpret_cast<PromptLevel*>(GetWindowLongPtr(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dlg, DWLP_USER, lp);
        L = reinterpret_cast<PromptLevel*>(lp);
        init_dialog(dlg, L, level_depth(L));
        return FALSE;  // the focus is set
    case WM_COMMAND: return L ? command(dlg, L, LOWORD(wp), HIWORD(wp)) : FALSE;
    case WM_MEASUREITEM:
        // Windows sends this for a fixed-height owner-drawn list before WM_INITDIALOG, so the
        // height is a constant and not taken from the level.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = kItemHeight;
        return TRUE;
    case WM_DRAWITEM: ask_draw_choice_item(reinterpret_cast<DRAWITEMSTRUCT*>(lp), dlg, 0); return TRUE;
    case WM_DESTROY: {
        RECT r;
        // The window still exists at this point, so its place can be saved for the next dialog.
        // Clearing the handle afterwards keeps nested prompts from using a dead window as owner.
        if (GetWindowRect(dlg, &r)) {
            g.dialog_pos = POINT{r.left, r.top};
            g.have_dialog_pos = true;
        }
        if (L) L->window = nullptr;
        return FALSE;
    }
    default: return FALSE;
    }
}

void run_dialog(PromptLevel* L, int depth) {
    // The templates are registered on first use; finding DBOPEN is taken as the sign that this has
    // been done.
    if (!win_find_dialog("DBOPEN")) res_register_prompt_dialogs();
    const char* name = L->template_name ? L->template_name
                       : has_choices(L) && !is_yes_no(L) ? "DBOPEN" : "DBNOPICKS";
    // The enclosing prompt's dialog is the preferred owner, so it stays disabled while this one is
    // open. Otherwise the window with the focus or the main window serves.
    HWND owner = depth > 0 && g.levels[depth - 1] && g.levels[depth - 1]->window ? g.levels[depth - 1]->window : GetFocus();
    if (!owner) owner = app_main_window;
    const INT_PTR r = DialogBoxParam(nullptr, name, owner, CALLBACK_dlgproc, reinterpret_cast<LPARAM>(L));
    // DialogBoxParam returns -1 when the dialog could not be created. The prompt then ends as
    // cancelled, so the caller does not take the default for a confirmed answer.
    if (r == -1) {
        trace_printf("no dialog template %s\n", name);
        cancel(L);
    } else if (r != IDOK) {
        cancel(L);
    }
    if (owner && IsWindow(owner) && !GetFocus()) SetFocus(owner);
}

// ---- the popup menu ----

POINT popup_position(PromptLevel* L, int depth, int items) {
    PromptLevel* outer = depth > 0 ? g.levels[depth - 1] : nullptr;
    POINT p{g.last_popup[0], g.last_popup[1]};
    if (ask_popup_pos == -1 && outer && outer->popup) {
        p = POINT{outer->popup_pos[0], outer->popup_pos[1]};
    } else if (ask_popup_pos > 1) {
        // The words are read as signed 16-bit values: 0x00C80064 means x = 100 and y = 200.
        p = POINT{int16_t(ask_popup_pos & 0xFFFF), int16_t((ask_popup_pos >> 16) & 0xFFFF)};
    } else if (ask_popup_pos == 0) {
        GetCursorPos(&p);
        // Moves the menu up by 10 px per item and left by half its width, so the mouse ends up
        // over its middle. Six items of width 100 at (400, 300) open at (350, 240).
        p.y -= 10 * items;
        p.x -= ask_list_width / 2;
    }
    p.x = std::max<LONG>(p.x, 5);
    L->popup_pos[0] = p.x;
    L->popup_pos[1] = p.y;
    // Remembered in the level for popups nested in it, and globally for later popups that ask for
    // the same place.
    g.last_popup[0] = p.x;
    g.last_popup[1] = p.y;
    return p;
}

void run_popup(PromptLevel* L, int depth) {
    HWND owner = app_main_window ? app_main_window : GetActiveWindow();
    HMENU menu = CreatePopupMenu();
    int items = 0;
    if (L->prompt && L->prompt[0]) {
        AppendMenu(menu, MF_STRING, ASK_POPUP_PROMPT, L->prompt);
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        // The prompt line and its separator take menu positions 0 and 1; ask_popup_key starts its
        // count at 2 for the same reason.
        items += 2;
    }
    HDC dc = owner ? GetDC(owner) : nullptr;
    int widest = 0;
    const int count = choice_count(L->choices);
    for (int i = 0; i < count; ++i) {
        ChoiceEntry e;
        ask_parse_entry(L->choices[i], &e);
        if (e.cancel) continue;
        ++items;
        if (e.separator) {
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const bool flagged = L->check_flags && int(std::strlen(L->check_flags)) > i && L->check_flags[i] != '0';
        // The id carries the index in the choices, not the menu position. The entry's own pointer
        // is the item data that ask_draw_choice_item parses, so the choice strings must live as
        // long as the menu.
        AppendMenu(menu, MF_OWNERDRAW | (e.checked || flagged ? MF_CHECKED : 0), UINT_PTR(ASK_POPUP_FIRST + i),
                   L->choices[i]);
        widest = std::max(widest, text_width(dc, e.label));
    }
    if (dc) ReleaseDC(owner, dc);
    // Has to be set before popup_position, which centres the menu with it.
    ask_list_width = widest + kCheckColumn;
    // Lets popup_level find this prompt while TrackPopupMenu runs its own message loop and key
    // presses reach ask_popup_key.
    L->popup = 1;
    L->typed[0] = 0;
    const POINT at = popup_position(L, depth, items);
    app_popup_answer = 0;
    if (owner) TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, owner, nullptr);
    DestroyMenu(menu);
    MSG m;
    // TrackPopupMenu returns before its WM_COMMAND has been handled, so the message is fetched
    // here. Otherwise the choice would arrive only after the prompt had already ended as
    // cancelled.
    while (owner && PeekMessage(&m, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        const int id = LOWORD(m.wParam);
        if (id >= 929 && id <= 976) app_popup_answer = id;  // as the main window records it
        DispatchMessage(&m);
    }
    // Drops the clicks still waiting in the queue, so that one made while the menu was closing
    // does not also act on the window below.
    while (PeekMessage(&m, nullptr, kFirstClick, kLastClick, PM_REMOVE)) {
    }
    const int chosen = app_popup_answer - ASK_POPUP_FIRST;
    // app_popup_answer was set to 0 before the menu opened, so closing it without a choice lands
    // in the cancel branch.
    if (app_popup_answer >= ASK_POPUP_FIRST && chosen < count) {
        ChoiceEntry e;
        ask_parse_entry(L->choices[chosen], &e);
        L->popup_answer = uint8_t(chosen);
        copy_answer(L->answer, L->max, e.key);
    } else {
        cancel(L);
    }
}

// ---- drawing ----

void draw_arrow(HDC dc, const RECT& r, bool up) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // The arrow's size is a third of the shorter button side and at least 1 px, so it stays
    // visible on very small buttons.
    const int h = std::max<int>(1, std::min<int>((r.bottom - r.top) / 3, (r.right - r.left) / 3));
    POINT p[3] = {{cx - h, up ? cy + h / 2 : cy - h / 2}, {cx + h, up ? cy + h / 2 : cy - h / 2}, {cx, up ? cy - h / 2 : cy + h / 2}};
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, b);
    Polygon(dc, p, 3);
    // The old brush goes back first, because a GDI object should not be deleted while it is
    // selected into a device context.
    SelectObject(dc, old);
    DeleteObject(b);
}

void draw_check(HDC dc, const RECT& r) {
    const int x = r.left + 4, y = (r.top + r.bottom) / 2;
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, y, nullptr);
    LineTo(dc, x + 3, y + 3);
    LineTo(dc, x + 9, y - 4);
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace

// ---- entries ----

void ask_parse_entry(const char* entry, ChoiceEntry* out) {
    *out = ChoiceEntry{};
    // A null or empty entry is a separator; its key and label stay empty.
    std::string text = entry ? entry : "";
    if (text.empty()) {
        out->separator = true;
        return;
    }
    // A leading '!' makes the key a single blank whatever else the entry says, so "!None" shows
    // "None" and answers " ".
    const bool blank_key = text[0] == '!';
    if (blank_key) text.erase(0, 1);
    // '@' marks the entry as ticked, and everything from it to the end is dropped, so it has to
    // come last.
    if (const size_t at = text.find('@'); at != std::string::npos) {
        out->checked = true;
        text.erase(at);
    }
    std::string key, label;
    // "n|no" gives key "n" and label "no". Only the first bar separates; later ones belong to the
    // label.
    if (const size_t bar = text.find('|'); bar != std::string::npos) {
        key = text.substr(0, bar);
        label = text.substr(bar + 1);
    } else {
        // Without a bar the whole text is both label and key, unless a single '&' is found. Then
        // the key is everything after it: "Save &as" shows "Save as" and answers "as". A double
        // "&&" is a literal ampersand and is passed over.
        label = text;
        key = text;
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '&') continue;
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            key = text.substr(i + 1);
            break;
        }
    }
    if (blank_key) key.assign(1, ' ');
    // The label without its mnemonic marks and with a leading sample marker taken out.
    std::string shown;
    for (size_t i = 0; i < label.size(); ++i) {
        // Skips the mark and keeps the character after it, so "&Open" shows as "Open" and "A && B"
        // as "A & B".
        if (label[i] == '&' && i + 1 < label.size()) ++i;
        shown += label[i];
    }
    const size_t first = shown.find_first_not_of(' ');
    // A '#' or '?' as the first non-blank character goes into the sample field and does not appear
    // in the label.
    if (first != std::string::npos && (shown[first] == '#' || shown[first] == '?')) {
        out->sample = shown[first];
        shown.erase(first, 1);
    }
    std::string trimmed_key = key;
    trimmed_key.erase(0, trimmed_key.find_first_not_of(' ') == std::string::npos ? trimmed_key.size()
                                                                                 : trimmed_key.find_first_not_of(' '));
    // Both parts are needed: a blank or empty key and exactly the label "cancel". An entry with
    // another key and that label remains an ordinary choice.
    out->cancel = trimmed_key.empty() && label == "cancel";
    std::snprintf(out->key, sizeof out->key, "%s", key.c_str());
    std::snprintf(out->label, sizeof out->label, "%s", shown.c_str());
}

char* ask_build_choice_entries(char* block, const char** entries, const char* keys, const char* const* names,
                               const char* value_format, const float* values) {
    // If no block is passed, a new one is allocated and returned. The entries point into it, so it
    // must outlive their use, and the caller has to release it.
    if (!block) block = static_cast<char*>(mem_alloc_zeroed(ASK_ENTRY_BLOCK));
    if (!block) return nullptr;
    char format[48];
    if (value_format && value_format[0]) {
        char inner[24];
        std::snprintf(inner, sizeof inner, "%s", value_format);
        // Embeds the caller's number format in the entry format: "%.2f" turns into "%c|%s (%.2f)",
        // which puts the value in brackets behind the name.
        std::snprintf(format, sizeof format, "%%c|%%s (%s)", inner);
    } else {
        std::snprintf(format, sizeof format, "%%c|%%s");
    }
    // The number of keys decides the number of entries, up to ASK_ENTRY_MAX. names and values, if
    // given, need at least as many elements.
    const int n = keys ? std::min<int>(int(std::strlen(keys)), ASK_ENTRY_MAX) : 0;
    for (int i = 0; i < n; ++i) {
        char* e = block + i * ASK_ENTRY_SIZE;
        const char* name = names && names[i] ? names[i] : "";
        // Each entry is cut to its 50-byte slot.
        if (value_format && value_format[0])
            out_format_n(e, ASK_ENTRY_SIZE, format, int(static_cast<unsigned char>(keys[i])), name,
                         double(values ? values[i] : 0.0f));
        else
            out_format_n(e, ASK_ENTRY_SIZE, format, int(static_cast<unsigned char>(keys[i])), name);
        if (entries) entries[i] = e;
    }
    // The terminating null needs a slot of its own, so the caller's array must have room for n + 1
    // pointers.
    if (entries) entries[n] = nullptr;
    return block;
}

// ---- the engine ----

int ask_equation_list_update(PromptLevel* L, const char* text, int mode) {
    // Returns 1 only if the list changed. Mode 0 adds and any other mode deletes; prompts without
    // a stored list get 0.
    char** stored = L ? stored_list(L) : nullptr;
    if (!stored || !text) return 0;
    const int at = stored_index(stored, text);
    if (mode == 0) {
        if (at >= 0 || std::strlen(text) <= 2) return 0;
        // An empty list first receives its cancel entry, so the append always works on a list that
        // already has one.
        if (!stored[0]) {
            stored[0] = static_cast<char*>(mem_alloc_zeroed(sizeof " |cancel"));
            if (!stored[0]) return 0;
            std::memcpy(stored[0], " |cancel", sizeof " |cancel");
        }
        return cmd_choice_list_append(text, stored);
    }
    if (at < 0) return 0;
    mem_free(stored[at]);
    // Closes the gap by moving the later entries down. The last step reads slot 20, so the array
    // must have at least 21 slots, the last one being kept null.
    for (int i = at; i < 20; ++i) stored[i] = stored[i + 1];
    stored[20] = nullptr;
    return 1;
}

PromptLevel* ask_level(int depth) { return depth >= 0 && depth < ASK_LEVELS ? g.levels[depth] : nullptr; }

static int run_prompt(const char* prompt, const char* upper, char* answer, int max, ChoiceList choices,
                      int value_code, int kind, const char* template_name, int help_topic, const char* check_flags) {
    ask_cancelled = 0;
    ask_value_error = 0;
    max = std::max(max, 0);
    const int depth = ask_depth;
    // A refused prompt leaves the enclosing levels untouched and reports itself as cancelled with
    // an empty answer.
    if (depth < 0 || depth >= ASK_LEVELS) {
        trace_printf("prompt refused, %d prompts open: %s\n", int(depth), prompt ? prompt : "");
        answer[0] = 0;
        ask_cancelled = 1;
        return 0;
    }
    // May return a level already prepared by ask_set_spinner, so only the fields of this call are
    // assigned and the spinner fields are left as they are.
    PromptLevel* L = make_level(depth);
    if (!L) {
        answer[0] = 0;
        ask_cancelled = 1;
        return 0;
    }
    L->popup = 0;
    L->cancelled = 0;
    L->list_selection = -1;
    L->prompt = prompt;
    L->upper = upper;
    L->answer = answer;
    L->max = max;
    L->value_code = value_code;
    L->kind = kind;
    // An empty list is stored as null, which makes it the same as a prompt without choices.
    L->choices = choices && choices[0] ? choices : nullptr;
    L->template_name = template_name;
    L->help_topic = help_topic;
    L->check_flags = check_flags;
    // The profile key under which store_button remembers equations; it is set only for the two
    // equation prompts.
    L->name = value_code == ASK_VALUE_FIT ? "fit_fcn" : value_code == ASK_VALUE_XFORM ? "xform_fcn" : L->name;
    if (!L->step_multiplier) L->step_multiplier = 1;
    // Dialogs and nested prompts may change the current viewport, so it is noted here and selected
    // again below if it still exists.
    const int32_t viewport = fwe_current();
    if (unattended()) {
        // The check of an answer may ask again (the "f" answer of a file name): one level down.
        ++ask_depth;
        answer_from_file(L);
        --ask_depth;
    } else if (!msg_user_present()) {
        // Nobody to ask: the default answer stands.
        msg_report_unshown(prompt ? prompt : "");
    } else {
        crosshair_erase();
        // Raised before the window opens, so that a prompt started from its callbacks takes the
        // next level and not this one.
        ++ask_depth;
        // A list page starts without a default, so confirming it without a pick gives an empty
        // answer.
        if (kind == ASK_KIND_LIST) answer[0] = 0;
        if (kind == ASK_KIND_POPUP) run_popup(L, depth);
        else run_dialog(L, depth);
        --ask_depth;
    }
    if (viewport >= 0 && obj_exists(viewport)) fwe_select(viewport);
    // Prompts nested inside this one leave their own outcome behind; this one's counts.
    ask_cancelled = L->cancelled;
    // Freeing the level also discards its spinner settings, so they apply to one prompt only. The
    // cancelled flag has to be read before this.
    free_level(depth);
    return ask_cancelled ? 0 : 1;
}

int ask_run(const char* prompt, const char* upper, char* answer, int max, ChoiceList choices, int value_code,
            int kind) {
    return run_prompt(prompt, upper, answer, max, choices, value_code, kind, nullptr, 0, nullptr);
}

int ask_string(const char* prompt, char* answer, int max) {
    return ask_run(prompt, nullptr, answer, max, nullptr, 0, ASK_KIND_DIALOG);
}

int ask_choice(const char* prompt, char* answer, int max, ChoiceList choices, int kind) {
    // The yes/no list is answered by a message box and uses no prompt level. The result is taken
    // from ask_cancelled, not from the letter in the answer.
    if (choices == ask_yes_no) {
        msg_yes_no_cancel(prompt, answer, MB_ICONQUESTION);
        return ask_cancelled ? 0 : 1;
    }
    return ask_run(prompt, nullptr, answer, max, choices, 0, kind);
}

int ask_key_choice(ChoiceList choices, const char* check_flags) {
    char answer[8] = "";
    run_prompt(nullptr, nullptr, answer, 7, choices, 0, ASK_KIND_POPUP, nullptr, 0, check_flags);
    // The requested position holds for one popup; the next one opens at the mouse unless it is set
    // again.
    ask_popup_pos = 0;
    if (ask_cancelled) return 0;
    const char* k = answer;
    while (*k == ' ') ++k;
    // Gives the first non-blank character of the key in lower case. A result of 0 means cancelled,
    // or an entry whose key is blank.
    return std::tolower(static_cast<unsigned char>(*k));
}

int ask_with_template(const char* template_name, char* answer, int max, ChoiceList choices, int value_code,
                      int help_topic, int kind) {
    // No prompt or upper text is passed, so ask_layout hides the upper line and moves the controls
    // up by 16 px.
    return run_prompt(nullptr, nullptr, answer, max, choices, value_code, kind, template_name, help_topic, nullptr);
}

void ask_set_spinner(int mode, float initial, float step, float minimum, float maximum, int repeat_limit,
                     int32_t flags) {
    // Writes into the level the next prompt at this depth will claim. With all levels in use there
    // is nothing to prepare, and the call does nothing.
    PromptLevel* L = make_level(ask_depth);
    if (!L) return;
    L->spinner = uint8_t(mode);
    L->initial = initial;
    L->step = step;
    L->minimum = minimum;
    L->maximum = maximum;
    // The counters are single bytes, so larger limits are held at 255 instead of wrapping round to
    // a small number.
    L->repeat_limit = uint8_t(std::clamp(repeat_limit, 0, 255));
    L->repeat_count = 0;
    L->step_multiplier = 1;
    L->spinner_flags = flags;
    L->first_repeat_delay = uint16_t(GetDoubleClickTime());
}

int ask_text_in_graph(const char* caption, char* text, int max, int /*font_height*/, int value_code,
                      int /*alignment*/) {
    if (unattended()) {
        ask_cancelled = 0;
        // Reads the token directly without opening a level, so no answer check is applied. An
        // empty token counts as cancelled only at the end of the input.
        rd_next_token(text, max);
        if (!text[0] && input_ended()) {
            ask_cancelled = 1;
            return 0;
        }
        markup_prepare(text, max + 1);
        return 1;
    }
    // Edited in a plain prompt until the in-place editor exists; unchanged counts as cancelled.
    const std::string before = text;
    if (!ask_run(caption, nullptr, text, max, nullptr, value_code, ASK_KIND_DIALOG)) return 0;
    // The presence test matters: with no user the default text comes back unchanged, and that has
    // to count as accepted.
    if (before == text && msg_user_present()) {
        ask_cancelled = 1;
        return 0;
    }
    return 1;
}

LRESULT ask_popup_key(int character) {
    PromptLevel* L = popup_level();
    // The result is a WM_MENUCHAR reply, with the menu position in the low word and the action in
    // the high word. Without an open popup the key is ignored.
    if (!L) return LRESULT(MAKELONG(0, MNC_IGNORE));
    const char c = char(std::tolower(character & 0xFF));
    // Keeps the last two keys in order. Typing a then b gives "ab", which can match a two-letter
    // key; after the first key typed[0] is still zero and only one-letter keys can match.
    L->typed[0] = L->typed[1];
    L->typed[1] = c;
    L->typed[2] = 0;
    int pos = L->prompt && L->prompt[0] ? 2 : 0;
    bool cancel_entry = false;
    for (int i = 0; L->choices && L->choices[i]; ++i) {
        ChoiceEntry e;
        ask_parse_entry(L->choices[i], &e);
        if (e.cancel) {
            // Cancel entries were not put into the menu, so they must not advance the position.
            cancel_entry = true;
            continue;
        }
        if (!e.separator) {
            const char* k = e.key;
            while (*k == ' ') ++k;
            const size_t n = std::strlen(k);
            const bool one = n == 1 && std::tolower(static_cast<unsigned char>(k[0])) == c;
            const bool two = n == 2 && L->typed[0] && strncasecmp(k, L->typed, 2) == 0;
            if (one || two) return LRESULT(MAKELONG(pos, MNC_EXECUTE));
        }
        // Separators do take a menu position, so they are counted here although no key can choose
        // them.
        ++pos;
    }
    // Reached only if no entry has matched, so a blank closes the menu just for lists that have a
    // cancel entry.
    if (c == ' ' && cancel_entry) return LRESULT(MAKELONG(0, MNC_CLOSE));
    // Shows the keys typed so far. After a single key typed[0] is zero, so the text starts one
    // character later.
    tb_status_draw(L->typed[0] ? L->typed : L->typed + 1, 0, 0);
    return LRESULT(MAKELONG(0, MNC_IGNORE));
}

void ask_draw_choice_item(const DRAWITEMSTRUCT* item, HWND /*window*/, int /*flag*/) {
    if (!item || !item->hDC) return;
    HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    // Owner-drawn buttons are taken to be the spin arrows, and the control id decides the
    // direction.
    if (item->CtlType == ODT_BUTTON) {
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(dc, &r, face);
        DeleteObject(face);
        draw_arrow(dc, r, item->CtlID == UINT(ASK_ID_SPIN_UP));
        return;
    }
    ChoiceEntry e;
    if (item->CtlType == ODT_MENU) {
        // Menu items carry the entry text itself, while list items carry an index and need their
        // level, which is found through the list's window handle.
        ask_parse_entry(reinterpret_cast<const char*>(item->itemData), &e);
    } else {
        const PromptLevel* L = nullptr;
        for (int d = ASK_LEVELS - 1; d >= 0 && !L; --d)
            if (g.levels[d] && (g.levels[d]->list == item->hwndItem || g.levels[d]->page == item->hwndItem)) L = g.levels[d];
        const int index = int(item->itemData);
        if (!L || index < 0 || index >= choice_count(L->choices)) return;
        ask_parse_entry(L->choices[index], &e);
        if (L->check_flags && int(std::strlen(L->check_flags)) > index && L->check_flags[index] != '0') e.checked = true;
    }
    const bool selected = item->itemState & ODS_SELECTED;
    HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(dc, &r, back);
    DeleteObject(back);
    // The entry labelled "CLIPBOARD" is greyed while the clipboard holds no text. This affects
    // only the drawing; the item can still be chosen.
    const bool grey = std::strcmp(e.label, "CLIPBOARD") == 0 && !IsClipboardFormatAvailable(CF_TEXT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, grey ? GetSysColor(COLOR_GRAYTEXT) : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0));
    // The tick comes from the entry itself, from the prompt's check flags, or from the menu item's
    // state, where run_popup puts those flags.
    if (e.checked || (item->itemState & ODS_CHECKED)) draw_check(dc, r);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOut(dc, r.left + kCheckColumn, r.top + 1, e.label, int(std::strlen(e.label)));
}

void ask_reset() {
    // The levels are freed before g is cleared, or their pointers would be lost. No prompt may be
    // open at this time, since run_prompt still uses its level after the window closes.
    for (int d = 0; d < ASK_LEVELS; ++d) free_level(d);
    g = AskState{};
    ask_depth = 0;
    ask_cancelled = 0;
    ask_value_error = 0;
    ask_list_width = 0;
    ask_popup_pos = 0;
}
