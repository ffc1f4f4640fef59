// Label markup: token scanner, attribute array and the normaliser passes.
// Texts are edited in place in the caller's buffer; every deletion or move keeps the
// attribute array and the in-place editor's marks and per-character arrays in step.
#include "plot/render/label_markup.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The tokens of the text being scanned and its attributes; markup_reset assigns a fresh value.
struct MarkupState {
    MarkupToken cur{};
    MarkupToken next{};
    MarkupToken after{};
    unsigned char* attr = nullptr;
    int attr_size = 0;
    int disabled = 0;
    MarkupEditLink* edit = nullptr;
} markup_state;
}  // namespace

MarkupToken& markup_cur = markup_state.cur;
MarkupToken& markup_next = markup_state.next;
MarkupToken& markup_after = markup_state.after;
unsigned char*& markup_attr = markup_state.attr;
int& markup_attr_size = markup_state.attr_size;
int& markup_disabled = markup_state.disabled;
MarkupEditLink*& markup_edit = markup_state.edit;

namespace {

constexpr MarkupToken kNoToken{0, 0, 0, 0, 0, 0, 0.0f};

struct SwitchName {
    char first, second, kind;
    int style;
};
// The two-letter switches after a backslash; "pt" is followed by its number.
constexpr SwitchName kSwitches[] = {
    {'B', 'o', 'B', 1}, {'b', 'o', 'b', 1}, {'I', 't', 'I', 2}, {'i', 't', 'i', 2},
    {'U', 'l', 'U', 3}, {'u', 'l', 'u', 3}, {'L', 'i', 'L', 5}, {'l', 'i', 'l', 5},
};

bool is_script_char(char c) { return c == '^' || c == '_'; }
bool is_digit_or_point(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// A backslash followed by one of these starts no token.
bool backslash_starts_nothing(char n) { return n == '\0' || n == '}' || n == '\r'; }

// Whether a character can be the argument of a script written without braces: the end of
// the text, of a group or of a line leaves the script character an ordinary character.
// Another script character or a style switch is no argument either (a braced group is
// needed for those), so that bracing never cuts a switch in two.
char scan_switch(const char* text, int pos, MarkupToken& t);
bool script_argument(const char* text, int at) {
    const char n = text[at];
    if (n == '\0' || n == '}' || n == '\r' || is_script_char(n)) return false;
    MarkupToken t{};
    return !(n == '\\' && scan_switch(text, at, t));
}

// Whether the character at pos is escaped: an odd number of backslashes stands before it
// (an escaped backslash escapes nothing).
bool escaped(const char* text, int pos) {
    int n = 0;
    while (pos - 1 - n >= 0 && text[pos - 1 - n] == '\\') ++n;
    return (n % 2) == 1;
}

// Reads a switch (after its backslash) or returns 0.
char scan_switch(const char* text, int pos, MarkupToken& t) {
    const char a = text[pos + 1];
    const char b = a ? text[pos + 2] : '\0';
    int after = 0;
    if (a == 'p' && b == 't' && text[pos + 3] >= '0' && text[pos + 3] <= '9') {
        int q = pos + 3;
        while (is_digit_or_point(text[q])) ++q;
        t.kind = 'p';
        t.style = 4;
        char number[32];
        const int n = std::min(q - (pos + 3), static_cast<int>(sizeof number) - 1);
        std::memcpy(number, text + pos + 3, static_cast<std::size_t>(n));
        number[n] = '\0';
        t.value = static_cast<float>(std::strtod(number, nullptr));
        after = q;
    } else {
        for (const SwitchName& s : kSwitches) {
            if (a == s.first && b == s.second) {
                t.kind = s.kind;
                t.style = s.style;
                after = pos + 3;
                break;
            }
        }
        if (!after) return 0;
    }
    if (text[after] == '/') ++after;
    t.content = after;
    t.end = after;
    return t.kind;
}

// Scans one token at pos into t (no lookahead); returns its kind or 0.
char scan_into(const char* text, int pos, MarkupToken& t) {
    t = kNoToken;
    if (markup_disabled || pos < 0) return 0;
    const char c = text[pos];
    if (c == '\0') return 0;
    t.start = pos;
    if (c == '\r') {
        t.kind = '\r';
        t.content = t.end = pos + 1;
        return t.kind;
    }
    if (is_script_char(c)) {
        if (escaped(text, pos)) return (t = kNoToken).kind;
        const char n = text[pos + 1];
        if (n == c && text[pos + 2] != '{') {  // ^^ and __: the character itself
            t.kind = 'c';
            t.content = pos + 1;
            t.end = pos + 2;
            return t.kind;
        }
        if (n == c) {  // ^^{: the first is the character, the second starts a group
            t.kind = 'c';
            t.content = pos;
            t.end = pos + 1;
            return t.kind;
        }
        if (pos > 0 && text[pos - 1] == c) return (t = kNoToken).kind;  // second of a pair
        if (!script_argument(text, pos + 1)) return (t = kNoToken).kind;  // nothing to raise or lower
        t.kind = c;
        t.script = 1;
        if (n == '{') {
            t.content = pos + 2;
            t.end = t.content + markup_group_end(text + t.content, nullptr);
        } else {
            t.content = pos + 1;
            t.end = pos + ((n == '\\' && text[pos + 2]) ? 3 : 2);
        }
        return t.kind;
    }
    if (c == '\\') {
        const char n = text[pos + 1];
        if (backslash_starts_nothing(n)) return (t = kNoToken).kind;
        if (scan_switch(text, pos, t)) return t.kind;
        t = kNoToken;
        t.start = pos;
        t.kind = 'g';
        t.content = t.end = pos + 1;
        return t.kind;
    }
    return (t = kNoToken).kind;
}

bool braced(const char* text, const MarkupToken& t) {
    return t.script && text[t.start + 1] == '{';
}

// Position just after the whole token (after a group's closing brace).
int token_stop(const char* text, const MarkupToken& t) {
    switch (t.kind) {
        case '^':
        case '_':
            if (braced(text, t)) return t.end + (text[t.end] == '}' ? 1 : 0);
            return t.end;
        case 'g': return t.end + 1;
        case 'c': return t.end;
        case '\r': return t.start + 1;
        default: return t.content;  // switches
    }
}

// Where a walk over every token of the text goes on after this one: into a braced group,
// past anything else.
int head_stop(const char* text, const MarkupToken& t) {
    if (braced(text, t)) return t.content;
    return token_stop(text, t);
}

// Tracks literal mode during a walk: after \Li only \li is a token.
struct LiteralTracker {
    bool literal = false;
    // Returns true when the token is to be treated as markup.
    bool accept(const MarkupToken& t) {
        if (!literal) {
            if (t.kind == 'L') literal = true;
            return true;
        }
        if (t.kind == 'l') {
            literal = false;
            return true;
        }
        return false;
    }
};

// ---- in-place edits that keep the attribute array, marks and editor arrays in step ----

void bytes_erase(unsigned char* data, std::size_t elem, int cap, int first, int count, unsigned char fill) {
    if (!data || first >= cap) return;
    const int stop = std::min(cap, first + count);
    const std::size_t tail = static_cast<std::size_t>(cap - stop) * elem;
    std::memmove(data + first * elem, data + stop * elem, tail);
    std::memset(data + (cap - (stop - first)) * elem, fill, static_cast<std::size_t>(stop - first) * elem);
}

void bytes_rotate(unsigned char* data, std::size_t elem, int cap, int a, int m, int b) {
    if (!data || b > cap) return;
    std::rotate(data + a * elem, data + m * elem, data + b * elem);
}

void bytes_insert(unsigned char* data, std::size_t elem, int cap, int at, int count) {
    if (!data || at >= cap) return;
    const int keep = cap - at - count;
    if (keep > 0) std::memmove(data + (at + count) * elem, data + at * elem, static_cast<std::size_t>(keep) * elem);
    // New entries copy the entry before them (or stay as they were at the start).
    if (at > 0)
        for (int i = at; i < std::min(cap, at + count); ++i) std::memcpy(data + i * elem, data + (at - 1) * elem, elem);
}

template <typename F>
void for_each_mark(F f) {
    if (!markup_edit) return;
    for (int* m : markup_edit->marks)
        if (m) f(*m);
}

template <typename F>
void for_each_array(F f) {
    if (!markup_edit) return;
    for (MarkupCharArray& a : markup_edit->arrays)
        if (a.data) f(static_cast<unsigned char*>(a.data), a.elem_size, a.capacity);
}

// Moves text[m..b) in front of text[a..m).
void text_rotate(char* text, int a, int m, int b) {
    if (a >= m || m >= b) return;
    std::rotate(text + a, text + m, text + b);
    bytes_rotate(markup_attr, 1, markup_attr_size, a, m, b);
    for_each_array([&](unsigned char* d, std::size_t e, int cap) { bytes_rotate(d, e, cap, a, m, b); });
    for_each_mark([&](int& p) {
        if (p >= a && p < m) p += b - m;
        else if (p >= m && p < b) p -= m - a;
    });
}

// Inserts count bytes of s at position at (the buffer must have room).
void text_insert(char* text, int at, const char* s, int count) {
    const int len = static_cast<int>(std::strlen(text));
    std::memmove(text + at + count, text + at, static_cast<std::size_t>(len - at + 1));
    std::memcpy(text + at, s, static_cast<std::size_t>(count));
    bytes_insert(markup_attr, 1, markup_attr_size, at, count);
    for_each_array([&](unsigned char* d, std::size_t e, int cap) { bytes_insert(d, e, cap, at, count); });
    for_each_mark([&](int& p) {
        if (p > at) p += count;
    });
}

void text_delete(char* text, int first, int stop) {
    if (stop > first) markup_delete_span(text, stop, first);
}

// Uses the shared attribute array when it is big enough, else a private one for the call.
class AttrScope {
public:
    explicit AttrScope(int need) {
        if (markup_attr && markup_attr_size >= need) return;
        saved_ = markup_attr;
        saved_size_ = markup_attr_size;
        own_.assign(static_cast<std::size_t>(need), MARKUP_CONTROL);
        markup_attr = own_.data();
        markup_attr_size = need;
        swapped_ = true;
    }
    ~AttrScope() {
        if (!swapped_) return;
        markup_attr = saved_;
        markup_attr_size = saved_size_;
    }
    AttrScope(const AttrScope&) = delete;
    AttrScope& operator=(const AttrScope&) = delete;

private:
    std::vector<unsigned char> own_;
    unsigned char* saved_ = nullptr;
    int saved_size_ = 0;
    bool swapped_ = false;
};

int text_len(const char* text) { return static_cast<int>(std::strlen(text)); }

// Generous bound on the changes of one restart-after-change pass; every change either
// shortens the text or moves a group strictly leftward, so this is never reached by a
// well-formed run, but it keeps any input from looping.
int change_limit(const char* text) {
    const long n = text_len(text) + 16;
    return static_cast<int>(std::min<long>(n * n, 4'000'000));
}

}  // namespace

char markup_scan(const char* text, int pos, int lookahead) {
    const char k = scan_into(text, pos, markup_cur);
    if (!lookahead || !k) return k;
    markup_next = kNoToken;
    markup_after = kNoToken;
    if (markup_cur.script) scan_into(text, markup_cur.content, markup_next);
    if (k != 'g') scan_into(text, token_stop(text, markup_cur), markup_after);
    return k;
}

int markup_group_end(const char* text, char* dest) {
    int depth = 0;
    int i = 0;
    for (; text[i]; ++i) {
        const char c = text[i];
        if (c == '\\' && !backslash_starts_nothing(text[i + 1])) {
            ++i;  // an escaped character never opens or closes a group
            continue;
        }
        if (c == '{') ++depth;
        else if (c == '}') {
            if (depth == 0) break;
            --depth;
        }
    }
    if (dest) {
        const int n = std::min(i, MARKUP_GROUP_MAX);
        std::memcpy(dest, text, static_cast<std::size_t>(n));
        dest[n] = '\0';
    }
    return i;
}

void markup_levels(const char* text, int start) {
    if (!markup_attr) return;
    const int cap = markup_attr_size;
    if (markup_disabled) {
        std::memset(markup_attr, 0, static_cast<std::size_t>(cap));
        return;
    }
    std::memset(markup_attr, MARKUP_CONTROL, static_cast<std::size_t>(cap));
    auto put = [&](int i, int v) {
        if (i >= 0 && i < cap) markup_attr[i] = static_cast<unsigned char>(v);
    };
    auto depth_byte = [](int d) { return std::min(d, MARKUP_CONTROL - 1); };
    std::vector<bool> open;  // per open brace: whether it opened a script group
    int depth = 0;
    bool literal = false;
    const int len = text_len(text);
    int i = start;
    while (i < len) {
        if (literal) {
            put(i++, depth_byte(depth));
            continue;
        }
        MarkupToken t;
        const char k = scan_into(text, i, t);
        if (!k) {
            if (text[i] == '{') open.push_back(false);
            if (text[i] == '}' && !open.empty()) {
                const bool group = open.back();
                open.pop_back();
                if (group) {
                    --depth;
                    put(i++, MARKUP_CONTROL);
                    continue;
                }
            }
            put(i++, depth_byte(depth));
            continue;
        }
        switch (k) {
            case '^':
            case '_':
                put(t.start, MARKUP_CONTROL);
                if (braced(text, t)) {
                    put(t.start + 1, MARKUP_CONTROL);
                    open.push_back(true);
                    ++depth;
                    i = t.content;
                } else {
                    if (text[t.content] == '\\' && t.end - t.content == 2) {
                        put(t.content, MARKUP_CONTROL);
                        put(t.content + 1, depth_byte(depth + 1));
                    } else {
                        put(t.content, depth_byte(depth + 1));
                    }
                    i = t.end;
                }
                break;
            case 'g':
                put(t.start, MARKUP_CONTROL);
                put(t.end, depth_byte(depth));
                i = t.end + 1;
                break;
            case 'c':
                for (int j = t.start; j < t.content; ++j) put(j, MARKUP_CONTROL);
                put(t.content, depth_byte(depth));
                i = t.end;
                break;
            case '\r':
                put(i++, depth_byte(depth));
                break;
            default:  // switches
                for (int j = t.start; j < t.content; ++j) put(j, MARKUP_CONTROL);
                if (k == 'L') literal = true;
                i = t.content;
                break;
        }
    }
}

int markup_delete_span(char* text, int start, int first) {
    const int count = start - first;
    if (count <= 0) return first;
    const int len = text_len(text);
    if (first >= len) return first;
    const int stop = std::min(start, len);
    std::memmove(text + first, text + stop, static_cast<std::size_t>(len - stop + 1));
    bytes_erase(markup_attr, 1, markup_attr_size, first, stop - first, MARKUP_CONTROL);
    for_each_array([&](unsigned char* d, std::size_t e, int cap) { bytes_erase(d, e, cap, first, stop - first, 0); });
    for_each_mark([&](int& p) {
        if (p >= stop) p -= stop - first;
        else if (p > first) p = first;
    });
    return first;
}

void markup_strip_kind(char* text, char kind) {
    const int len = text_len(text);
    int p = 0;
    LiteralTracker lit;
    for (int guard = change_limit(text); text[p] && guard > 0; --guard) {
        const int sel0 = (markup_edit && markup_edit->sel_start) ? std::min(*markup_edit->sel_start, *markup_edit->sel_end) : 0;
        const int sel1 = (markup_edit && markup_edit->sel_start) ? std::max(*markup_edit->sel_start, *markup_edit->sel_end) : len;
        MarkupToken t;
        if (!scan_into(text, p, t) || !lit.accept(t)) {
            ++p;
            continue;
        }
        if (t.kind == kind && t.start >= sel0 && t.start < sel1) {
            if (braced(text, t)) {
                if (text[t.end] == '}') text_delete(text, t.end, t.end + 1);
                text_delete(text, t.start, t.content);
            } else if (t.script) {
                text_delete(text, t.start, t.content);
            } else {
                text_delete(text, t.start, token_stop(text, t));
            }
            continue;  // look again at the same position
        }
        p = head_stop(text, t);
    }
}

void markup_drop_empty_groups(char* text) {
    for (bool changed = true; changed;) {
        changed = false;
        LiteralTracker lit;
        for (int p = 0; text[p];) {
            MarkupToken t;
            if (!scan_into(text, p, t) || !lit.accept(t)) {
                ++p;
                continue;
            }
            if (braced(text, t) && t.content == t.end && text[t.end] == '}') {
                text_delete(text, t.start, t.end + 1);
                changed = true;
                continue;
            }
            p = head_stop(text, t);
        }
    }
}

void markup_merge_repeats(char* text) {
    // Every text starts with the styles off, so an off switch before any on switch is the
    // same state again (left in place it would cancel a later on switch).
    char last[4] = {0, 'b', 'i', 'u'};
    LiteralTracker lit;
    for (int p = 0; text[p];) {
        MarkupToken t;
        const bool was_literal = lit.literal;
        if (!scan_into(text, p, t) || !lit.accept(t)) {
            ++p;
            continue;
        }
        if (t.kind == 'l' && !was_literal) {  // literal mode is off already
            text_delete(text, t.start, t.content);
            continue;
        }
        if (t.style >= 1 && t.style <= 3) {
            if (last[t.style] == t.kind) {
                text_delete(text, t.start, t.content);
                continue;
            }
            last[t.style] = t.kind;
        }
        p = head_stop(text, t);
    }
}

void markup_hoist_switches(char* text) {
    for (int guard = change_limit(text); guard > 0; --guard) {
        markup_levels(text);
        bool changed = false;
        LiteralTracker lit;
        for (int p = 0; text[p] && !changed;) {
            MarkupToken t;
            if (!scan_into(text, p, t) || !lit.accept(t)) {
                ++p;
                continue;
            }
            if (braced(text, t)) {
                int q = t.start;
                while (q > 0 && q - 1 < markup_attr_size && markup_attr[q - 1] == MARKUP_CONTROL &&
                       text[q - 1] != '{' && text[q - 1] != '}' && text[q - 1] != '\r')
                    --q;
                if (q < t.start) {
                    text_rotate(text, q, t.start, t.content);
                    changed = true;
                    break;
                }
            }
            p = head_stop(text, t);
        }
        if (!changed) return;
    }
}

void markup_reorder_groups(char* text) {
    for (int guard = change_limit(text); guard > 0; --guard) {
        bool changed = false;
        LiteralTracker lit;
        for (int p = 0; text[p] && !changed;) {
            MarkupToken t;
            if (!scan_into(text, p, t) || !lit.accept(t)) {
                ++p;
                continue;
            }
            if (braced(text, t)) {
                // A group whose content begins with another group: the inner one comes first.
                MarkupToken inner;
                if (scan_into(text, t.content, inner) && inner.script) {
                    text_rotate(text, t.start, t.content, token_stop(text, inner));
                    changed = true;
                    break;
                }
                // Group, group of the other kind, group of its own kind: bring the third next
                // to the first so that the adjacent-merge pass joins them.
                const int e1 = token_stop(text, t);
                MarkupToken t2, t3;
                if (scan_into(text, e1, t2) && braced(text, t2) && t2.kind != t.kind) {
                    const int e2 = token_stop(text, t2);
                    if (scan_into(text, e2, t3) && braced(text, t3) && t3.kind == t.kind) {
                        text_rotate(text, e1, e2, token_stop(text, t3));
                        changed = true;
                        break;
                    }
                }
            }
            p = head_stop(text, t);
        }
        if (!changed) return;
    }
}

void markup_drop_same_sizes(char* text) {
    struct Level {
        float size;
        int end;  // position of the group's closing brace; INT_MAX at the top level
    };
    std::vector<Level> levels{{0.0f, INT_MAX}};
    LiteralTracker lit;
    for (int p = 0; text[p];) {
        if (levels.size() > 1 && p >= levels.back().end) {
            levels.pop_back();
            p += (text[p] == '}') ? 1 : 0;
            continue;
        }
        MarkupToken t;
        if (!scan_into(text, p, t) || !lit.accept(t)) {
            ++p;
            continue;
        }
        if (t.kind == 'p') {
            if (t.value == levels.back().size) {
                const int n = t.content - t.start;
                text_delete(text, t.start, t.content);
                for (Level& l : levels)
                    if (l.end != INT_MAX) l.end -= n;
                continue;
            }
            levels.back().size = t.value;
        }
        if (braced(text, t)) levels.push_back({0.0f, t.end});
        p = head_stop(text, t);
    }
}

void markup_merge_adjacent(char* text) {
    for (int guard = change_limit(text); guard > 0; --guard) {
        markup_levels(text);
        bool changed = false;
        LiteralTracker lit;
        for (int p = 0; text[p] && !changed;) {
            MarkupToken t;
            if (!scan_into(text, p, t)) {
                ++p;
                continue;
            }
            const bool was_literal = lit.literal;
            if (!lit.accept(t)) {
                ++p;
                continue;
            }
            MarkupToken t2;
            const int e1 = token_stop(text, t);
            scan_into(text, e1, t2);
            if (!was_literal && t2.kind && t2.kind == t.kind) {
                if (braced(text, t) && braced(text, t2) && text[t.end] == '}') {
                    text_delete(text, t.end, t2.content);  // ^{a}^{b} -> ^{ab}
                    changed = true;
                } else if (t.style) {
                    text_delete(text, t.start, t.content);  // the earlier of two equal switches
                    changed = true;
                }
            } else if (!was_literal && t.style && t.kind != 'L') {
                // (what follows a literal switch is text, not switches)
                // Among the switches directly following, one of the same style cancels.
                for (int q = e1; !changed;) {
                    MarkupToken s;
                    if (!scan_into(text, q, s) || !s.style) break;
                    if (s.style == t.style) {
                        if (t.kind != 'p' && s.kind != t.kind) text_delete(text, s.start, s.content);
                        text_delete(text, t.start, t.content);
                        changed = true;
                    }
                    q = s.content;
                }
            }
            if (changed) break;
            p = head_stop(text, t);
        }
        if (!changed) return;
    }
}

void markup_normalise(char* text, int keep_empty) {
    AttrScope attr(text_len(text) + 100);
    // A later pass can leave work for an earlier one (two sizes merged into a repeat of the
    // size before them, a group emptied next to another); the passes run again until the
    // text is stable, so that a normalised text is left unchanged by the next normalising.
    std::string before;
    for (int round = 0; round < 32 && before != text; ++round) {
        before = text;
        markup_merge_repeats(text);
        markup_hoist_switches(text);
        markup_reorder_groups(text);
        markup_drop_same_sizes(text);
        markup_merge_adjacent(text);
        if (!keep_empty) markup_drop_empty_groups(text);
    }
}

namespace {

// Encloses the argument of every script written without braces; returns whether it did.
bool brace_scripts(char* text, int capacity) {
    bool changed = false;
    LiteralTracker lit;
    for (int i = 0; text[i];) {
        MarkupToken t;
        if (text[i] == '\\' && scan_into(text, i, t) && t.style) {
            lit.accept(t);
            i = t.content;
            continue;
        }
        const char c = text[i];
        const char n = text[i + 1];
        const bool bare_script = is_script_char(c) && !escaped(text, i) && !(i > 0 && text[i - 1] == c) &&
                                 n != '{' && n != c && script_argument(text, i + 1);
        if (!bare_script || lit.literal) {
            ++i;
            continue;
        }
        if (text_len(text) + 2 >= capacity) break;  // no room for two more characters
        const int arg = (n == '\\' && text[i + 2]) ? 2 : 1;
        text_insert(text, i + 1, "{", 1);
        text_insert(text, i + 2 + arg, "}", 1);
        i += 3 + arg;
        changed = true;
    }
    return changed;
}

}  // namespace

void markup_prepare(char* text, int capacity) {
    AttrScope attr(capacity + 100);
    // Normalising can delete a switch that stood between a script character and its
    // argument; such a script is braced in the next round.
    for (int round = 0; round < 8; ++round) {
        const bool braced_some = !markup_disabled && brace_scripts(text, capacity);
        if (round > 0 && !braced_some) break;
        markup_normalise(text, 0);
    }
}

void markup_reset() {
    markup_state = MarkupState{};
}
