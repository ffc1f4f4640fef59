// The print preview (page view): the page rendered into an in-memory metafile and played,
// scaled, into a page rectangle inside the main window, with a grey surround, scroll bars while
// zoomed and the PVMENU menu; zoom by rectangle, scrolling, the popup, the selection of a graph
// or of the page, and moving and sizing them.
#pragma once
#include <cstdint>

#include "plot/platform/platform.h"

constexpr int PAGE_VIEW_BAR_H = 11, PAGE_VIEW_BAR_V = 12;  // the scroll bars' ids
constexpr float PAGE_VIEW_MAX_ZOOM = 60.0f;
constexpr const char* PAGE_VIEW_ZOOM_LIMIT = "Can't zoom that far.";
constexpr int PAGE_VIEW_HANDLE = 6;  // side of a selection handle in pixels

struct PageViewState {
    int mode = 0;                  // 0 off, 1 being entered, 2 on
    HMETAFILE picture = nullptr;   // the page as rendered
    float zoom = 1.0f;             // 1 = the page fits the window
    int32_t scroll[2] = {0, 0};    // scroll offsets in pixels
    int32_t base[4] = {0, 0, 0, 0};     // the window's device box at fit time
    int32_t page[4] = {0, 0, 0, 0};     // the laid-out page rectangle
    int32_t clip[4] = {0, 0, 0, 0};     // where the page view may draw
    int32_t repaint[4] = {0, 0, 0, 0};  // the area a partial repaint covers
    HWND bars[2] = {nullptr, nullptr};  // horizontal, vertical
    HMENU saved_menu = nullptr;
    HMENU menu = nullptr;
    int32_t selected = 0;          // a graph's frame viewport or the page object (handle 0)
    bool has_selection = false;    // something is selected (the page object's handle is 0)
    bool resizing = false;         // a graph or the page is being moved or sized (window pixels)
    bool tools_hidden = false;     // the curve tool bar was hidden on entry
};
extern PageViewState page_view_state;
extern int& page_view_mode;
extern float& page_view_zoom;

// 1 enters the page view, 0 leaves it.
void page_view_toggle(int on);
// Leaves the page view when it is on.
void page_view_close();
// Draws the page view; rebuild renders the page again first. Mode 1: no clipping; 3: the
// repaint area becomes the object's rectangle, 5: it widens by it; 2, 3, 5 clip to it.
void page_view_paint(int rebuild, int mode, int32_t object);
void page_view_background();
void page_view_fit();
void page_view_layout();
void page_view_place_scrollbars();
// Scrolls by steps of a quarter window (simulate: only the offsets move); 1 when moved.
int page_view_scroll(int dx, int dy, int simulate);
void page_view_scroll_ranges();
// A scroll bar's WM_HSCROLL or WM_VSCROLL.
void page_view_scroll_message(WPARAM code_and_pos, UINT message);
// Zooms so that the rectangle (window pixels) fills the window. Beyond the zoom limit it shows
// and returns "Can't zoom that far." and changes nothing; null when zoomed.
const char* page_view_zoom_rect(const int32_t rect[4]);
// The right-button popup of the page view.
void page_view_popup();

// The page object's rectangle for the mouse code: in the page view the page rectangle (less
// the scroll bars while zoomed) with the last mouse point converted to window pixels.
void page_view_client_rect(const int32_t* rect, int32_t out[4]);
// Draws (select) or removes the XOR handles of a graph's page rectangle or of the page.
void page_view_select(int32_t object, int select);
void page_view_xor_frame(const int32_t rect[4], int n, int colour);
void page_view_draw_handles(const int32_t rect[4], int colour);
// The viewport's window rectangle becomes (set) or widens the repaint area.
void page_view_invalidate_object(int32_t viewport, int set);
// Plays one record of the page picture; a clip region is taken from page units to the window.
int page_view_record_callback(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);
// A graph's page rectangle, or the page's, in window pixels.
void page_view_object_rect(int32_t object, int32_t out[4]);

// A left press in the page view: moves or sizes the selected graph or the page; 0 when the
// press was not on them (it goes on to the ordinary handling).
int page_resize_graph();
// Drags the page rectangle: a resize grows the page area, a move sets the page offset.
int page_size_drag(int* result);

// Undoes a page-view record (zoom, a graph's page rectangle, the page area and offset).
struct UndoRecord;
void page_view_restore(const UndoRecord* record);

void page_view_reset();
