// Text helpers used by every module: copies, owned string slots, comparisons, trimming,
// ASCII case changes and line extraction. Texts are zero-terminated byte strings; bytes of
// 128 and above are never changed. Where noted a null pointer counts as the empty text.
#pragma once
#include "plot/platform/win_types.h"

// While set, sz_set_owned stores an empty copy for an empty text instead of leaving the slot
// null (the in-place text editor sets it while it runs).
extern BYTE sz_keep_empty;

// The in-memory word list: up to ten owned words (local heap), null-ended, and the read
// position. The data reader's tokenizer takes words from here before it reads its file.
constexpr int SZ_WORD_LIST_SLOTS = 10;
extern char* sz_word_list[SZ_WORD_LIST_SLOTS + 1];
extern BYTE sz_word_pos;

// Copies. Source first, destination second.
int sz_copy(const char* src, char* dst);
int sz_copy_text(const char* src, char* dst);
int sz_copy_checked(const char* src, char* dst);
const char* sz_copy_max(const char* src, char* dst, int n);  // dst holds n + 1 bytes

char* sz_append(char* dst, const char* src);
char* sz_append_list(char* dst, const char* item);  // ",  " goes first after > 2 characters
void sz_shift_right(char* text, int n);

// Owned string slots: local heap (mem_alloc_zeroed) and sub-allocator heap (mem_pool_alloc).
void sz_set_owned(const char* text, char** slot);
void sz_set_owned_far(const char* text, char** slot);
void sz_free_owned(char** slot);
void sz_free_owned_far(char** slot);

// Comparisons and measures.
int sz_equal(const char* a, const char* b);
int sz_same(const char* a, const char* b);
int sz_starts(const char* prefix, const char* text);
int sz_len(const char* text);
int sz_len_far(const char* text);
int sz_size(const char* text);
int sz_count_of_set(const char* text, const char* set);
int sz_index(const char* text, int ch);

// In-place edits.
void sz_trim_right(char* text);
void sz_trim_left(char* text);
void sz_menu_text_clean(char* text);
int sz_is_numeric_char(int ch);
void sz_blank_non_numeric(char* text);
char* sz_lower(char* text);
void sz_upper(char* text);
int sz_lower_char(int ch);
int sz_upper_char(int ch);
int sz_last_char(const char* text);
int sz_set_last_char(char* text, int ch);
void sz_trim_shared_zeros(char* a, char* b);
void sz_escape_markup(const char* src, char* dst);  // dst holds 2 * length + 1 bytes

// Line n (from 1) of a text whose lines end in carriage returns: stores its offset in *start,
// copies it into dst (when given) and returns the offset where it ends; 0 when there is no
// such line.
int sz_line_n(const char* text, char* dst, int* start, int n);

void sz_free_word_list();

// Test support: frees the word list and clears the flags.
void sz_reset();
