// Message boxes, multi-line messages, busy boxes over the graph and the Yes/No/Cancel question.
// Every box of the program goes through here, so that the suppression rules of command files,
// start-up files, remote loads and hidden runs hold in one place.
#include "plot/shell/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/out_format.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/platform.h"
#include "plot/render/rich_text.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/prompts.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/mouse.h"

// Turns a text or a set of lines into one of four outcomes: a modal OK box, a busy box drawn as a
// viewport on the page, the status line, or a report to the trace. The text and line functions
// build a string and end in show_ok_box, msg_busy_lines or msg_report_unshown, with the flags
// below and the command file state choosing between them. A busy box lives until its handle is
// given to msg_busy_clear. The Yes/No/Cancel question takes its answer from queued words, a
// default button or a real box, and signals "no answer" through ask_cancelled.
uint8_t msg_force_in_file = 0;
uint8_t msg_box_mode = 1;
uint8_t msg_status_mode = 0;

namespace {

constexpr int kBusyMinWidth = 116;
constexpr int kBusyMargin = 40;
constexpr int kBusyHeight = 45;
constexpr int kBusyBelowMiddle = 24;
constexpr int kBusyFirstLine = 26;
constexpr int kBusyFrameColour = 22;
constexpr int kBusyFillColour = 2;

// The word list ends at its first null entry, so a null in slot 0 means that nothing is queued.
bool words_queued() { return sz_word_list[0] != nullptr; }

// The platform's box breaks lines at LF; the program's texts break them at CR.
std::string box_text(const char* text) {
    std::string t = text ? text : "";
    // Erasing the CR of a CR LF pair moves the LF into slot i, and the loop then steps past it.
    // "a\r\nb\rc" becomes "a\nb\nc", so a pair never gives two breaks.
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\r') continue;
        if (i + 1 < t.size() && t[i + 1] == '\n') t.erase(i, 1);
        else t[i] = '\n';
    }
    return t;
}

// Shows an OK box, or reports the text when no user can see it.
int show_ok_box(const char* text, HWND owner) {
    // The 0 returned here differs from IDOK, which lets a caller tell an unshown box from one the
    // user closed.
    if (msg_suppressed() || !msg_user_present()) {
        msg_report_unshown(text);
        return 0;
    }
    const std::string t = box_text(text);
    return MessageBox(owner, t.c_str(), MSG_CAPTION, MB_OK);
}

std::string join_lines(const char* const* lines, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += '\r';
        text += lines[i] ? lines[i] : "";
    }
    return text;
}

// The line is recorded in the current viewport in every case, but goes to the device at once only
// while that viewport is visible and output is enabled.
void draw_busy_text(const char* line, int32_t centre_x, int32_t baseline) {
    const int n = int(std::strlen(line));
    const int w = dev_text_width(line, n);
    const int32_t x = centre_x - w / 2;
    rtext_record_text(line, x, baseline);
    if (fwe_cur && fwe_cur->visible && fwe_output_enabled()) dev_text_out(line, x, baseline, n);
}

}  // namespace

bool msg_suppressed() {
    // msg_force_in_file lifts only the command file rule; messages switched off or a remote load
    // still suppress the box.
    return (cmd_file_depth && !msg_force_in_file) || !app_messages_on || remote_running;
}

bool msg_user_present() { return app_started && app_show_window; }

void msg_report_unshown(const char* text) {
    const std::string t = box_text(text);
    // The test is <= so that an empty text still gives one blank trace line. "a\nb" has size 3:
    // start runs 0, 2, then 4, which ends the loop after two lines.
    size_t start = 0;
    while (start <= t.size()) {
        size_t end = t.find('\n', start);
        if (end == std::string::npos) end = t.size();
        trace_printf("%s\n", t.substr(start, end - start).c_str());
        start = end + 1;
    }
    if (!app_show_window) std::fprintf(stderr, "%s\n", t.c_str());
}

int msg_box(const char* text) { return show_ok_box(text, GetFocus()); }

int msg_box_id(int text_number) {
    char text[256];
    const char* s = res_string(text_number);
    if (!s) {  // nothing to show
        trace_printf("message %d has no text\n", text_number);
        return 0;
    }
    std::snprintf(text, sizeof text, "%s", s);
    return show_ok_box(text, GetActiveWindow());
}

int msg_printf(const char* format, ...) {
    char text[120];
    va_list ap;
    va_start(ap, format);
    out_vformat_n(text, sizeof text, format, ap);
    va_end(ap);
    return msg_box(text);
}

// The arguments after count must be C strings; a null one becomes an empty line. The order of the
// tests below is the rule: messages off or a remote load win over the status line, which wins over
// the busy box, which wins over the command file wait.
int msg_lines(int count, ...) {
    const char* lines[MSG_MAX_LINES];
    count = std::clamp(count, 0, 1000);
    va_list ap;
    va_start(ap, count);
    const int kept = std::min(count, MSG_MAX_LINES);
    for (int i = 0; i < kept; ++i) lines[i] = va_arg(ap, const char*);
    va_end(ap);
    const std::string text = join_lines(lines, kept);
    if (remote_running || !app_messages_on) {
        msg_report_unshown(text.c_str());
        return 0;
    }
    if (msg_status_mode && kept == 1) {
        tb_status_draw(lines[0], 0, 0);
        return 0;
    }
    // The value returned here is a viewport handle, not a button, and the caller has to pass it to
    // msg_busy_clear.
    if (msg_box_mode == 0) return int(msg_busy_lines(lines, kept));
    // With words still queued the text goes on to show_ok_box instead, which reports it without
    // the one second wait unless boxes are forced.
    if (cmd_file_depth && !words_queued()) {
        msg_report_unshown(text.c_str());  // a batch run has nobody at the status line
        msg_status_and_wait(text.c_str(), 1000);
        return 0;
    }
    return show_ok_box(text.c_str(), GetFocus());
}

// Null parts count as empty. Because the result is a single line, it can end up on the status line
// in msg_status_mode.
int msg_concat3(const char* a, const char* b, const char* c) {
    char line[80];
    std::snprintf(line, sizeof line, "%s%s%s", a ? a : "", b ? b : "", c ? c : "");
    return msg_lines(1, line);
}

int32_t msg_busy_lines(const char* const* lines, int count) {
    count = std::clamp(count, 0, MSG_MAX_LINES);
    // 0 is also what msg_busy_clear ignores, so a caller can pass the result on without testing
    // it.
    if (!app_started || count == 0) {  // no page to draw on
        msg_report_unshown(join_lines(lines, count).c_str());
        return 0;
    }
    const int32_t saved = fwe_current();
    RECT page;
    page_area_rect(&page);
    // Measure with the system font of the new viewport, so the box fits what it shows.
    const int32_t flat[4] = {page.left, page.top, page.right, page.bottom};
    const int32_t box = fwe_create_px(flat, FWE_KIND_ORDINARY);
    const int height = font_select(16, FONT_FACE_SYSTEM);
    int widest = 0;
    for (int i = 0; i < count; ++i)
        if (lines[i]) widest = std::max(widest, dev_text_width(lines[i], int(std::strlen(lines[i]))));
    const int32_t width = std::max(widest, kBusyMinWidth) + kBusyMargin;
    // On an 800 by 600 page at the origin with a widest line of 60, the width is 116 + 40 = 156
    // and the box is 322, 279, 478, 324: it sits slightly above and below the page centre.
    const int32_t cx = (page.left + page.right) / 2, cy = (page.top + page.bottom) / 2;
    int32_t r[4] = {cx - width / 2, cy + kBusyBelowMiddle - kBusyHeight, 0, cy + kBusyBelowMiddle};
    r[2] = r[0] + width;
    const int line_height = int(height * 1.2);
    // Extra lines push the top up by 60% and the bottom down by 40% of the added height. With a
    // line height of 24, three lines add 48: the top rises 28 and the bottom falls 19.
    if (count > 1) {
        const int grow = (count - 1) * line_height;
        r[1] -= int(grow * 0.6);
        r[3] += int(grow * 0.4);
    }
    fwe_set_device_rect(box, r);
    fwe_select(box);
    // With messages off the viewport still exists and its handle is still returned; only the
    // drawing is left out.
    if (app_messages_on) {
        for (int i = 0; i < 3; ++i) draw_frame_rect(r[0] + i, r[1] + i, r[2] - i, r[3] - i, kBusyFrameColour);
        draw_fill_rect(r[0] + 3, r[1] + 3, r[2] - 3, r[3] - 3, kBusyFillColour);
        fwe_set_colours(kBusyFrameColour, -2);
        for (int i = 0; i < count; ++i)
            if (lines[i]) draw_busy_text(lines[i], cx, r[1] + kBusyFirstLine + i * line_height);
    }
    // The earlier viewport is selected again so that the caller goes on drawing where it was, not
    // inside the busy box.
    if (saved >= 0 && obj_exists(saved)) fwe_select(saved);
    return box;
}

int32_t msg_busy(const char* text) { return msg_busy_lines(&text, 1); }

int32_t msg_busy_id(int text_number) {
    char text[148];
    const char* s = res_string(text_number);
    std::snprintf(text, sizeof text, "%s", s ? s : "");
    return msg_busy(text);
}

int32_t msg_busy_computing(const char* name) {
    char text[80];
    std::snprintf(text, sizeof text, "computing %s...", name ? name : "");
    return msg_busy(text);
}

// The box is hidden before it is deleted. The selection goes back to the earlier viewport only if
// that was not the box itself, whose handle is gone by then.
void msg_busy_clear(int32_t box, int refresh) {
    if (box > 0 && obj_exists(box)) {
        const int32_t saved = fwe_current();
        fwe_hide(box);
        obj_delete(box);
        if (saved != box && saved >= 0 && obj_exists(saved)) fwe_select(saved);
    }
    if (refresh && msg_status_mode) tb_status_draw(nullptr, 0, 0);
}

// The answer buffer needs room for two characters. ask_cancelled is cleared first, so afterwards
// it speaks for this question alone.
int msg_yes_no_cancel(const char* text, char* answer, int style) {
    ask_cancelled = 0;
    answer[0] = 0;
    if (cmd_file_depth || words_queued()) {
        char word[2] = "";
        rd_next_token(word, 1);
        // Only the first letter of the queued word counts, in lower case: "Yes" answers "y".
        // Letters other than y and n are passed on unchanged, so the caller must deal with them.
        word[0] = char(std::tolower(static_cast<unsigned char>(word[0])));
        trace_printf("%s %s\n", text, word[0] ? word : "(no answer)");
        if (!word[0]) ask_cancelled = 1;  // the file ended: nothing to answer with
        std::strcpy(answer, word);
        return 0;
    }
    if (!msg_user_present()) {
        msg_report_unshown(text);
        if (!app_started) {  // nobody to ask and no run to answer for: no answer
            ask_cancelled = 1;
            return 0;
        }
        // A hidden run waits for nobody: the box's default button answers, as Enter would.
        const UINT def = UINT(style) & (MB_DEFBUTTON2 | MB_DEFBUTTON3);
        if (def == MB_DEFBUTTON2) {
            std::strcpy(answer, "n");
            return IDNO;
        }
        if (def == MB_DEFBUTTON3) {
            ask_cancelled = 1;
            return IDCANCEL;
        }
        std::strcpy(answer, "y");
        return IDYES;
    }
    crosshair_erase();
    const std::string t = box_text(text);
    // The mask drops the button type and the system modal bit from style but keeps the icon and
    // default button. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124 and goes in as 0x120, so
    // the box has three buttons whatever the caller asked for.
    const int r = MessageBox(GetActiveWindow(), t.c_str(), MSG_CAPTION,
                             MB_YESNOCANCEL | MB_APPLMODAL | (UINT(style) & ~UINT(0xF | MB_SYSTEMMODAL)));
    if (r == IDYES) std::strcpy(answer, "y");
    else if (r == IDNO) std::strcpy(answer, "n");
    else ask_cancelled = 1;
    return r;
}

void msg_reset() {
    msg_force_in_file = 0;
    msg_box_mode = 1;
    msg_status_mode = 0;
}
