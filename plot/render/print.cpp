// Printing: the printer list, the Print and Page Setup commands, the print job and its abort
// dialog, and the hand-over of a finished job to its file, queue or the clipboard.
#include "plot/render/print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "plot/data/file_dialog.h"
#include "plot/data/reader.h"
#include "plot/kernel/device.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/platform.h"
#include "plot/render/marks.h"
#include "plot/render/page.h"
#include "plot/render/print_menu.h"
#include "plot/render/wmf_out.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/text_styles.h"
#include "plot/shell/toolbar.h"

PrintJob* print_job = nullptr;
std::string print_device, print_driver, print_port;
std::string print_output_name;
int print_output_kind = PRINT_TO_PRINTER;
uint8_t print_postscript = 0;
uint8_t print_to_file = 0;
uint8_t print_colour = 1;
float print_weight = 3.0f;
uint8_t print_save_selection = 0;
uint8_t print_return_to_dialog = 0;
uint8_t print_file_check = 0;
std::string print_remembered;
int print_selected = 0;
uint8_t print_ok = 0;
int32_t print_origin[2] = {0, 0};
float print_aspect = 1.0f;
int print_line_weight = 1;
bool print_dashes = false;

namespace {

// The built-in file printers come first in the list.
const char* const kFilePrinters[] = {"PostScript File,pscript,FILE:", "EPS File,eps,FILE:", "PDF File,pdf,FILE:"};
constexpr int kListMax = 27;

bool running = false;  // print_command is not re-entrant

// A document held open between the pages of one job (print_hold_begin .. print_hold_end).
struct HeldDocument {
    bool holding = false;
    PrintJob* job = nullptr;  // the printer job between its pages
    int page = 0;             // pages begun so far
    int kind = PRINT_TO_PRINTER;
};
HeldDocument held;

HMETAFILE view_picture = nullptr;  // the page view's picture, until the page view takes it

std::string trim(std::string s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && lower(s.substr(s.size() - n)) == tail;
}

// The driver a file name asks for by its extension, or null.
const char* driver_for_name(const std::string& name) {
    if (ends_with(name, ".pdf")) return "pdf";
    if (ends_with(name, ".eps")) return "eps";
    if (ends_with(name, ".ps")) return "pscript";
    return nullptr;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A relative output name read from a file is taken in that file's folder.
std::string resolve_output(const std::string& name) {
    if (name.empty() || name[0] == '/' || !rd_in_command_file() || app_reading_file.empty()) return name;
    return folder_of(app_reading_file) + "/" + name;
}

// Makes the temporary file a job is written to, beside its final name: a job that fails or is
// cancelled leaves an old file of that name as it was. Refuses a final name that exists but
// is no regular file (a device or a folder must never be replaced).
bool make_temp_beside(const std::string& path, std::string* temp) {
    temp->clear();
    struct stat st {};
    mode_t mode = 0666;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    std::string t = folder_of(path) + "/.qm-print-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    fchmod(fd, mode);
    close(fd);
    *temp = buf.data();
    return true;
}

// The printer chosen by entry text, made current.
void choose_entry(const std::string& entry) {
    std::string parts[3];
    print_split_triple(entry.c_str(), parts);
    print_same_printer(parts, 1);
}

void ensure_current_printer() {
    if (!print_device.empty()) return;
    if (print_save_selection && !print_remembered.empty()) {
        choose_entry(print_remembered);
        return;
    }
    char device[81] = "";
    GetProfileString("windows", "device", "", device, sizeof device);
    choose_entry(device[0] ? device : kFilePrinters[0]);
}

bool is_file_printer() { return print_port == "FILE:" || print_port.empty(); }

void set_job_driver(const char* driver) {
    for (const char* e : kFilePrinters) {
        std::string parts[3];
        print_split_triple(e, parts);
        if (parts[1] == driver) print_same_printer(parts, 1);
    }
}

// The abort procedure of a printer job: the dialog's messages are handled between bands.
BOOL abort_proc(HDC, int) { return print_abort_pump() ? TRUE : FALSE; }

const DialogItemTemplate kAbortItems[] = {
    {"STATIC", 10, "Sending graph to", SS_CENTER, 0, 5, 6, 130, 8},
    {"STATIC", 11, "", SS_CENTER | SS_NOPREFIX, 0, 5, 16, 130, 8},
    {"STATIC", 12, "", SS_CENTER | SS_NOPREFIX, 0, 5, 26, 130, 8},
    {"BUTTON", IDCANCEL, "Cancel", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 45, 40, 50, 14},
};
const DialogTemplate kAbortDialog{"ABDB", "Printing Graph", DS_MODALFRAME | WS_POPUP | WS_CAPTION,
                                  40, 40, 140, 60, "MS Sans Serif", 8, kAbortItems, int(std::size(kAbortItems))};

void message_error(const char* text) {
    if (msg_suppressed() || !msg_user_present()) {
        msg_report_unshown(text);
        return;
    }
    MessageBox(GetActiveWindow(), text, MSG_CAPTION, MB_OK | MB_ICONERROR);
}

void close_abort_dialog(PrintJob* job) {
    if (!job || !job->abort_dialog) return;
    if (app_main_window) {
        EnableWindow(app_main_window, TRUE);
        SetFocus(app_main_window);
    }
    DestroyWindow(job->abort_dialog);
    job->abort_dialog = nullptr;
}

// Finishes a file job: the temporary file becomes the final file only after a good end.
void finish_file(PrintJob* job, bool ok) {
    if (job->temp_path.empty()) return;
    if (ok && std::rename(job->temp_path.c_str(), job->final_path.c_str()) == 0) {
        trace_printf("printed to %s\n", job->final_path.c_str());
    } else {
        if (ok) msg_printf("error: could not copy <%s> to <%s>", job->temp_path.c_str(), job->final_path.c_str());
        unlink(job->temp_path.c_str());
    }
    job->temp_path.clear();
}

bool start_printer_job(PrintJob* job) {
    job->on_text = "on " + print_output_name;
    std::string output = print_output_name;
    if (print_to_file) {
        job->final_path = print_output_name;
        if (!make_temp_beside(job->final_path, &job->temp_path)) return false;
        output = job->temp_path;
    }
    job->dc = print_printer_setup(1);
    if (!job->dc) return false;
    HDC dc = job->dc;
    page_resolution[0] = GetDeviceCaps(dc, LOGPIXELSX);
    page_resolution[1] = GetDeviceCaps(dc, LOGPIXELSY);
    page_res_ratio = page_resolution[0] > 0 ? float(page_resolution[1]) / float(page_resolution[0]) : 1.0f;
    job->bands = (GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING) != 0;
    job->offset[0] = int32_t(page_offset[0] * float(page_resolution[0]));
    job->offset[1] = int32_t(page_offset[1] * float(page_resolution[1]));
    if (job->offset[0] || job->offset[1]) OffsetViewportOrgEx(dc, job->offset[0], job->offset[1], nullptr);
    SetAbortProc(dc, abort_proc);
    if (app_main_window && app_show_window) {
        job->abort_dialog = CreateDialogIndirectParam(nullptr, &kAbortDialog, app_main_window, print_abort_dialog_proc, 0);
        if (job->abort_dialog) {
            ShowWindow(job->abort_dialog, SW_SHOW);
            EnableWindow(app_main_window, FALSE);
        }
    }
    print_ok = 1;  // the abort procedure answers this while the document starts
    // A queue job names no output: the layer would take the queue's name for a file.
    DOCINFO info{sizeof(DOCINFO), "Quilmera", print_to_file ? output.c_str() : nullptr, nullptr, 0};
    const int ret = StartDoc(dc, &info);
    trace_printf("ret:  %d  ... eparm[2]:  %s\n", ret, output.c_str());
    if (ret <= 0) return false;
    job->started = true;
    return StartPage(dc) > 0;
}

bool start_metafile_job(PrintJob* job) {
    if (job->kind == PRINT_TO_METAFILE) {
        job->final_path = held.holding ? print_numbered_name(print_output_name, held.page) : print_output_name;
        if (!make_temp_beside(job->final_path, &job->temp_path)) return false;
    }
    job->dc = gdi_metafile_dc_create(nullptr, WMF_UNITS_PER_INCH);
    if (!job->dc) return false;
    // Placeholders that the placeable writer replaces with the drawn extent; the page view
    // plays its picture with a mapping of its own.
    if (job->kind != PRINT_TO_PAGE_VIEW) {
        SetWindowOrgEx(job->dc, 4, 5, nullptr);
        SetWindowExtEx(job->dc, 6, 7, nullptr);
        SetMapMode(job->dc, MM_ANISOTROPIC);
    }
    page_resolution[0] = page_resolution[1] = WMF_UNITS_PER_INCH;
    page_res_ratio = 1.0f;
    return true;  // a metafile prints once its DC exists
}

}  // namespace

std::vector<std::string> print_printer_list() {
    std::vector<std::string> list(std::begin(kFilePrinters), std::end(kFilePrinters));
    for (const std::string& q : gdi_printer_list())
        if (int(list.size()) < kListMax) list.push_back(q.substr(0, q.find(',') + 61));
    list.push_back(PRINT_METAFILE_ENTRY);
    return list;
}

void print_split_triple(const char* text, std::string parts[3]) {
    for (int i = 0; i < 3; ++i) parts[i].clear();
    std::string t = text ? text : "";
    int i = 0;
    size_t start = 0;
    while (i < 3) {
        const size_t comma = i < 2 ? t.find(',', start) : std::string::npos;
        parts[i++] = trim(t.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

int print_same_printer(const std::string parts[3], int set) {
    if (parts[0] == print_device && parts[1] == print_driver && parts[2] == print_port) return 1;
    if (set) {
        print_device = parts[0];
        print_driver = parts[1];
        print_port = parts[2];
        print_postscript = lower(print_driver) != "pdf" ? 1 : 0;
    }
    return 0;
}

int print_move_file(const char* source, const char* destination, int message, const char* display) {
    struct stat a {}, b {};
    // One file under two names must not be copied onto itself.
    if (stat(source, &a) != 0) return 0;
    if (stat(destination, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return 0;
    std::string temp;
    bool ok = make_temp_beside(destination, &temp);
    std::FILE* in = ok ? std::fopen(source, "rb") : nullptr;
    std::FILE* out = in ? std::fopen(temp.c_str(), "wb") : nullptr;
    size_t total = 0;
    ok = in && out;
    char block[512];
    while (ok) {
        const size_t n = std::fread(block, 1, sizeof block, in);
        if (n == 0) break;
        ok = std::fwrite(block, 1, n, out) == n;
        total += n;
    }
    if (in) {
        ok = ok && !std::ferror(in);
        std::fclose(in);
    }
    if (out) ok = (std::fclose(out) == 0) && ok;
    ok = ok && total > 0 && std::rename(temp.c_str(), destination) == 0;
    if (!ok && !temp.empty()) unlink(temp.c_str());
    if (ok) unlink(source);
    if (message) {
        if (ok) msg_printf("%s saved as <%s>", display ? display : "", destination);
        else msg_printf("error: could not copy <%s> to <%s>", source, destination);
    }
    return ok ? 1 : 0;
}

HDC print_printer_setup(int mode) {
    DEVMODE dm{};
    DocumentProperties(nullptr, nullptr, print_device.c_str(), &dm, nullptr, DM_OUT_BUFFER);
    dm.dmFields |= DM_ORIENTATION | DM_COLOR;
    dm.dmOrientation = page_orientation == 1 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    dm.dmColor = print_colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    if (mode != 1) return nullptr;  // the page setup of the system has nothing more to set here
    const std::string& output = print_job && !print_job->temp_path.empty() ? print_job->temp_path : print_output_name;
    const char* device = is_file_printer() ? "file" : print_device.c_str();
    return CreateDC(print_driver.c_str(), device, output.empty() ? nullptr : output.c_str(), &dm);
}

void print_report_failure() { message_error("Unable to start print job"); }

namespace {

// The next page of a held printer document.
bool resume_held_job() {
    PrintJob* job = held.job;
    held.job = nullptr;
    delete print_job;
    print_job = job;
    print_line_weight = std::clamp(int(print_weight), 1, 20);
    page_res_ratio = page_resolution[0] > 0 ? float(page_resolution[1]) / float(page_resolution[0]) : 1.0f;
    print_ok = 1;  // the abort procedure answers this while the page starts
    if (StartPage(job->dc) <= 0) print_ok = 0;
    return print_ok != 0;
}

}  // namespace

namespace {

// Opens a new job of the current output kind. False, with no job left, when not even its DC
// could be made; a job whose document did not start stays, with printing stopped.
bool open_new_job(bool* good) {
    delete print_job;
    print_job = new PrintJob;
    PrintJob* job = print_job;
    job->kind = print_output_kind;
    job->name = app_reading_file.empty() ? "Graph" : app_reading_file;
    print_ok = 0;
    print_origin[0] = print_origin[1] = 0;
    page_res_ratio = 1.0f;
    print_line_weight = std::clamp(int(print_weight), 1, 20);
    // A file printer, or a queue whose output was sent to a file ("Print to file").
    print_to_file = job->kind == PRINT_TO_PRINTER && (is_file_printer() || print_output_name.find('/') != std::string::npos) ? 1 : 0;
    *good = job->kind == PRINT_TO_PRINTER ? start_printer_job(job) : start_metafile_job(job);
    print_ok = *good ? 1 : 0;
    if (*good) return true;
    print_report_failure();
    print_line_weight = 1;
    if (job->dc) return true;
    close_abort_dialog(job);
    if (!job->temp_path.empty()) unlink(job->temp_path.c_str());
    delete job;
    print_job = nullptr;
    if (!held.holding) print_output_kind = PRINT_TO_PRINTER;
    return false;
}

}  // namespace

bool print_begin() {
    if (held.holding) ++held.page;
    bool good = false;
    if (held.holding && held.job) good = resume_held_job();
    else if (!open_new_job(&good)) return false;
    PrintJob* job = print_job;
    print_origin[0] = job->offset[0];
    print_origin[1] = job->offset[1];
    print_aspect = page_res_ratio;
    // The page object covers the paper while the job runs.
    float paper_f[4];
    page_paper_rect(paper_f);
    const int32_t paper[4] = {0, 0, int32_t(paper_f[2]), int32_t(paper_f[3])};
    if (fwe_top) {
        fwe_rect(fwe_top->handle, job->saved_box);
        fwe_set_device_rect(fwe_top->handle, paper);
    }
    std::memcpy(job->saved_dev_box, dev_box, sizeof dev_box);
    // Colours: black and white draws every colour black but the background colours.
    std::memcpy(job->saved_map, fwe_colour_map, sizeof job->saved_map);
    job->saved_device_map = fwe_device_map_on;
    if (!print_colour)
        for (int c = 0; c < FWE_COLOURS; ++c)
            if (c != 19) fwe_colour_map[c] = (c == 0 || c == 20 || c == 21) ? 0 : 22;
    fwe_device_map_on = print_colour != 0;
    cstyle_device_colour = print_colour;
    cstyle_postscript = job->kind == PRINT_TO_PRINTER && print_postscript ? 1 : 0;
    fwe_device_kind = FWE_DEVICE_PRINT;
    job->state.new_frame = 1;
    dev_push_state(job->dc, &job->state, paper);
    dev_set_device_box(paper);
    dl_recording = false;
    return good;
}

void print_end() {
    PrintJob* job = print_job;
    if (!job) return;
    int32_t extent[4];
    std::memcpy(extent, draw_extent, sizeof extent);
    print_line_weight = 1;
    print_output_kind = job->kind;
    dev_polyline_flush();
    std::memcpy(fwe_colour_map, job->saved_map, sizeof job->saved_map);
    fwe_device_map_on = job->saved_device_map;
    cstyle_device_colour = 1;
    cstyle_postscript = 0;
    dl_recording = true;
    dev_pop_state(&job->state);
    std::memcpy(dev_box, job->saved_dev_box, sizeof dev_box);
    if (fwe_top) fwe_set_device_rect(fwe_top->handle, job->saved_box);
    fwe_device_kind = FWE_DEVICE_SCREEN;
    print_origin[0] = print_origin[1] = 0;
    if (job->kind != PRINT_TO_PRINTER) {
        HMETAFILE mf = CloseMetaFile(job->dc);
        job->dc = nullptr;
        extent[0] -= 50;
        extent[1] -= 50;
        extent[2] += 50;
        extent[3] += 50;
        if (job->kind == PRINT_TO_METAFILE) {
            if (print_ok && mf) wmf_write_placeable(mf, extent, job->temp_path, job->final_path);
            else if (!job->temp_path.empty()) unlink(job->temp_path.c_str());
        } else if (job->kind == PRINT_TO_PAGE_VIEW) {
            if (view_picture) DeleteMetaFile(view_picture);
            view_picture = print_ok ? mf : nullptr;  // held for the page view to play
            if (view_picture) mf = nullptr;
        } else if (print_ok && mf) {
            wmf_to_clipboard(mf, extent);
        }
        if (mf) DeleteMetaFile(mf);
    } else if (held.holding && print_ok && EndPage(job->dc) > 0) {
        // The page is done; the document stays open for the next one.
        trace_printf("print job page %d ended\n", held.page);
        held.job = job;
        print_job = nullptr;
        return;
    } else if (held.holding && print_ok) {
        print_ok = 0;  // EndPage failed: the document is abandoned
        message_error(gdi_print_error()[0] ? gdi_print_error() : "Unable to start print job");
        trace_printf("print job cancelled\n");
        AbortDoc(job->dc);
        close_abort_dialog(job);
        DeleteDC(job->dc);
        job->dc = nullptr;
        finish_file(job, false);
    } else {
        bool ok = false;
        if (print_ok) {
            const int page = EndPage(job->dc);
            const int doc = page > 0 ? EndDoc(job->dc) : SP_ERROR;
            ok = page > 0 && doc > 0;
            trace_printf("print job ended: page %d, document %d\n", page, doc);
            if (!ok) message_error(gdi_print_error()[0] ? gdi_print_error() : "Unable to start print job");
        } else if (job->started) {
            trace_printf("print job cancelled\n");
            AbortDoc(job->dc);
        }
        close_abort_dialog(job);
        DeleteDC(job->dc);
        job->dc = nullptr;
        finish_file(job, ok);
    }
    delete job;
    print_job = nullptr;
    if (!held.holding) print_output_kind = PRINT_TO_PRINTER;
}

void print_hold_begin() {
    held = HeldDocument{};
    held.holding = true;
    held.kind = print_output_kind;
}

void print_hold_end() {
    PrintJob* job = held.job;
    held.holding = false;
    held.job = nullptr;
    if (job) {
        bool ok = false;
        if (print_ok) {
            const int doc = EndDoc(job->dc);
            ok = doc > 0;
            trace_printf("print job ended: %d pages, document %d\n", held.page, doc);
            if (!ok) message_error(gdi_print_error()[0] ? gdi_print_error() : "Unable to start print job");
        } else {
            trace_printf("print job cancelled\n");
            AbortDoc(job->dc);
        }
        close_abort_dialog(job);
        DeleteDC(job->dc);
        job->dc = nullptr;
        finish_file(job, ok);
        delete job;
    }
    held = HeldDocument{};
    print_output_kind = PRINT_TO_PRINTER;
}

std::string print_numbered_name(const std::string& name, int page) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string number = "-" + std::to_string(page);
    return has_ext ? name.substr(0, dot) + number + name.substr(dot) : name + number;
}

HMETAFILE print_take_page_view_picture() {
    HMETAFILE mf = view_picture;
    view_picture = nullptr;
    return mf;
}

bool print_abort_dialog_open() { return print_job && print_job->abort_dialog; }

int print_abort_pump() {
    MSG m;
    while (print_ok && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (print_job && print_job->abort_dialog && IsDialogMessage(print_job->abort_dialog, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return print_ok;
}

INT_PTR print_abort_dialog_proc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        if (print_job) {
            SetDlgItemText(dialog, 11, print_job->name.c_str());
            SetDlgItemText(dialog, 12, print_job->on_text.c_str());
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL) {
            print_ok = 0;
            close_abort_dialog(print_job);
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

namespace {

// Asks for a file name (in a command file: the next word); false when none was given.
bool ask_file_name(const char* prompt, std::string* out) {
    char name[APP_PATH_MAX] = "";
    if (!rd_in_command_file() && !sz_word_list[0] && msg_user_present()) {
        // Interactively the Save box asks (and asks before overwriting).
        fdlg_ask_file_name(prompt, name, sizeof name, FDLG_SAVE);
        if (fdlg_state.cancelled || !name[0]) return false;
        *out = name;
        return true;
    }
    ask_string(prompt, name, sizeof name - 1);
    if (ask_cancelled || !name[0]) return false;
    *out = resolve_output(name);
    return true;
}

// Prints the page to the current printer (to its file when it is a file printer).
void print_now() {
    if (print_output_kind == PRINT_TO_PRINTER &&
        ((is_file_printer() && print_output_name.empty()) || print_output_name == "FILE:"))
        if (!ask_file_name("Print to file:", &print_output_name)) return;
    page_render(print_output_kind == PRINT_TO_METAFILE ? "Creating Metafile..." : "Printing...");
}

// The command-file form: one word instead of the dialog.
void print_from_word(const char* word) {
    const std::vector<std::string> list = print_printer_list();
    const std::string w = word;
    const bool digits = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {  // choose entry n (from 1) and remember it, without printing
        const int n = std::atoi(word);
        if (n >= 1 && n <= int(list.size()) && list[size_t(n) - 1] != PRINT_METAFILE_ENTRY) {
            choose_entry(list[size_t(n) - 1]);
            print_selected = n - 1;
            print_remembered = list[size_t(n) - 1];
            print_output_name = print_port;
        }
        return;
    }
    if (lower(w) == "w") {
        std::string name;
        if (!ask_file_name("Metafile name:", &name)) return;
        print_output_kind = PRINT_TO_METAFILE;
        print_output_name = name;
        print_now();
        return;
    }
    if (w.size() == 1) {
        if (print_output_name.empty()) print_output_name = print_port;
        print_now();
        return;
    }
    // A longer word is the output file; its extension may choose the file printer.
    const std::string saved[3] = {print_device, print_driver, print_port};
    if (const char* driver = driver_for_name(w)) set_job_driver(driver);
    else if (!is_file_printer()) set_job_driver("pscript");
    const std::string saved_output = print_output_name;
    print_output_name = resolve_output(w);
    print_now();
    print_output_name = saved_output;
    print_same_printer(saved, 1);
}

}  // namespace

namespace {

// The settings a cancelled dialog puts back.
struct SavedSettings {
    float sizes[5];
    float area[2];
    uint8_t save_selection, colour;
    int orientation;
    float weight;
};

SavedSettings save_settings() {
    SavedSettings s{};
    for (int k = 0; k < 5; ++k) s.sizes[k] = style_stored_size(k);
    s.area[0] = page_size[0];
    s.area[1] = page_size[1];
    s.save_selection = print_save_selection;
    s.colour = print_colour;
    s.orientation = page_orientation;
    s.weight = print_weight;
    return s;
}

void restore_settings(const SavedSettings& s) {
    page_size[0] = s.area[0];
    page_size[1] = s.area[1];
    print_save_selection = s.save_selection;
    print_colour = s.colour;
    page_orientation = s.orientation;
    print_weight = s.weight;
    style_apply_text_settings(nullptr, s.sizes, nullptr);
}

// The entry chosen in the dialog: the metafile entry asks for its file; a printer becomes
// current. False when nothing is to be printed.
bool take_chosen_entry(const std::vector<std::string>& list, int result) {
    if (print_selected < 0 || print_selected >= int(list.size())) return false;
    const std::string& entry = list[size_t(print_selected)];
    if (entry == PRINT_METAFILE_ENTRY) {
        if (result == PRINT_RESULT_CLOSE) return false;  // the close box keeps the printer
        std::string name;
        if (!ask_file_name("Metafile name:", &name)) return false;
        print_output_kind = PRINT_TO_METAFILE;
        print_output_name = name;
        return true;
    }
    if (print_save_selection || result == PRINT_RESULT_CHOOSE) print_remembered = entry;
    choose_entry(entry);
    print_output_name = print_file_check ? "FILE:" : print_port;
    return true;
}

void run_dialog(const char* template_name) {
    const std::vector<std::string> list = print_printer_list();
    // The check boxes are kept in the settings: 502 "Save selection", 506 "Return to dialog",
    // 507 "Print to file".
    print_save_selection = app_settings.print_dialog_option ? 1 : 0;
    print_return_to_dialog = app_settings.page_setup_options[0] ? 1 : 0;
    print_file_check = app_settings.page_setup_options[1] ? 1 : 0;
    const SavedSettings saved = save_settings();
    const int result = print_run_dialog(template_name, list);
    if (result == PRINT_RESULT_CANCEL) restore_settings(saved);
    app_settings.print_dialog_option = print_save_selection;
    app_settings.page_setup_options[0] = print_return_to_dialog;
    app_settings.page_setup_options[1] = print_file_check;
    if (result == PRINT_RESULT_CANCEL) return;
    const bool chosen = !template_name && take_chosen_entry(list, result);
    switch (result) {
    case PRINT_RESULT_PRINT:
        if (chosen) print_now();
        break;
    case PRINT_RESULT_MULTI_PAGE:
        if (chosen) print_multi_page(1);
        break;
    case PRINT_RESULT_CHOOSE:
        app_command(107, 0);  // the preview
        break;
    default: break;  // the close box
    }
    if (print_output_kind == PRINT_TO_METAFILE && !print_job) print_output_kind = PRINT_TO_PRINTER;
}

}  // namespace

void print_command(const char* template_name) {
    if (running) return;
    running = true;
    if (!template_name) ensure_current_printer();
    const bool unattended = rd_in_command_file() || sz_word_list[0];
    if (template_name && (unattended || !msg_user_present())) {
        // Page Setup without anybody to answer it: the values stay as they are.
        trace_printf("page setup: %g x %g in, %s, %s, line weight %g\n", page_size[0], page_size[1],
                     page_orientation ? "portrait" : "landscape", print_colour ? "colour" : "black and white",
                     print_weight);
    } else if (unattended) {
        char word[APP_PATH_MAX] = "";
        rd_next_token(word, sizeof word - 1);
        if (word[0]) print_from_word(word);
    } else if (!msg_user_present()) {
        // An embedded or hidden run prints without the dialog, to the current printer.
        if (print_output_name.empty()) print_output_name = print_port;
        print_now();
    } else {
        run_dialog(template_name);
    }
    running = false;
}

void print_command_now() {
    if (running) return;
    running = true;
    ensure_current_printer();
    if (print_output_name.empty()) print_output_name = print_port;
    print_now();
    running = false;
}

void print_reset() {
    if (print_job) {
        if (print_job->dc) DeleteDC(print_job->dc);
        if (!print_job->temp_path.empty()) unlink(print_job->temp_path.c_str());
        delete print_job;
    }
    print_job = nullptr;
    print_device.clear();
    print_driver.clear();
    print_port.clear();
    print_output_name.clear();
    print_output_kind = PRINT_TO_PRINTER;
    print_postscript = 0;
    print_to_file = 0;
    print_colour = 1;
    print_weight = 3.0f;
    print_save_selection = 0;
    print_return_to_dialog = 0;
    print_file_check = 0;
    print_preview_command = 0;
    if (held.job) {
        if (held.job->dc) DeleteDC(held.job->dc);
        if (!held.job->temp_path.empty()) unlink(held.job->temp_path.c_str());
        delete held.job;
    }
    held = HeldDocument{};
    if (view_picture) DeleteMetaFile(view_picture);
    view_picture = nullptr;
    print_remembered.clear();
    print_selected = 0;
    print_ok = 0;
    print_origin[0] = print_origin[1] = 0;
    print_aspect = 1.0f;
    print_line_weight = 1;
    print_dashes = false;
    running = false;
}
