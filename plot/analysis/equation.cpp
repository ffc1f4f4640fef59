// The equation language: tokenizer, the passes that shape the token list into
// a tree (groups, functions, signs, implicit multiplication, precedence) and the
// evaluator of one point with its global state.
#include "plot/analysis/equation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "plot/analysis/transform.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/numbers.h"
#include "plot/kernel/trace.h"
#include "plot/shell/prompts.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"

// --- Tables -------------------------------------------------------------------

const char* const eqn_function_names[EQN_FUNCTION_COUNT] = {
        "sinh", "cosh", "tanh", "asin", "acos", "atan", "log", "ln",
        "pow",  "exp",  "sqrt", "step", "abs",  "rndn", "rnd", "sin",
        "cos",  "tan",  "min",  "max",  "avg",  "int",  "px",  "py",
};

const char* const eqn_constant_names[EQN_CONSTANT_COUNT] = {
        "pi",    "ne",    "ptn",   "mean",  "sdev",  "cxmin",  "cymin",  "cxmax",
        "cymax", "czmin", "czmax", "pts",   "xmin",  "ymin",   "xmax",   "ymax",
        "dxmin", "dymin", "dxmax", "dymax", "vcymin", "vcymax",
};

const char eqn_unknown_letters[EQN_UNKNOWN_COUNT + 1] = "abcdfghijklmnopqsuvw";

const char* const eqn_error_texts[12] = {
        "",
        "math error",
        "unmatched parens",
        "missing number",
        "undefined fcn",
        "bad fcn call",
        "syntax",
        "missing operator",
        "mixed polar & xy",
        "z in polar eqn",
        "bad left side of '='",
        "no memory",
};

// --- State --------------------------------------------------------------------

float eqn_tag_slot[EQN_TAG_COUNT][3];
int32_t eqn_tag_curve[EQN_TAG_COUNT];
uint8_t eqn_tag_uses[EQN_TAG_COUNT];
double eqn_unknown_value[EQN_UNKNOWN_COUNT];
float eqn_constant_value[EQN_CONSTANT_COUNT] = {3.1415927f, 2.7182817f};
float eqn_history[EQN_HISTORY_SIZE][2];
int32_t eqn_history_pos;
int32_t eqn_history_count;
double eqn_last_result;
int32_t eqn_last_slot;
uint8_t eqn_degrees = 1;
uint8_t eqn_fit_mode;
int32_t eqn_rand_state;
uint8_t eqn_rand_seeded;

namespace {

constexpr double kDegToRad = 0.017453293;
constexpr double kRadToDeg = 57.29578;
constexpr double kExpBase = 2.7182818;
constexpr int kMaxNumberLength = 35;

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_operand(const ExprNode* n) { return n != nullptr && n->kind == EQN_KIND_OPERAND; }
bool is_op(const ExprNode* n, char c) {
    return n != nullptr && n->kind == EQN_KIND_OPERATOR && n->code == c;
}
bool is_plain_number(const ExprNode* n) { return n->left == nullptr && n->code == 0; }

void raise_math_error() { num_float_overflow = 1; }

// Everything one parse works on; the error byte is the caller's.
struct ParseState {
    const char* text;   // the equation part (after the last '=')
    size_t pos;
    int32_t depth;
    uint8_t* error;
    int32_t* used_xyze;
    int32_t* used_rt;
    uint8_t* unknowns_used;
    bool too_deep;      // brackets nested deeper than EQN_MAX_DEPTH
};

void set_error(ParseState& ps, uint8_t code) {
    if (*ps.error != EQN_ERR_NO_MEMORY) *ps.error = code;
}

ExprNode* new_node_or_fail(ParseState& ps) {
    ExprNode* n = eqn_new_node();
    if (n == nullptr) *ps.error = EQN_ERR_NO_MEMORY;
    return n;
}

// --- Tokenizer ----------------------------------------------------------------

// Group of an operator character at the current position, or -1. The letter e
// is the "times ten to the power" operator only between a number and a digit
// (or a signed digit): '1e5', '2.5e-3', '3.e+2'.
int operator_group(const ParseState& ps) {
    const char* s = ps.text + ps.pos;
    switch (*s) {
        case '+': case '-': return 0;
        case '*': case '/': case '%': return 1;
        case '^': return 2;
        case '(': case ')': return 3;
        case 'e': {
            if (ps.pos == 0 || !is_number_char(s[-1])) return -1;
            if (is_number_char(s[1])) return 2;
            if ((s[1] == '+' || s[1] == '-') && is_number_char(s[2])) return 2;
            return -1;
        }
        default: return -1;
    }
}

// Continued matching in table order: a matching name is consumed and the
// comparison goes on with the following names at the new position, so "sinh"
// wins over "sin" and "rndn" over "rnd". Returns the last index that matched.
int match_names(const char* const* names, int count, ParseState& ps) {
    int found = -1;
    for (int i = 0; i < count; ++i) {
        size_t len = std::strlen(names[i]);
        if (std::strncmp(ps.text + ps.pos, names[i], len) == 0) {
            ps.pos += len;
            found = i;
        }
    }
    return found;
}

// A digit right after a variable letter is its curve tag unless another digit
// or a '.' follows ('x1' is tag 1, 'x12' is x times 12, 'x1.5' is x times 1.5).
int read_tag(ParseState& ps) {
    const char* s = ps.text + ps.pos;
    if (is_digit(s[0]) && !is_number_char(s[1])) {
        ps.pos += 1;
        return s[0] - '0';
    }
    return 0;
}

// Reads one token at the current position (blanks already skipped) into a new
// node; returns null when the character starts no token (it is skipped).
ExprNode* next_token(ParseState& ps) {
    const char* s = ps.text + ps.pos;
    char c = *s;

    int group = operator_group(ps);
    if (group >= 0) {
        ExprNode* n = new_node_or_fail(ps);
        if (n == nullptr) return nullptr;
        n->kind = EQN_KIND_OPERATOR;
        n->code = c;
        n->group = group;
        if (c == '(') {
            n->depth = ++ps.depth;
            if (ps.depth > EQN_MAX_DEPTH) ps.too_deep = true;
        } else if (c == ')') {
            n->depth = ps.depth--;
            if (ps.depth < 0) set_error(ps, EQN_ERR_SYNTAX);
        }
        ps.pos += 1;
        return n;
    }

    if (is_number_char(c)) {
        size_t len = 0;
        while (len < kMaxNumberLength && is_number_char(s[len])) ++len;
        double value = 0.0;
        // Locale-independent conversion of the leading decimal number of the run;
        // a run such as "." or "1.2.3" gives 0 and 1.2 as the C conversion does.
        std::from_chars(s, s + len, value, std::chars_format::fixed);
        ExprNode* n = new_node_or_fail(ps);
        if (n == nullptr) return nullptr;
        n->kind = EQN_KIND_OPERAND;
        n->value = value;
        ps.pos += len;
        return n;
    }

    int fn = match_names(eqn_function_names, EQN_FUNCTION_COUNT, ps);
    if (fn >= 0) {
        ExprNode* n = new_node_or_fail(ps);
        if (n == nullptr) return nullptr;
        n->kind = EQN_KIND_FUNCTION;
        n->code = fn;
        return n;
    }
    int constant = match_names(eqn_constant_names, EQN_CONSTANT_COUNT, ps);
    if (constant >= 0) {
        ExprNode* n = new_node_or_fail(ps);
        if (n == nullptr) return nullptr;
        n->kind = EQN_KIND_OPERAND;
        n->code = 'C';
        n->value = constant;
        return n;
    }

    const char* xyze = std::strchr("xyze", c);
    const char* rt = std::strchr("rt", c);
    if (c != 0 && (xyze != nullptr || rt != nullptr)) {
        ps.pos += 1;
        int tag = read_tag(ps);
        if (xyze != nullptr) {
            if (tag != 0) {
                eqn_tag_slot[tag][0] = eqn_tag_slot[tag][1] = eqn_tag_slot[tag][2] = 0.0f;
            }
            // Saturate: a wrapped count would make a used tag look unused.
            if (eqn_tag_uses[tag] < 255) ++eqn_tag_uses[tag];
            ps.used_xyze[xyze - "xyze"] = 1;
        } else {
            ps.used_rt[rt - "rt"] = 1;
        }
        ExprNode* n = new_node_or_fail(ps);
        if (n == nullptr) return nullptr;
        n->kind = EQN_KIND_OPERAND;
        n->code = c;
        n->tag = static_cast<int8_t>(tag);
        return n;
    }

    if (eqn_fit_mode && c != 0) {
        const char* u = std::strchr(eqn_unknown_letters, c);
        if (u != nullptr) {
            int index = static_cast<int>(u - eqn_unknown_letters);
            ps.unknowns_used[index] = 1;
            ps.pos += 1;
            ExprNode* n = new_node_or_fail(ps);
            if (n == nullptr) return nullptr;
            n->kind = EQN_KIND_OPERAND;
            n->code = c;
            n->value = index;
            return n;
        }
    }

    if (c != 0) {
        set_error(ps, EQN_ERR_UNDEFINED_FCN);
        ps.pos += 1;
    }
    return nullptr;
}

// Appends every token of the equation to the list after `head`.
void tokenize(ParseState& ps, ExprNode* head) {
    ExprNode* tail = head;
    for (;;) {
        while (ps.text[ps.pos] == ' ' || ps.text[ps.pos] == '\r') ++ps.pos;
        if (ps.text[ps.pos] == 0) return;
        ExprNode* n = next_token(ps);
        if (*ps.error == EQN_ERR_NO_MEMORY) {
            eqn_free(n);
            return;
        }
        if (n != nullptr) {
            tail->next = n;
            tail = n;
        }
    }
}

// --- Passes -------------------------------------------------------------------

ExprNode* new_head(ParseState& ps) { return new_node_or_fail(ps); }

// Wraps the nodes first..last (a piece of one list) into one operand with its
// own sub-list; `link` is the node before `first`. Returns the new operand.
ExprNode* wrap_run(ParseState& ps, ExprNode* link, ExprNode* first, ExprNode* last) {
    ExprNode* head = new_head(ps);
    if (head == nullptr) return nullptr;
    ExprNode* operand = new_node_or_fail(ps);
    if (operand == nullptr) {
        eqn_free(head);
        return nullptr;
    }
    operand->kind = EQN_KIND_OPERAND;
    operand->left = head;
    operand->next = last->next;
    head->next = first;
    last->next = nullptr;
    link->next = operand;
    return operand;
}

// A function node not directly followed by '(' is error 5.
void check_function_calls(ParseState& ps, const ExprNode* head) {
    for (const ExprNode* n = head->next; n != nullptr; n = n->next) {
        if (n->kind == EQN_KIND_FUNCTION && !is_op(n->next, '(')) {
            set_error(ps, EQN_ERR_BAD_FCN_CALL);
            return;
        }
    }
}

// The first '(' of the list and the first ')' after it with the same depth
// become one operand holding what stood between them. The '(' node becomes
// the head of the sub-list and the ')' node the operand.
void pass_groups(ParseState& ps, ExprNode* head) {
    for (ExprNode* link = head; link->next != nullptr && *ps.error == 0; link = link->next) {
        ExprNode* open = link->next;
        if (!is_op(open, '(')) continue;
        ExprNode* before_close = open;
        while (before_close->next != nullptr &&
           !(is_op(before_close->next, ')') && before_close->next->depth == open->depth)) {
            before_close = before_close->next;
        }
        ExprNode* close = before_close->next;
        if (close == nullptr) {
            set_error(ps, EQN_ERR_PARENS);
            return;
        }
        if (before_close == open) {
            set_error(ps, EQN_ERR_MISSING_NUMBER);  // "()"
            return;
        }
        ExprNode* inner = open->next;
        before_close->next = nullptr;
        *open = ExprNode{};
        open->next = inner;
        close->kind = EQN_KIND_OPERAND;
        close->code = 0;
        close->group = 0;
        close->depth = 0;
        close->left = open;
        link->next = close;
        pass_groups(ps, open);
    }
}

// A function node and the group after it become one operand [function, group],
// unless the two are the whole list.
void pass_functions(ParseState& ps, ExprNode* head) {
    for (ExprNode* n = head->next; n != nullptr && *ps.error == 0; n = n->next) {
        if (n->left != nullptr) pass_functions(ps, n->left);
    }
    for (ExprNode* link = head; link->next != nullptr && *ps.error == 0; link = link->next) {
        ExprNode* fn = link->next;
        if (fn->kind != EQN_KIND_FUNCTION || !is_operand(fn->next)) continue;
        if (link == head && fn->next->next == nullptr) continue;
        wrap_run(ps, link, fn, fn->next);
    }
}

// Every operator must be followed by an operand or by a sign and an operand;
// a sign and its operand become one operand (its list evaluates to 0 +- value).
void pass_signs(ParseState& ps, ExprNode* head) {
    for (ExprNode* n = head->next; n != nullptr && *ps.error == 0; n = n->next) {
        if (n->left != nullptr) pass_signs(ps, n->left);
    }
    for (ExprNode* n = head->next; n != nullptr && *ps.error == 0; n = n->next) {
        if (n->kind != EQN_KIND_OPERATOR) continue;
        ExprNode* after = n->next;
        if (is_operand(after)) continue;
        if (after == nullptr) {
            set_error(ps, EQN_ERR_MISSING_NUMBER);
        } else if ((is_op(after, '+') || is_op(after, '-')) && is_operand(after->next)) {
            wrap_run(ps, n, after, after->next);
        } else if (after->next == nullptr) {
            set_error(ps, EQN_ERR_MISSING_NUMBER);
        } else {
            set_error(ps, EQN_ERR_SYNTAX);
        }
    }
}

// A '*' goes between two adjacent operands; two adjacent plain numbers are error 7.
void pass_implicit_times(ParseState& ps, ExprNode* head) {
    for (ExprNode* n = head->next; n != nullptr && *ps.error == 0; n = n->next) {
        if (n->left != nullptr) pass_implicit_times(ps, n->left);
    }
    for (ExprNode* n = head->next; n != nullptr && *ps.error == 0; n = n->next) {
        if (!is_operand(n) || !is_operand(n->next)) continue;
        if (is_plain_number(n) && is_plain_number(n->next)) {
            set_error(ps, EQN_ERR_MISSING_OPERATOR);
            return;
        }
        ExprNode* times = new_node_or_fail(ps);
        if (times == nullptr) return;
        times->kind = EQN_KIND_OPERATOR;
        times->code = '*';
        times->group = 1;
        times->next = n->next;
        n->next = times;
    }
}

// Scans one list for runs: an operator whose group exceeds the group of the
// operator before it starts a run from the operand before it up to the last
// operand followed by an operator of the run's group or higher (or the end).
// The run becomes one operand and its list is scanned in turn. After a run the
// scan goes on from the operator before the run, which gives the same result
// as starting again from the front (nothing before it can start a run).
void scan_runs(ParseState& ps, ExprNode* head) {
    int32_t previous_group = 1000;
    ExprNode* operand_link = nullptr;  // the node before the last operand seen
    ExprNode* link = head;
    while (link->next != nullptr && *ps.error == 0) {
        ExprNode* n = link->next;
        if (n->kind == EQN_KIND_OPERATOR) {
            if (n->group > previous_group && operand_link != nullptr && is_operand(n->next)) {
                int32_t group = n->group;
                ExprNode* last = n->next;
                while (last->next != nullptr && last->next->kind == EQN_KIND_OPERATOR &&
               last->next->group >= group && is_operand(last->next->next)) {
                    last = last->next->next;
                }
                ExprNode* run = wrap_run(ps, operand_link, operand_link->next, last);
                if (run == nullptr) return;
                scan_runs(ps, run->left);
                link = run;
                continue;
            }
            previous_group = n->group;
        } else if (n->kind == EQN_KIND_OPERAND) {
            operand_link = link;
        }
        link = n;
    }
}

void pass_precedence(ParseState& ps, ExprNode* head) {
    for (ExprNode* n = head->next; n != nullptr && *ps.error == 0; n = n->next) {
        if (n->left != nullptr) pass_precedence(ps, n->left);
    }
    scan_runs(ps, head);
}

// --- Evaluation ---------------------------------------------------------------

// Truncates toward zero and keeps the low 32 bits of the integer, as a 32-bit
// integer conversion does. Non-finite values have no integer: *ok is cleared.
int32_t low32(double v, bool* ok) {
    if (!std::isfinite(v)) {
        *ok = false;
        return 0;
    }
    double m = std::fmod(std::trunc(v), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// base^v with the power limits: v above 700 is a math error, below -700 the
// result is 0; otherwise a result above 1e37 or below 1e-37 in magnitude is a
// math error. A zero base with a positive exponent gives 0, and a negative
// base with a whole-number exponent its signed value; a negative base with a
// fractional exponent has no real value and is a math error.
double eqn_power(double base, double v) {
    if (v > 700) {
        raise_math_error();
        return 0.0;
    }
    if (v < -700) return 0.0;
    if (base == 0.0 && v > 0) return 0.0;
    // A square is the commonest power; the product is the correctly rounded value.
    double r = v == 2.0 ? base * base : std::pow(base, v);
    double magnitude = (base < 0 && v == std::trunc(v)) ? std::fabs(r) : r;
    if (magnitude > 1e37 || !(magnitude >= 1e-37)) raise_math_error();
    return r;
}

// 2.7182818^v with the power limits, through exp: the base is a fixed positive
// number, and exp(v ln b) differs from the power only in the last bits of a
// double (relative 1e-13 at |v| = 700), far below the float results.
const double kLogExpBase = std::log(kExpBase);

double eqn_exp(double v) {
    if (v > 700) {
        raise_math_error();
        return 0.0;
    }
    if (v < -700) return 0.0;
    double r = std::exp(v * kLogExpBase);
    if (r > 1e37 || !(r >= 1e-37)) raise_math_error();
    return r;
}

// x (or y) of the current point for v = 0, else of the evaluation abs(v) steps back.
double history_value(double v, int coordinate) {
    if (v == 0) return eqn_tag_slot[0][coordinate];
    double back = std::fabs(v);
    if (!(eqn_history_count >= back)) {  // also catches a not-a-number step
        raise_math_error();
        return 0.0;
    }
    int index = static_cast<int>(eqn_history_pos - back);
    if (index < 0) index += EQN_HISTORY_SIZE;
    return eqn_history[index][coordinate];
}

[[gnu::noinline]] double eval_function(int32_t fn, double v) {
    switch (fn) {
        case EQN_FN_SINH: return std::sinh(v);
        case EQN_FN_COSH: return std::cosh(v);
        case EQN_FN_TANH: return std::tanh(v);
        case EQN_FN_ASIN: return eqn_degrees ? std::asin(v) * kRadToDeg : std::asin(v);
        case EQN_FN_ACOS: return eqn_degrees ? std::acos(v) * kRadToDeg : std::acos(v);
        case EQN_FN_ATAN: return eqn_degrees ? std::atan(v) * kRadToDeg : std::atan(v);
        case EQN_FN_LOG: return std::log10(v);
        case EQN_FN_LN: return std::log(v);
        case EQN_FN_POW: return eqn_power(10.0, v);
        case EQN_FN_EXP: return eqn_exp(v);
        case EQN_FN_SQRT:
            if (v < 0) {
                raise_math_error();
                return 0.0;
            }
            return std::sqrt(v);
        case EQN_FN_STEP: return v >= 0 ? 1.0 : 0.0;
        case EQN_FN_ABS: return std::fabs(v);
        case EQN_FN_RNDN: {
            double sum = 0.0;
            for (int i = 0; i < 12; ++i) sum += eqn_rand_uniform(v);
            return sum / 12 - v / 2;
        }
        case EQN_FN_RND: return eqn_rand_uniform(v);
        case EQN_FN_SIN: return std::sin(eqn_degrees ? v * kDegToRad : v);
        case EQN_FN_COS: return std::cos(eqn_degrees ? v * kDegToRad : v);
        case EQN_FN_TAN: return std::tan(eqn_degrees ? v * kDegToRad : v);
        case EQN_FN_MIN:
        case EQN_FN_MAX:
        case EQN_FN_AVG: return eqn_tag_statistic(fn);
        case EQN_FN_INT: {
            bool ok = true;
            int32_t i = low32(v, &ok);
            if (!ok) raise_math_error();
            return i;
        }
        case EQN_FN_PX: return history_value(v, 0);
        case EQN_FN_PY: return history_value(v, 1);
        default: return v;
    }
}

// The accumulator after applying a pending operation other than + - * to
// operand value v. Kept out of line so that the list walk stays small.
[[gnu::noinline]] double apply_slow(int32_t pending, double acc, double v) {
    switch (pending) {
        case '/':
            if (v == 0) {
                raise_math_error();
                return acc;
            }
            return acc / v;
        case '%': {
            bool ok = true;
            int64_t a = low32(acc, &ok);
            int64_t b = low32(v, &ok);
            if (!ok || b == 0) {
                raise_math_error();
                return acc;
            }
            return static_cast<double>(a % b);  // 64-bit: INT32_MIN % -1 is 0, no fault
        }
        case '^': return eqn_power(acc, v);
        case 'e': return acc * std::pow(10.0, v);
        default:
            if (pending >= 0 && pending < EQN_FUNCTION_COUNT) return eval_function(pending, v);
            return acc;  // a node that no pass shaped (only in a tree with a parse error)
    }
}

// The value of an operand without a sub-list.
inline double leaf_value(const ExprNode* n) {
    switch (n->code) {
        case 0: return n->value;
        case 'C': return eqn_constant_value[static_cast<int>(n->value)];
        case 'x': case 'r': eqn_last_slot = 0; return eqn_tag_slot[n->tag][0];
        case 'y': case 't': eqn_last_slot = 1; return eqn_tag_slot[n->tag][1];
        case 'z': case 'e': eqn_last_slot = 2; return eqn_tag_slot[n->tag][2];
        default: return eqn_unknown_value[static_cast<int>(n->value)];
    }
}

// The parser's trace lines are written only while the debug log is open (DBG).
void trace_parse_step(const char* format, int error, const char* text) {
    if (app_log_file == nullptr) return;
    trace_printf(format, error, text);
}

}  // namespace

// --- Public interface -----------------------------------------------------------

ExprNode* eqn_new_node() {
    return static_cast<ExprNode*>(mem_alloc_zeroed(sizeof(ExprNode)));
}

// Walks each list along `next` and recurses only into sub-lists, whose depth
// the parser bounds, so long lists free without deep recursion.
void eqn_free(ExprNode* list) {
    while (list != nullptr) {
        ExprNode* next = list->next;
        if (list->left != nullptr) eqn_free(list->left);
        mem_free(list);
        list = next;
    }
}

ExprNode* eqn_parse(char* text, int32_t* target_xyze, int32_t* target_rt,
                    int32_t used_xyze[4], int32_t used_rt[2],
                    uint8_t unknowns_used[EQN_UNKNOWN_COUNT], uint8_t* error) {
    *error = 0;
    *target_xyze = -1;
    *target_rt = -1;
    for (char* p = text; *p != 0; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }

    const char* equation = text;
    const char* last_equal = std::strrchr(text, '=');
    if (last_equal != nullptr) {
        equation = last_equal + 1;
        for (const char* p = text; p < last_equal; ++p) {
            if (const char* t = std::strchr("xyze", *p); t != nullptr) {
                *target_xyze = static_cast<int32_t>(t - "xyze");
            }
            if (const char* t = std::strchr("rt", *p); t != nullptr) {
                *target_rt = static_cast<int32_t>(t - "rt");
            }
        }
        if (last_equal != text && *target_xyze < 0 && *target_rt < 0) *error = EQN_ERR_LEFT_SIDE;
    }

    for (int i = 0; i < 4; ++i) used_xyze[i] = 0;
    used_rt[0] = used_rt[1] = 0;
    for (int i = 0; i < EQN_UNKNOWN_COUNT; ++i) unknowns_used[i] = 0;
    for (int i = 0; i < EQN_TAG_COUNT; ++i) eqn_tag_uses[i] = 0;

    ExprNode* head = eqn_new_node();
    if (head == nullptr) {
        *error = EQN_ERR_NO_MEMORY;
        return nullptr;
    }
    ParseState ps{equation, 0, 0, error, used_xyze, used_rt, unknowns_used, false};
    tokenize(ps, head);
    if (*error == EQN_ERR_NO_MEMORY) return head;

    const ExprNode* first = head->next;
    if (is_op(first, '*') || is_op(first, '/') || is_op(first, '%')) *error = EQN_ERR_MISSING_NUMBER;
    if (ps.depth != 0) {
        *error = EQN_ERR_PARENS;
        return head;
    }
    if (ps.too_deep) *error = EQN_ERR_NO_MEMORY;
    if (*error != 0) return head;
    check_function_calls(ps, head);
    if (*error == 0) pass_groups(ps, head);
    if (*error == 0) pass_functions(ps, head);
    trace_parse_step("A:  %d  %s\n", *error, equation);
    if (*error == 0) pass_signs(ps, head);
    trace_parse_step("B:  %d\n", *error, equation);
    if (*error == 0) pass_implicit_times(ps, head);
    if (*error == 0) pass_precedence(ps, head);
    return head;
}

int eqn_check_syntax(const char* text) {
    std::string copy = text != nullptr ? text : "";
    int32_t target_xyze, target_rt, used_xyze[4], used_rt[2];
    uint8_t unknowns_used[EQN_UNKNOWN_COUNT], error = 0;
    ExprNode* tree = eqn_parse(copy.data(), &target_xyze, &target_rt, used_xyze, used_rt,
                               unknowns_used, &error);
    eqn_free(tree);
    return error;
}

// One list: the accumulator starts at 0 with '+' pending; operator and
// function nodes replace the pending operation, operands apply it.
double eqn_eval_tree(const ExprNode* list) {
    if (list == nullptr) {
        raise_math_error();
        return 0.0;
    }
    double acc = 0.0;
    int32_t pending = '+';
    for (const ExprNode* n = list->next; n != nullptr; n = n->next) {
        if (n->kind != EQN_KIND_OPERAND) {
            pending = n->code;
            continue;
        }
        double v;
        if (n->left != nullptr) {
            v = eqn_eval_tree(n->left);
            if (num_float_overflow) return acc;
        } else {
            v = leaf_value(n);
        }
        switch (pending) {
            case '+': acc += v; break;
            case '-': acc -= v; break;
            case '*': acc *= v; break;
            case '/':
                if (v == 0) {
                    raise_math_error();
                    return acc;
                }
                acc /= v;
                break;
            default:
                acc = (pending >= 0 && pending < EQN_FUNCTION_COUNT) ? eval_function(pending, v)
                                                                     : apply_slow(pending, acc, v);
                if (num_float_overflow) return acc;
        }
    }
    // Infinite and not-a-number results fail here too (log(0), log(-1), asin(2)).
    if (!(std::fabs(acc) <= 1e235)) {
        raise_math_error();
        return 1.0;
    }
    return acc;
}

double eqn_eval_with_history(const ExprNode* tree, const float point[3], uint8_t* flag) {
    num_float_overflow = 0;
    eqn_tag_slot[0][0] = point[0];
    eqn_tag_slot[0][1] = point[1];
    eqn_tag_slot[0][2] = point[2];
    double result = eqn_eval_tree(tree);
    eqn_last_result = result;
    eqn_history[eqn_history_pos][0] = point[0];
    eqn_history[eqn_history_pos][1] = point[1];
    if (eqn_history_count < EQN_HISTORY_SIZE) ++eqn_history_count;
    eqn_history_pos = (eqn_history_pos + 1) % EQN_HISTORY_SIZE;
    if (flag != nullptr) *flag = num_float_overflow;
    return result;
}

float eqn_eval_point(const ExprNode* tree, const float point[3], uint8_t* flag) {
    double result = eqn_eval_with_history(tree, point, nullptr);
    float value = num_clamp_float(result);
    if (flag != nullptr) *flag = num_float_overflow;
    return value;
}

double eqn_tag_statistic(int32_t function) {
    int slot = eqn_last_slot;
    double min = 1e37, max = -1e37, sum = 0.0;
    int count = 0;
    for (int tag = 0; tag < EQN_TAG_COUNT; ++tag) {
        if (eqn_tag_curve[tag] == 0) continue;
        double v = eqn_tag_slot[tag][slot];
        if (v < min) min = v;
        if (v > max) max = v;
        sum += v;
        ++count;
    }
    if (function == EQN_FN_MIN) return min;
    if (function == EQN_FN_MAX) return max;
    return count > 0 ? sum / count : 0.0;
}

int32_t eqn_mulmod_1e8(int32_t a, int32_t b) {
    const int32_t m = 10000;
    int32_t a0 = a % m, a1 = a / m, b0 = b % m, b1 = b / m;
    return (a0 * b0 + ((a0 * b1 + a1 * b0) % m) * m) % 100000000;
}

double eqn_rand_uniform(double v) {
    if (!eqn_rand_seeded) {
        eqn_rand_state = static_cast<int32_t>(std::time(nullptr) % 10000);
        eqn_rand_seeded = 1;
    }
    eqn_rand_state = (eqn_mulmod_1e8(eqn_rand_state, 31415821) + 1) % 100000000;
    return v * eqn_rand_state * 1e-8;
}

void eqn_rand_seed(int32_t seed) {
    eqn_rand_state = ((seed % 100000000) + 100000000) % 100000000;
    eqn_rand_seeded = 1;
}

void eqn_history_clear() {
    eqn_history_pos = 0;
    eqn_history_count = 0;
}

void eqn_reset() {
    std::memset(eqn_tag_slot, 0, sizeof eqn_tag_slot);
    std::memset(eqn_tag_curve, 0, sizeof eqn_tag_curve);
    std::memset(eqn_tag_uses, 0, sizeof eqn_tag_uses);
    std::memset(eqn_unknown_value, 0, sizeof eqn_unknown_value);
    std::memset(eqn_constant_value, 0, sizeof eqn_constant_value);
    eqn_constant_value[EQN_C_PI] = 3.1415927f;
    eqn_constant_value[EQN_C_NE] = 2.7182817f;
    std::memset(eqn_history, 0, sizeof eqn_history);
    eqn_history_clear();
    eqn_last_result = 0.0;
    eqn_last_slot = 0;
    eqn_degrees = 1;
    eqn_fit_mode = 0;
    eqn_rand_state = 0;
    eqn_rand_seeded = 0;
}

bool eqn_eval_number(const char* text, float* value) {
    while (*text == ' ') ++text;
    std::string copy = text;  // the front end lower-cases its text in place
    uint8_t saved_mode = xfm_number_mode;
    xfm_number_mode = 1;
    xfm_error_code = 0;
    float result = xfm_run_equation(copy.data());
    xfm_number_mode = saved_mode;
    bool ok = xfm_error_code == 0;
    xfm_error_code = 0;
    if (ok) *value = result;
    return ok;
}

void eqn_show_error(int n) {
    const char* text = (n >= 1 && n <= 11) ? eqn_error_texts[n] : "";
    char message[64];
    std::snprintf(message, sizeof message, "error %d: %s.", n, text);
    // msg_box answers 0 when message boxes are suppressed.
    if (msg_box(message) == 0) tb_status_draw(text, 0, 0);
}
