// Text helpers used by every module: copies, owned string slots, comparisons, trimming,
// ASCII case changes and line extraction.
#include "plot/kernel/strings.h"

#include <cstring>

#include "plot/kernel/memory.h"

// While nonzero, the owned-slot setters store an empty text as an allocated one-byte string. At
// zero an empty text leaves the slot null, the same as a null text.
BYTE sz_keep_empty = 0;
// Entries belong to the mem_free heap, because sz_free_word_list releases them through
// sz_free_owned. The extra last entry lies outside that loop, so it must not own memory.
char* sz_word_list[SZ_WORD_LIST_SLOTS + 1] = {};
BYTE sz_word_pos = 0;

namespace {
const char* or_empty(const char* s) { return s ? s : ""; }
}  // namespace

int sz_copy(const char* src, char* dst) {
    if (!dst) return 0;
    src = or_empty(src);
    size_t n = strlen(src);
    // memmove allows src and dst to overlap, for instance when a text is shifted within its own
    // buffer.
    memmove(dst, src, n + 1);
    return int(n);
}

int sz_copy_text(const char* src, char* dst) { return sz_copy(src, dst); }

int sz_copy_checked(const char* src, char* dst) {
    if (!src || !dst) return 0;
    return sz_copy(src, dst);
}

// dst needs n + 1 bytes, since the terminator is written after up to n characters: "abcd" with n =
// 3 stores "abc". A null src or n <= 0 leaves dst empty. The return value is src, not dst.
const char* sz_copy_max(const char* src, char* dst, int n) {
    dst[0] = 0;
    if (!src || n <= 0) return src;
    int i = 0;
    while (i < n && src[i]) {
        dst[i] = src[i];
        ++i;
    }
    dst[i] = 0;
    return src;
}

char* sz_append(char* dst, const char* src) {
    strcat(dst, or_empty(src));
    return dst;
}

char* sz_append_list(char* dst, const char* item) {
    // A list of up to two characters is joined to the item directly; the separator appears from
    // three characters on.
    if (strlen(dst) > 2) strcat(dst, ",  ");
    return sz_append(dst, item);
}

// The buffer must hold n more bytes than the text and its terminator. The gap is not blanked but
// keeps its old bytes for the caller to overwrite: "abc" shifted by 2 reads "ababc".
void sz_shift_right(char* text, int n) {
    if (n <= 0) return;
    size_t len = strlen(text);
    memmove(text + n, text, len + 1);
}

namespace {
// Shared body of the two owned-slot setters; the heap is chosen by the two functions.
// The copy is made before the old one is freed, so a text that lies inside the old copy is
// still readable while it is copied.
void set_owned(const char* text, char** slot, void* (*alloc)(size_t), void (*release)(void*)) {
    // Assigning a slot its own pointer keeps the allocation, so other pointers to that text stay
    // valid.
    if (text == *slot) return;
    char* copy = nullptr;
    if (text && (text[0] || sz_keep_empty)) {
        size_t n = strlen(text) + 1;
        copy = static_cast<char*>(alloc(n));
        if (copy) memcpy(copy, text, n);
    }
    // The old text goes even when the allocation failed, so the slot is then null rather than
    // stale.
    if (*slot) release(*slot);
    *slot = copy;
}
void* alloc_local(size_t n) { return mem_alloc_zeroed(n); }
void* alloc_far(size_t n) { return mem_pool_alloc(1, int(n)); }
}  // namespace

// The slot must hold null or a text from this same heap, because the old value is released with
// mem_free. The far variant pairs mem_pool_alloc with mem_pool_free, and the two kinds of slot
// must not be mixed.
void sz_set_owned(const char* text, char** slot) { set_owned(text, slot, alloc_local, mem_free); }

void sz_set_owned_far(const char* text, char** slot) {
    set_owned(text, slot, alloc_far, mem_pool_free);
}

void sz_free_owned(char** slot) {
    mem_free(*slot);
    *slot = nullptr;
}

void sz_free_owned_far(char** slot) {
    if (*slot) mem_pool_free(*slot);
    *slot = nullptr;
}

// Null equals only null here, so null and "" differ, whereas sz_starts treats null as an empty
// text.
int sz_equal(const char* a, const char* b) {
    if (!a || !b) return a == b ? 1 : 0;
    return strcmp(a, b) == 0 ? 1 : 0;
}

int sz_same(const char* a, const char* b) { return sz_equal(a, b); }

// The prefix comes first. An empty or null prefix matches any text, as zero characters are
// compared.
int sz_starts(const char* prefix, const char* text) {
    prefix = or_empty(prefix);
    text = or_empty(text);
    return strncmp(prefix, text, strlen(prefix)) == 0 ? 1 : 0;
}

int sz_len(const char* text) { return text ? int(strlen(text)) : 0; }
int sz_len_far(const char* text) { return int(strlen(text)); }
int sz_size(const char* text) { return sz_len(text) + 1; }

int sz_count_of_set(const char* text, const char* set) {
    int count = 0;
    for (const char* p = or_empty(text); *p; ++p)
        if (strchr(or_empty(set), *p)) ++count;
    return count;
}

int sz_index(const char* text, int ch) {
    text = or_empty(text);
    // strchr also finds the terminator, so searching for 0 gives the text's length instead of -1.
    const char* p = strchr(text, char(ch));
    return p ? int(p - text) : -1;
}

void sz_trim_right(char* text) {
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

void sz_trim_left(char* text) {
    size_t skip = 0;
    while (text[skip] == ' ') ++skip;
    if (skip) memmove(text, text + skip, strlen(text + skip) + 1);
}

// Cuts the shortcut part from the tab on, then drops the first '&' left: "&Open\tCtrl+O" becomes
// "Open". A tab in first position is kept, since cutting there would empty the text. If the first
// '&' begins "&&", nothing is removed.
void sz_menu_text_clean(char* text) {
    char* tab = strchr(text, '\t');
    if (tab && tab != text) *tab = 0;
    char* amp = strchr(text, '&');
    if (amp && amp[1] != '&') memmove(amp, amp + 1, strlen(amp + 1) + 1);
}

// The terminator counts as numeric, but the exponent letters do not, unlike in
// sz_blank_non_numeric.
int sz_is_numeric_char(int ch) {
    return (ch >= '0' && ch <= '9') || ch == '.' || ch == '+' || ch == '-' || ch == 0 ? 1 : 0;
}

void sz_blank_non_numeric(char* text) {
    for (char* p = text; *p; ++p)
        if (!strchr("0123456789.-+eE", *p)) *p = ' ';
}

// Plain range tests keep this independent of the locale; bytes outside the ASCII letters, negative
// char values included, pass unchanged.
int sz_lower_char(int ch) { return ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch; }
int sz_upper_char(int ch) { return ch >= 'a' && ch <= 'z' ? ch - ('a' - 'A') : ch; }

char* sz_lower(char* text) {
    for (char* p = text; *p; ++p) *p = char(sz_lower_char(*p));
    return text;
}

void sz_upper(char* text) {
    for (char* p = text; *p; ++p) *p = char(sz_upper_char(*p));
}

int sz_last_char(const char* text) {
    size_t n = strlen(or_empty(text));
    // A null text has n = 0 and is never indexed. The cast keeps bytes above 127 positive.
    return n ? static_cast<unsigned char>(text[n - 1]) : 0;
}

int sz_set_last_char(char* text, int ch) {
    int n = int(strlen(text));
    if (n > 0) text[n - 1] = char(ch);
    return n;
}

namespace {
// A text whose '.' is not its first character and that has no exponent 'E'.
bool zeros_qualify(const char* t) {
    const char* dot = strchr(t, '.');
    return dot && dot != t && !strchr(t, 'E');
}

// Trailing zeros of one text, then its '.', never past the '.'.
void trim_zeros_alone(char* t) {
    // The '.' that zeros_qualify requires stops the loop before the integer digits: "2.500"
    // becomes "2.5" and "3.00" becomes "3".
    size_t n = strlen(t);
    while (n > 0 && t[n - 1] == '0') t[--n] = 0;
    if (n > 0 && t[n - 1] == '.') t[--n] = 0;
}
}  // namespace

// When both texts qualify, they lose characters in step and only while their last ones match, so
// equal decimal counts stay equal: "1.50" and "2.00" become "1.5" and "2.0". If just one
// qualifies, it is trimmed alone.
void sz_trim_shared_zeros(char* a, char* b) {
    bool qa = zeros_qualify(a), qb = zeros_qualify(b);
    if (qa && qb) {
        for (;;) {
            size_t na = strlen(a), nb = strlen(b);
            if (!na || !nb) break;
            char ca = a[na - 1], cb = b[nb - 1];
            if (ca != cb || (ca != '0' && ca != '.')) break;
            a[na - 1] = 0;
            if (a != b) b[nb - 1] = 0;
            if (ca == '.') break;  // the '.' went: nothing more to cut
        }
        return;
    }
    if (a == b) return;
    if (qa) trim_zeros_alone(a);
    if (qb) trim_zeros_alone(b);
}

// Doubles a markup character unless '{' follows: "a_b" gives "a__b", while "^{2}" stays. dst may
// need twice the source length plus one and must not overlap src, which is still being read as dst
// grows.
void sz_escape_markup(const char* src, char* dst) {
    for (const char* p = or_empty(src); *p; ++p) {
        *dst++ = *p;
        if ((*p == '\\' || *p == '^' || *p == '_') && p[1] != '{') *dst++ = *p;
    }
    *dst = 0;
}

// Lines are numbered from 1 and end at '\r'; a '\n' is ordinary text. The result is the line's end
// offset in text, not its length: for "ab\rcd" and n = 2, start is 3, dst "cd" and the result 5. A
// missing line returns 0 and leaves dst and start untouched, but an empty first line also returns
// 0.
int sz_line_n(const char* text, char* dst, int* start, int n) {
    if (n < 1 || !text) return 0;
    int pos = 0;
    for (int line = 1; line < n; ++line) {
        const char* cr = strchr(text + pos, '\r');
        if (!cr) return 0;
        pos = int(cr - text) + 1;
    }
    if (start) *start = pos;
    int end = pos;
    while (text[end] && text[end] != '\r') ++end;
    if (dst) {
        memcpy(dst, text + pos, size_t(end - pos));
        dst[end - pos] = 0;
    }
    return end;
}

void sz_free_word_list() {
    // sz_free_owned nulls the slots as it goes, so the list can be refilled at once.
    for (int i = 0; i < SZ_WORD_LIST_SLOTS; ++i) sz_free_owned(&sz_word_list[i]);
    sz_word_pos = 0;
}

void sz_reset() {
    sz_free_word_list();
    sz_keep_empty = 0;
}
