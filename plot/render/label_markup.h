// Label markup: the token scanner for texts drawn on a graph (style switches, point sizes,
// super- and subscript groups, symbol escapes, literal mode), the per-character attribute
// array, and the normaliser that keeps edited texts in one canonical form.
#pragma once

#include <cstddef>

// One scanned token. Positions are byte offsets into the scanned text.
struct MarkupToken {
    char kind;     // kind letter: '^' '_' scripts, 'B' 'b' 'I' 'i' 'U' 'u' 'p' 'L' 'l' switches,
                   // 'g' symbol, 'c' doubled script character, '\r' line break; 0 none
    int style;     // 1 bold, 2 italic, 3 underline, 4 point size, 5 literal; 0 for other kinds
    int script;    // 1 for '^' and '_'
    int start;     // first character of the token
    int content;   // after the switch and its '/'; for a script after '{' or at its character
    int end;       // script: its closing '}' (or just after its character); symbol: its character
    float value;   // point size of a 'p' token
};

// The current, next and after tokens filled by markup_scan.
extern MarkupToken& markup_cur;
extern MarkupToken& markup_next;
extern MarkupToken& markup_after;

// Attribute byte of a character that belongs to a control token (or is a brace).
constexpr unsigned char MARKUP_CONTROL = 136;
// Longest group content copied by markup_group_end.
constexpr int MARKUP_GROUP_MAX = 248;

// Per-character attribute array (brace depth, or MARKUP_CONTROL), shared with the rich-text
// renderer and the in-place editor; null when none exists. Its size is in markup_attr_size.
extern unsigned char*& markup_attr;
extern int& markup_attr_size;

// While set (rich text switched off for the text), the scanner finds no tokens and the
// attribute array is filled with 0. Owned by the rich-text state.
extern int& markup_disabled;

// The in-place editor's marks and per-character arrays that must follow the characters when
// the normaliser deletes or moves text. The editor points markup_edit at its own state while
// an edit runs; it is null otherwise.
struct MarkupCharArray {
    void* data;             // capacity elements of elem_size bytes, one per character
    std::size_t elem_size;
    int capacity;
};
struct MarkupEditLink {
    int* marks[4];          // caret, selection start, selection end, ...; null slots are skipped
    MarkupCharArray arrays[3];  // per-character x positions, boxes, ...; null data skipped
    int* sel_start;         // selection used by markup_strip_kind (may be null: whole text)
    int* sel_end;
};
extern MarkupEditLink*& markup_edit;

// Scans the token at pos into markup_cur; returns its kind letter or 0. With lookahead, for a
// script also scans the first token inside its group into markup_next, and unless the token is
// a symbol the token following it into markup_after.
char markup_scan(const char* text, int pos, int lookahead);

// Length of a group's content from its first content character up to the matching '}';
// copies at most MARKUP_GROUP_MAX characters (and a terminator) into dest when given.
int markup_group_end(const char* text, char* dest);

// Fills the attribute array from offset start: depth for text characters, MARKUP_CONTROL for
// control characters and braces; the rest of the array MARKUP_CONTROL.
void markup_levels(const char* text, int start = 0);

// Deletes text[first..start) together with its attribute entries and the editor's
// per-character entries; editor marks follow their characters. Returns first.
int markup_delete_span(char* text, int start, int first);

// Within the editor's selection (the whole text without one) deletes every token of a kind.
void markup_strip_kind(char* text, char kind);

// Deletes every script token whose group is empty, with its braces.
void markup_drop_empty_groups(char* text);

// Braces every script and normalises. capacity is the size of the text buffer in bytes.
void markup_prepare(char* text, int capacity);

// The normaliser passes; keep_empty keeps empty script groups.
void markup_normalise(char* text, int keep_empty);

// The passes of markup_normalise, in their order.
void markup_merge_repeats(char* text);
void markup_hoist_switches(char* text);
void markup_reorder_groups(char* text);
void markup_drop_same_sizes(char* text);
void markup_merge_adjacent(char* text);

// Clears the scanner and editor-link state (tests).
void markup_reset();
