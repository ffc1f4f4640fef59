// Drag tracking: the one drag loop that every interactive drag runs through (rubber bands,
// moves, resizes, rotations, the tool-bar press, moving data points and curves), the moves
// of already drawn objects by shifting their recorded drawing, the rotated-rectangle geometry
// of rotated notes, and the pointer position helpers.
#pragma once
#include <cstdint>

// Drag modes.
constexpr int DRAG_LINE = 1;
constexpr int DRAG_RECT = 3;
constexpr int DRAG_TOOLBAR = 17;
constexpr int DRAG_ROTATE = 25;
constexpr int DRAG_OBJECT = 30;
constexpr int DRAG_POINT_BAND = 100;
constexpr int DRAG_CURVE = 101;

// Modifier bits.
constexpr uint8_t DRAG_MOVE_WHOLE = 0x01;  // the whole rectangle follows
constexpr uint8_t DRAG_AXIS_LOCK = 0x02;   // (exactly this value) Shift locks a line to one axis
constexpr uint8_t DRAG_KEEP_Y = 0x04;      // only x2 follows
constexpr uint8_t DRAG_KEEP_X = 0x08;      // only y2 follows
constexpr uint8_t DRAG_SYMMETRIC = 0x10;   // resize about the centre
constexpr uint8_t DRAG_SNAP = 0x20;        // rotation snaps to 10 degrees

// Results of drag_track.
constexpr int DRAG_RELEASED = 0;
constexpr int DRAG_DELETE = 1;
constexpr int DRAG_CANCEL = 27;

// The state of the running drag (one at a time).
struct DragState {
    int32_t* rect = nullptr;   // the caller's rectangle; (x2, y2) is the moving corner
    uint8_t mode = 0;
    uint8_t colour = 0;
    uint8_t normalise = 0;     // order the corners when the drag ends
    float start_aspect = 0;    // width / height at the start, 0 for a zero height
    int32_t grab[2] = {0, 0};  // pointer minus the moving corner's reference at the start
    int32_t warp_back[2] = {0, 0};  // pointer minus the moving corner before the warp
    int32_t centre[2] = {0, 0};     // rotation centre
    int32_t copy[4] = {0, 0, 0, 0};      // rectangle kept by drag_centre_on_rect
    int32_t baseline[4] = {0, 0, 0, 0};  // baseline of the rotated rectangle
    int32_t start_angle = 0;
    int8_t axis_lock = -1;     // -1 undecided, 0 vertical, 1 horizontal
    uint8_t modifiers = 0;
    uint8_t show_size = 0;     // 1 or 2: the status line shows the rectangle's size
    int32_t angle = 0;         // rotation in degrees (mode 25); 0 when no drag runs
    uint8_t running = 0;       // the loop runs; cleared by the button going up or a key
    uint8_t end_key = 0;       // 0 released, 1 Delete or Backspace, else the key's character
    uint8_t drawn = 0;         // the band is on the screen
    uint8_t warp = 1;          // warp the pointer onto the moving corner (cleared per drag)
    int32_t offset_band[4] = {0, 0, 0, 0};  // object edges from the grab point; after a move
                                            // its first two words hold the offset moved
    bool active = false;       // a drag loop runs (lines are drawn straight, not batched)
    uint8_t hint_suppressed = 0;  // the band waits for the hint (it draws once shown)
    uint8_t toolbar_button = 0;   // mode 17: the pressed button's index
    uint8_t toolbar_drawn = 0xFF; // mode 17: the state last drawn (0 raised, 1 pressed)
    uint8_t select_lines = 0;     // the select-mode cursor lines (drag_move_object turns them off)
    int32_t band_centre[2] = {0, 0};          // mode 25: the centre and rectangle the band turns
    int32_t band_copy[4] = {0, 0, 0, 0};
    uint8_t frames_fixed = 0;     // frame opcodes stay where they are while shifting
    bool in_loop = false;         // drag_track's loop (and its last erase) runs
};
extern DragState drag_state;

// The names the window procedure and the pickers use.
extern uint8_t& drag_key_wait;  // the drag loop runs (DragState.running)
extern uint8_t& drag_end_key;   // the key that ended it: 0 released, 1 Delete or Backspace
extern bool& drag_mode_active;  // a drag loop draws its band right now

// The loop and its band.
int drag_track(int32_t rect[4], int mode, int normalise, int colour, const int32_t* clip, int keep_cursor);
void drag_on_mouse_move();
void drag_draw_band(int draw);
void drag_draw_rotation();
void drag_keep_aspect(int32_t rect[4], float aspect);
// Ends a running drag as cancelled (the capture or the activation was lost).
void drag_cancel();

// Moving and resizing rectangles and objects.
int drag_rect_interactive(int32_t rect[4], float aspect, const int32_t* clip, int no_move, int symmetric);
int drag_move_object(int rect_mode, int32_t* rect, const int32_t* clip);

// Shifting recorded drawing by (-dx, -dy).
void drag_shift_object(int32_t handle, int32_t dx, int32_t dy, int mode);
struct ViewportRecord;
struct DisplayBlock;
void drag_shift_tree(ViewportRecord* first, int32_t dx, int32_t dy, int mode);
void drag_shift_viewport(ViewportRecord* vp, int32_t dx, int32_t dy, int mode);
void drag_shift_blocks(DisplayBlock* first, int32_t dx, int32_t dy);
int32_t drag_shift_along_axis(int32_t handle, double a, double b, int axis);
void drag_swap_display_lists(int32_t a, int32_t b);
// While set, frame opcodes stay where they are (scrolling contour curves with labels).
extern uint8_t& drag_frames_fixed;

// Rotated rectangles. Positive angles turn clockwise on the screen (y grows downwards).
void drag_set_centre(int32_t x, int32_t y);
void drag_centre_on_rect(const int32_t r[4]);
// Rotates (x, y) by degrees about the centre, or about the middle of rect when one is given.
void drag_rotate_point(int32_t* x, int32_t* y, int degrees, const int32_t* rect);
void drag_rotate_rect_corners(const int32_t r[4], int32_t out[4], int degrees);
void drag_rotation_offset(const int32_t r[4], int degrees, int32_t out[2]);
void drag_outline_rotated_rect(const int32_t r[4], int colour, int degrees, int centre_first, int32_t bbox[4]);
void drag_fill_rotated_rect(const int32_t r[4], int colour, int degrees);
// Corners of r rotated by degrees (about the middle of r with centre_first); colour -2 only
// computes the bounding box; else a five-point outline, or with fill a filled polygon.
void drag_rotated_rect_core(const int32_t r[4], int colour, int degrees, int centre_first,
                            int32_t bbox[4], int fill);
void drag_record_rotated_outline(const int32_t r[4], int colour, int degrees);
void drag_record_rotated_fill(const int32_t r[4], int colour, int degrees);

// Pointer position: the remembered position is the one the main window keeps (mouse.h), in
// client pixels of the window that has the focus hook, else of the main window.
void mouse_read_cursor();
void mouse_cursor_pos(int32_t* x, int32_t* y);
void mouse_warp_cursor(int32_t x, int32_t y);

// Puts the drag state back to its start (test fixtures).
void drag_reset();
