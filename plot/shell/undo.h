// Undo stack: the last five interactive edits, each kept as a record of the state before the
// edit, restored newest first by the Undo command through the code paths a command file uses.
#pragma once
#include <cstdint>

struct GraphRecord;

constexpr int UNDO_DEPTH = 5;

// One edit that can be undone; its extra bytes (a text or a range list) follow the record.
struct UndoRecord {
    int32_t type;
    int32_t frame;       // frame viewport of the graph current at push time; 0 page level
    int32_t object;      // viewport of the object concerned, or 0
    int32_t words[4];    // device rectangle, line ends or per-type values
    uint8_t bytes[16];   // usually four floats
    intptr_t value;      // packed attributes or a pointer to a kept record
    int32_t n;           // number of extra bytes
    uint8_t* extra() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* extra() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    float byte_float(int i) const;
};

// Record types.
enum : int {
    UNDO_LINE_MOVED = 1, UNDO_LINE_DELETED = 2, UNDO_NOTE_MOVED = 3, UNDO_NOTE_DELETED = 4, UNDO_RANGES = 5,
    UNDO_LEGEND_MOVED = 6, UNDO_LEGEND_HIDDEN = 7, UNDO_GRAPH_MOVED = 8, UNDO_POINT_MOVED = 9,
    UNDO_COLUMN_DEFS = 10, UNDO_CURVE_DELETED = 11, UNDO_TEXT_EDITED = 12, UNDO_LINE_ADDED = 13,
    UNDO_CURVE_SHIFTED = 14, UNDO_TITLE_CUT = 15, UNDO_PAGE_ZOOM = 100, UNDO_PAGE_RECT = 101,
    UNDO_PRINT_AREA = 102
};

// The stack set aside by the in-place editor.
struct UndoStash {
    UndoRecord* records[UNDO_DEPTH];
    int32_t count;
};

extern UndoRecord* (&undo_stack)[UNDO_DEPTH];  // oldest first
extern uint8_t& undo_count;
extern uint8_t& undo_quiet;      // raised by internal operations that must not be undone
extern uint8_t& undo_undoing;    // a record is being restored
extern uint8_t& undo_user_edit;  // set around the user's edits that are to be recorded

// Pushes a record of an edit; with n > 0, value points to n bytes to copy. 1 when pushed.
int undo_push(int type, int32_t frame, int32_t object, const int32_t* words, const uint8_t* bytes,
              intptr_t value, int n, int force);
// Pushes a record of the current graph's axis ranges; returns 1 when one was pushed.
int undo_push_ranges();
// The Undo command.
void undo_last_action();
// Restores the newest range record (page zoom in the page view); false when there is none.
bool undo_pop_zoom();
// Removes every record of the graph.
void undo_forget_graph(const GraphRecord* graph);
// Removes the column-definition records that name a data-block chain about to be freed.
void undo_forget_chain(const void* chain);
void undo_renumber_object(int type, int32_t new_id, int32_t old_id);
void undo_replace_block_ref(const void* old_chain, const void* new_chain);
UndoStash* undo_stash();
void undo_unstash(UndoStash* stash);
void undo_drop_newest();
void undo_drop_oldest(int n);
void undo_free_record(UndoRecord* record);

void undo_reset();  // tests
