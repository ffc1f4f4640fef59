// Printing and page setup: the printer list (built-in PostScript, EPS and PDF file printers,
// the CUPS queues, "Windows Metafile"), the Print and Page Setup commands with their command-
// file form, the print job between print_begin and print_end with its abort dialog, and the
// placeable metafile output. Output files replace an old file only when the job ended well.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plot/kernel/device.h"
#include "plot/platform/win_types.h"

// Output kinds.
constexpr int PRINT_TO_PRINTER = 0, PRINT_TO_METAFILE = 1, PRINT_TO_CLIPBOARD = 2, PRINT_TO_PAGE_VIEW = 4;
constexpr const char* PRINT_METAFILE_ENTRY = "Windows Metafile";

// One print job, kept while the output is open.
struct PrintJob {
    HDC dc = nullptr;
    HWND abort_dialog = nullptr;
    int32_t offset[2] = {0, 0};  // page offset in device units
    int32_t saved_box[4] = {0, 0, 0, 0};  // the page object's box before the job
    int32_t saved_dev_box[4] = {0, 0, 0, 0};
    std::string name;             // the job name shown in the abort dialog
    std::string on_text;          // "on %s" with the output name
    std::string final_path;       // a file job: the name the finished file gets
    std::string temp_path;        // ... and the temporary file beside it that is written
    int kind = PRINT_TO_PRINTER;
    bool bands = false;
    bool started = false;         // StartDoc succeeded
    uint8_t saved_map[28] = {};
    bool saved_device_map = false;
    DeviceStateSave state{};
};

extern PrintJob* print_job;            // the open job, or null
extern std::string print_device, print_driver, print_port;  // the current printer
extern std::string print_output_name;  // the port or a file name
extern int print_output_kind;
extern uint8_t print_postscript;       // the current driver writes PostScript
extern uint8_t print_to_file;          // the output name is a file
extern uint8_t print_colour;           // 1 colour, 0 black and white
extern float print_weight;             // line weight for output (1 to 20)
extern uint8_t print_save_selection;   // remember the chosen printer
extern uint8_t print_return_to_dialog;
extern uint8_t print_file_check;       // "Print to &file"
extern std::string print_remembered;   // the remembered printer "name,driver,port"
extern int print_selected;             // index of the chosen list entry
extern uint8_t print_ok;               // the job is printing ("printing goes on")
// Used by the drawing code while a job is open.
extern int32_t print_origin[2];  // the job's origin offset
extern float print_aspect;       // vertical / horizontal resolution of the printer
extern int print_line_weight;
extern bool print_dashes;

// The printer list: file printers, CUPS queues, then the metafile entry.
std::vector<std::string> print_printer_list();
// Splits "name, driver, port" into three trimmed parts (missing parts empty).
void print_split_triple(const char* text, std::string parts[3]);
// 1 when the parts are the current printer; otherwise 0 and, with set, they become current.
int print_same_printer(const std::string parts[3], int set);
// Copies source to destination (through a temporary file beside it) and deletes the source
// when every byte arrived; with message, reports the result. Returns 1 when moved.
int print_move_file(const char* source, const char* destination, int message, const char* display_name);

// The Print (template null) and Page Setup ("QM_PGSET") commands.
void print_command(const char* template_name);
// Prints the page to the current printer without the dialog ("Print now").
void print_command_now();

// Results of the Print and Page Setup dialogs. The close box has a result of its own: it takes
// the chosen printer but neither prints, nor previews, nor asks for a metafile name.
constexpr int PRINT_RESULT_PRINT = 1, PRINT_RESULT_CANCEL = 3, PRINT_RESULT_CHOOSE = 4,
              PRINT_RESULT_MULTI_PAGE = 5, PRINT_RESULT_CLOSE = 6;
// The command that reopens the dialog a preview came from: 105 (Print), 119 (Page Setup with
// "Return to dialog"), 0 none.
extern int print_preview_command;
// Runs the dialog of the template (null: QM_PRINT) over the printer list; returns its result.
int print_run_dialog(const char* template_name, const std::vector<std::string>& list);
INT_PTR print_dialog_proc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
// Line weight, print area and (in Page Setup) the text sizes from the dialog's fields.
void print_read_dialog(HWND dialog, int flag);
// "1" to "9" in the combo box, its text the value ("%g") when positive, at most 2 characters.
void print_fill_digit_combo(HWND dialog, int id, float value);
// Posts the command of the dialog the preview came from (119 Page Setup, else 105 Print).
void print_reopen_dialog();
// Opens the output of the current settings; false when the job could not start.
bool print_begin();
void print_end();
// Makes the printer DC (mode 1); mode 2, the system page setup, has nothing to set here.
HDC print_printer_setup(int mode);

// The abort dialog of a printer job and its pump.
bool print_abort_dialog_open();
int print_abort_pump();
INT_PTR print_abort_dialog_proc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// Reports a job that could not start ("Unable to start print job").
void print_report_failure();

// Several pages as one job: between print_hold_begin and print_hold_end, print_end of a
// printer job ends its page and keeps the document open, and the next print_begin starts a
// new page in it (one PostScript or PDF file of several pages); metafile jobs write numbered
// files "name-1.wmf", "name-2.wmf", ... instead of one name over and over.
void print_hold_begin();
// Ends the held document: finished when printing went on, else abandoned (the old file stays).
void print_hold_end();
// The file name of page n (from 1) of a held metafile job.
std::string print_numbered_name(const std::string& name, int page);

// The page view's picture that the last job of kind PRINT_TO_PAGE_VIEW left, with the paper
// extent it was drawn on; the caller owns it (null when none).
HMETAFILE print_take_page_view_picture();

// Puts the print settings back to their start values (tests).
void print_reset();
