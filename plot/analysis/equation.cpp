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

namespace {
// The tags, unknowns, constants and history between calls; eqn_reset assigns a fresh value.
struct EquationState {
    float tag_slot[EQN_TAG_COUNT][3]{};
    int32_t tag_curve[EQN_TAG_COUNT]{};
    uint8_t tag_uses[EQN_TAG_COUNT]{};
    double unknown_value[EQN_UNKNOWN_COUNT]{};
    float constant_value[EQN_CONSTANT_COUNT] = {3.1415927f, 2.7182817f};
    float history[EQN_HISTORY_SIZE][2]{};
    int32_t history_pos{};
    int32_t history_count{};
    double last_result{};
    int32_t last_slot{};
    uint8_t degrees = 1;
    uint8_t fit_mode{};
    int32_t rand_state{};
    uint8_t rand_seeded{};
} eqn_state;
}  // namespace

float (&eqn_tag_slot)[EQN_TAG_COUNT][3] = eqn_state.tag_slot;
int32_t (&eqn_tag_curve)[EQN_TAG_COUNT] = eqn_state.tag_curve;
uint8_t (&eqn_tag_uses)[EQN_TAG_COUNT] = eqn_state.tag_uses;
double (&eqn_unknown_value)[EQN_UNKNOWN_COUNT] = eqn_state.unknown_value;
float (&eqn_constant_value)[EQN_CONSTANT_COUNT] = eqn_state.constant_value;
float (&eqn_history)[EQN_HISTORY_SIZE][2] = eqn_state.history;
int32_t& eqn_history_pos = eqn_state.history_pos;
int32_t& eqn_history_count = eqn_state.history_count;
double& eqn_last_result = eqn_state.last_result;
int32_t& eqn_last_slot = eqn_state.last_slot;
uint8_t& eqn_degrees = eqn_state.degrees;
uint8_t& eqn_fit_mode = eqn_state.fit_mode;
int32_t& eqn_rand_state = eqn_state.rand_state;
uint8_t& eqn_rand_seeded = eqn_state.rand_seeded;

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
// A written tag is consumed and its three slots are cleared.
int read_tag(ParseState& ps) {
    const char* s = ps.text + ps.pos;
    if (is_digit(s[0]) && !is_number_char(s[1])) {
        ps.pos += 1;
        int tag = s[0] - '0';
        eqn_tag_slot[tag][0] = eqn_tag_slot[tag][1] = eqn_tag_slot[tag][2] = 0.0f;
        return tag;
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
    if (n->code == 0) return n->value;
    switch (n->code) {
        case 'C': return eqn_constant_value[static_cast<int>(n->value)];
        case 'x': case 'r': eqn_last_slot = 0; return eqn_tag_slot[n->tag][0];
        case 'y': case 't': eqn_last_slot = 1; return eqn_tag_slot[n->tag][1];
        case 'z': case 'e': eqn_last_slot = 2; return eqn_tag_slot[n->tag][2];
        default: return eqn_unknown_value[static_cast<int>(n->value)];
    }
}

// The test at the end of every list: a magnitude above 1e235 is a math error
// and the list's value becomes 1.0. Infinite and not-a-number values fail too
// (log(0), log(-1), asin(2)).
inline double end_of_list(double acc) {
    if (!(std::fabs(acc) <= 1e235)) {
        raise_math_error();
        return 1.0;
    }
    return acc;
}

inline bool is_leaf(const ExprNode* n) { return n->kind == EQN_KIND_OPERAND && n->left == nullptr; }

// The value of a sub-list. A bracketed leaf such as the "(x)" of "sin(x)" is
// the commonest sub-list; its walk (0 + the value, then the end test) is done
// here without a call.
inline double sublist_value(const ExprNode* head) {
    const ExprNode* only = head->next;
    if (only != nullptr && only->next == nullptr && is_leaf(only)) {
        return end_of_list(0.0 + leaf_value(only));
    }
    return eqn_eval_tree(head);
}

// --- The flat program of a tree ------------------------------------------------
//
// A tree that is evaluated point by point is flattened once into an array of
// steps, which runs faster than the walk through the linked lists. The program
// does exactly what the walk does: every list starts an accumulator at 0,
// every operand applies the operation pending before it (known when
// flattening), a sub-list's value is applied when the sub-list ends, and every
// list ends with the magnitude test. On a math error the walk hands back,
// list by list, the accumulator of the outermost list (or, when the error arose
// in the outermost list itself, the value computed then); so does the program.

// Each operand kind comes in five forms, one per pending operation: + - * /
// and any other (powers, remainders, 'e' and functions, through apply_slow).
enum ProgramOp : uint8_t {
    P_BEGIN, P_END,
    P_NUM,             // + 0..4: a number
    P_VAR = P_NUM + 5,  // a variable
    P_BVAR = P_VAR + 5,  // a bracketed variable: a sub-list that holds only a variable
    P_FLOAT = P_BVAR + 5,  // a named constant
    P_DOUBLE = P_FLOAT + 5,  // an unknown
    P_LIST = P_DOUBLE + 5,  // a sub-list's value
    P_SQUARE = P_LIST + 5,  // "^2"
    P_OP_COUNT
};

struct ProgramStep {
    uint8_t op;
    int8_t slot;         // slot index of a variable, for eqn_last_slot
    int32_t pending;     // the pending operation of a *_OTHER step
    double value;        // a number's value
    const void* source;  // the float or double that a variable, constant or unknown reads
};

struct Program {
    const ExprNode* tree = nullptr;
    ProgramStep* steps = nullptr;
    double* stack = nullptr;  // stack[d]: accumulator of the list around the open list at depth d
};

constexpr int kProgramCacheSize = 4;
Program program_cache[kProgramCacheSize];
int program_cache_next = 0;

void program_release(Program& p) {
    mem_free(p.steps);
    mem_free(p.stack);
    p = Program{};
}

// Forgets the program of a tree whose head is being freed.
void program_forget(const ExprNode* head) {
    for (Program& p : program_cache) {
        if (p.tree == head) program_release(p);
    }
}

void count_program(const ExprNode* list, int depth, size_t* steps, int* max_depth) {
    if (depth > *max_depth) *max_depth = depth;
    *steps += 2;  // begin and end
    for (const ExprNode* n = list->next; n != nullptr; n = n->next) {
        if (n->kind != EQN_KIND_OPERAND) continue;
        if (n->left != nullptr) count_program(n->left, depth + 1, steps, max_depth);
        *steps += 1;  // at most: a bracketed variable takes one step instead of its list
    }
}

int combine_offset(int32_t pending) {
    switch (pending) {
        case '+': return 0;
        case '-': return 1;
        case '*': return 2;
        case '/': return 3;
        default: return 4;
    }
}

int variable_slot(int32_t code) {
    return (code == 'x' || code == 'r') ? 0 : (code == 'y' || code == 't') ? 1 : 2;
}

bool is_variable(const ExprNode* n) {
    return n->left == nullptr && n->code != 0 && std::strchr("xrytze", n->code) != nullptr;
}

// A sub-list that holds one variable and nothing else.
bool is_bracketed_variable(const ExprNode* n) {
    const ExprNode* only = n->left != nullptr ? n->left->next : nullptr;
    return only != nullptr && only->next == nullptr && only->kind == EQN_KIND_OPERAND && is_variable(only);
}

ProgramStep* emit_list(const ExprNode* list, ProgramStep* out) {
    (out++)->op = P_BEGIN;
    int32_t pending = '+';
    for (const ExprNode* n = list->next; n != nullptr; n = n->next) {
        if (n->kind != EQN_KIND_OPERAND) {
            pending = n->code;
            continue;
        }
        const bool bracketed = is_bracketed_variable(n);
        if (n->left != nullptr && !bracketed) out = emit_list(n->left, out);
        ProgramStep& step = *out++;
        step.pending = pending;
        int base;
        if (bracketed) {
            const ExprNode* v = n->left->next;
            base = P_BVAR;
            step.slot = static_cast<int8_t>(variable_slot(v->code));
            step.source = &eqn_tag_slot[v->tag][step.slot];
        } else if (n->left != nullptr) {
            base = P_LIST;
        } else if (n->code == 0) {
            if (pending == '^' && n->value == 2.0) {
                step.op = P_SQUARE;
                continue;
            }
            base = P_NUM;
            step.value = n->value;
        } else if (n->code == 'C') {
            base = P_FLOAT;
            step.source = &eqn_constant_value[static_cast<int>(n->value)];
        } else if (is_variable(n)) {
            base = P_VAR;
            step.slot = static_cast<int8_t>(variable_slot(n->code));
            step.source = &eqn_tag_slot[n->tag][step.slot];
        } else {
            base = P_DOUBLE;
            step.source = &eqn_unknown_value[static_cast<int>(n->value)];
        }
        step.op = static_cast<uint8_t>(base + combine_offset(pending));
    }
    (out++)->op = P_END;
    return out;
}

// The program of a tree, built on its first use; null when memory is short.
const Program* program_for(const ExprNode* tree) {
    static const Program* last = nullptr;  // the common case: the same tree again
    if (last != nullptr && last->tree == tree) return last;
    for (const Program& p : program_cache) {
        if (p.tree == tree) return last = &p;
    }
    size_t steps = 0;
    int max_depth = 0;
    count_program(tree, 0, &steps, &max_depth);
    Program p;
    p.steps = static_cast<ProgramStep*>(mem_alloc_zeroed(steps * sizeof(ProgramStep)));
    p.stack = static_cast<double*>(mem_alloc_zeroed((max_depth + 2) * sizeof(double)));
    if (p.steps == nullptr || p.stack == nullptr) {
        program_release(p);
        return nullptr;
    }
    emit_list(tree, p.steps);
    p.tree = tree;
    Program& slot = program_cache[program_cache_next];
    program_cache_next = (program_cache_next + 1) % kProgramCacheSize;
    program_release(slot);
    slot = p;
    return last = &slot;
}

// Runs a program with the open list's accumulator in a register. Each step
// jumps straight to the next step's code (a table of label addresses, a GNU
// extension that both GCC and Clang have), which keeps the jumps predictable.
// On a math error the result is the value just computed when the error arose
// in the outermost list (sp 0), else the outermost list's accumulator: acc
// while the outermost list is open, stack[1] while a sub-list runs.
double run_program(const Program& p) {
    static const void* const labels[P_OP_COUNT] = {
        &&begin, &&end,
        &&num_add, &&num_sub, &&num_mul, &&num_div, &&num_other,
        &&var_add, &&var_sub, &&var_mul, &&var_div, &&var_other,
        &&bvar_add, &&bvar_sub, &&bvar_mul, &&bvar_div, &&bvar_other,
        &&float_add, &&float_sub, &&float_mul, &&float_div, &&float_other,
        &&double_add, &&double_sub, &&double_mul, &&double_div, &&double_other,
        &&list_add, &&list_sub, &&list_mul, &&list_div, &&list_other,
        &&square,
    };
    double* stack = p.stack;
    int sp = -1;
    double acc = 0.0, v;
    const ProgramStep* step = p.steps;
#define NEXT_STEP goto* labels[(++step)->op]
#define VARIABLE (eqn_last_slot = step->slot, double(*static_cast<const float*>(step->source)))
#define CONSTANT double(*static_cast<const float*>(step->source))
#define UNKNOWN (*static_cast<const double*>(step->source))
#define FAIL_HERE(value) return sp == 0 ? (value) : stack[1]
#define FAIL_BELOW return sp == 0 ? acc : stack[1]
    goto* labels[step->op];
begin:
    stack[++sp] = acc;
    acc = 0.0;
    NEXT_STEP;
end:
    if (!(std::fabs(acc) <= 1e235)) {
        raise_math_error();
        FAIL_HERE(1.0);
    }
    if (sp == 0) return acc;
    NEXT_STEP;  // the list's value waits in acc for its list step
num_add: acc += step->value; NEXT_STEP;
num_sub: acc -= step->value; NEXT_STEP;
num_mul: acc *= step->value; NEXT_STEP;
num_div: v = step->value; goto divide;
num_other: v = step->value; goto other;
var_add: acc += VARIABLE; NEXT_STEP;
var_sub: acc -= VARIABLE; NEXT_STEP;
var_mul: acc *= VARIABLE; NEXT_STEP;
var_div: v = VARIABLE; goto divide;
var_other: v = VARIABLE; goto other;
bvar_add: v = 0.0 + VARIABLE; if (!(std::fabs(v) <= 1e235)) goto bvar_fail; acc += v; NEXT_STEP;
bvar_sub: v = 0.0 + VARIABLE; if (!(std::fabs(v) <= 1e235)) goto bvar_fail; acc -= v; NEXT_STEP;
bvar_mul: v = 0.0 + VARIABLE; if (!(std::fabs(v) <= 1e235)) goto bvar_fail; acc *= v; NEXT_STEP;
bvar_div: v = 0.0 + VARIABLE; if (!(std::fabs(v) <= 1e235)) goto bvar_fail; goto divide;
bvar_other: v = 0.0 + VARIABLE; if (!(std::fabs(v) <= 1e235)) goto bvar_fail; goto other;
bvar_fail:  // the end test of the variable's own list failed
    raise_math_error();
    FAIL_BELOW;
float_add: acc += CONSTANT; NEXT_STEP;
float_sub: acc -= CONSTANT; NEXT_STEP;
float_mul: acc *= CONSTANT; NEXT_STEP;
float_div: v = CONSTANT; goto divide;
float_other: v = CONSTANT; goto other;
double_add: acc += UNKNOWN; NEXT_STEP;
double_sub: acc -= UNKNOWN; NEXT_STEP;
double_mul: acc *= UNKNOWN; NEXT_STEP;
double_div: v = UNKNOWN; goto divide;
double_other: v = UNKNOWN; goto other;
list_add: v = acc; acc = stack[sp--]; acc += v; NEXT_STEP;
list_sub: v = acc; acc = stack[sp--]; acc -= v; NEXT_STEP;
list_mul: v = acc; acc = stack[sp--]; acc *= v; NEXT_STEP;
list_div: v = acc; acc = stack[sp--]; goto divide;
list_other: v = acc; acc = stack[sp--]; goto other;
square: {
        // eqn_power with the exponent 2: 0 for a zero base, else the limits.
        double r = acc * acc;
        if (acc != 0.0 && (r > 1e37 || !(r >= 1e-37))) {
            raise_math_error();
            FAIL_HERE(r);
        }
        acc = r;
        NEXT_STEP;
    }
divide:
    if (v == 0) {
        raise_math_error();
        FAIL_HERE(acc);
    }
    acc /= v;
    NEXT_STEP;
other: {
        const int32_t pending = step->pending;
        double r = (pending >= 0 && pending < EQN_FUNCTION_COUNT) ? eval_function(pending, v)
                                                                 : apply_slow(pending, acc, v);
        if (num_float_overflow) FAIL_HERE(r);
        acc = r;
        NEXT_STEP;
    }
#undef NEXT_STEP
#undef VARIABLE
#undef CONSTANT
#undef UNKNOWN
#undef FAIL_HERE
#undef FAIL_BELOW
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
        if (list->kind == EQN_KIND_HEAD) program_forget(list);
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
    // A function call [function, operand], the shape every call takes, walked
    // directly: the function is pending when its operand arrives.
    const ExprNode* first = list->next;
    if (first != nullptr && first->kind == EQN_KIND_FUNCTION) {
        const ExprNode* operand = first->next;
        if (operand != nullptr && operand->next == nullptr && operand->kind == EQN_KIND_OPERAND) {
            double v = operand->left != nullptr ? sublist_value(operand->left) : leaf_value(operand);
            if (num_float_overflow) return 0.0;
            double r = eval_function(first->code, v);
            if (num_float_overflow) return r;
            return end_of_list(r);
        }
    }
    double acc = 0.0;
    int32_t pending = '+';
    for (const ExprNode* n = first; n != nullptr; n = n->next) {
        if (n->kind != EQN_KIND_OPERAND) {
            pending = n->code;
            continue;
        }
        double v;
        if (n->left != nullptr) {
            v = sublist_value(n->left);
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
    return end_of_list(acc);
}

double eqn_eval_program(const ExprNode* tree) {
    if (tree == nullptr) {
        raise_math_error();
        return 0.0;
    }
    const Program* program = program_for(tree);
    return program != nullptr ? run_program(*program) : eqn_eval_tree(tree);
}

double eqn_eval_with_history(const ExprNode* tree, const float point[3], uint8_t* flag) {
    num_float_overflow = 0;
    eqn_tag_slot[0][0] = point[0];
    eqn_tag_slot[0][1] = point[1];
    eqn_tag_slot[0][2] = point[2];
    double result = eqn_eval_program(tree);
    eqn_last_result = result;
    eqn_history[eqn_history_pos][0] = point[0];
    eqn_history[eqn_history_pos][1] = point[1];
    if (eqn_history_count < EQN_HISTORY_SIZE) ++eqn_history_count;
    if (++eqn_history_pos >= EQN_HISTORY_SIZE) eqn_history_pos = 0;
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
    for (Program& p : program_cache) program_release(p);
    eqn_state = EquationState{};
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
