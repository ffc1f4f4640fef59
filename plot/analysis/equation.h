// The equation language: the tokenizer and parser that turn an equation text
// into ExprNode lists, and the evaluator that computes such a tree at one
// point. The evaluator's state is one global instance (the program has one thread).
#pragma once

#include <cstdint>

// One token or group of a parsed equation. A parsed equation is a list that
// starts with a head node (kind 0); brackets, function calls, signed operands
// and runs of higher-precedence operators become operands whose `left` points
// to the head of their own list.
struct ExprNode {
    double value;    // a number's value; the table index of a named constant or an unknown
    int32_t code;    // operator character, function index 0-23, variable letter,
                     // 'C' for a named constant, 0 for a number or a group
    int32_t kind;    // EqnKind
    int8_t tag;      // curve tag 0-9 of a variable (0 when none was written)
    int32_t depth;   // bracket depth of '(' and ')'; a matching pair carries the same number
    int32_t group;   // precedence group of an operator: 0 "+-", 1 "*/%", 2 "e^", 3 "()"
    ExprNode* left;  // head of the sub-list of a group operand, else null
    ExprNode* next;  // next node of the same list
};

enum EqnKind : int32_t {
    EQN_KIND_HEAD = 0,
    EQN_KIND_OPERATOR = 1,
    EQN_KIND_FUNCTION = 2,
    EQN_KIND_OPERAND = 3,
};

// Function indices, in the order the tokenizer compares their names.
enum EqnFunction : int32_t {
    EQN_FN_SINH, EQN_FN_COSH, EQN_FN_TANH, EQN_FN_ASIN, EQN_FN_ACOS, EQN_FN_ATAN,
    EQN_FN_LOG, EQN_FN_LN, EQN_FN_POW, EQN_FN_EXP, EQN_FN_SQRT, EQN_FN_STEP,
    EQN_FN_ABS, EQN_FN_RNDN, EQN_FN_RND, EQN_FN_SIN, EQN_FN_COS, EQN_FN_TAN,
    EQN_FN_MIN, EQN_FN_MAX, EQN_FN_AVG, EQN_FN_INT, EQN_FN_PX, EQN_FN_PY,
    EQN_FUNCTION_COUNT
};

// Named-constant indices, in table order.
enum EqnConstant : int32_t {
    EQN_C_PI, EQN_C_NE, EQN_C_PTN, EQN_C_MEAN, EQN_C_SDEV,
    EQN_C_CXMIN, EQN_C_CYMIN, EQN_C_CXMAX, EQN_C_CYMAX, EQN_C_CZMIN, EQN_C_CZMAX,
    EQN_C_PTS, EQN_C_XMIN, EQN_C_YMIN, EQN_C_XMAX, EQN_C_YMAX,
    EQN_C_DXMIN, EQN_C_DYMIN, EQN_C_DXMAX, EQN_C_DYMAX, EQN_C_VCYMIN, EQN_C_VCYMAX,
    EQN_CONSTANT_COUNT
};

// Error codes of the parser and the front end; eqn_error_texts holds their texts.
enum EqnError : uint8_t {
    EQN_OK = 0,
    EQN_ERR_MATH = 1,
    EQN_ERR_PARENS = 2,
    EQN_ERR_MISSING_NUMBER = 3,
    EQN_ERR_UNDEFINED_FCN = 4,
    EQN_ERR_BAD_FCN_CALL = 5,
    EQN_ERR_SYNTAX = 6,
    EQN_ERR_MISSING_OPERATOR = 7,
    EQN_ERR_MIXED_POLAR = 8,
    EQN_ERR_Z_IN_POLAR = 9,
    EQN_ERR_LEFT_SIDE = 10,
    EQN_ERR_NO_MEMORY = 11,
};

constexpr int EQN_UNKNOWN_COUNT = 20;
constexpr int EQN_TAG_COUNT = 10;
constexpr int EQN_HISTORY_SIZE = 10;
// Deepest bracket nesting the parser accepts; deeper texts get error 11, so
// the recursive passes and the evaluator stay within a small stack.
constexpr int EQN_MAX_DEPTH = 256;

extern const char* const eqn_function_names[EQN_FUNCTION_COUNT];
extern const char* const eqn_constant_names[EQN_CONSTANT_COUNT];
extern const char eqn_unknown_letters[EQN_UNKNOWN_COUNT + 1];  // "abcdfghijklmnopqsuvw"
extern const char* const eqn_error_texts[12];                  // index 0 is ""

// --- The global evaluator state -------------------------------------------

// Variable slots: x (and r) read slot 0 of their tag, y (and t) slot 1,
// z and e slot 2. Tag 0 is the point being evaluated.
extern float (&eqn_tag_slot)[EQN_TAG_COUNT][3];
// Tag bindings: the curve id bound to each tag, 0 when unbound.
extern int32_t (&eqn_tag_curve)[EQN_TAG_COUNT];
// How often the parsed text uses x, y, z or e with each tag.
extern uint8_t (&eqn_tag_uses)[EQN_TAG_COUNT];
// Values of the fit-mode unknowns, in the order of eqn_unknown_letters.
extern double (&eqn_unknown_value)[EQN_UNKNOWN_COUNT];
// Values of the named constants, in table order.
extern float (&eqn_constant_value)[EQN_CONSTANT_COUNT];
// History ring of evaluated points (x, y), its write position and count.
extern float (&eqn_history)[EQN_HISTORY_SIZE][2];
extern int32_t& eqn_history_pos;
extern int32_t& eqn_history_count;
// Result of the last evaluation through eqn_eval_with_history.
extern double& eqn_last_result;
// Slot (0, 1, 2) of the variable read last; min, max and avg run over it.
extern int32_t& eqn_last_slot;
// Degrees mode (on by default): trigonometric functions work in degrees.
extern uint8_t& eqn_degrees;
// Fit mode: the one-letter unknowns are tokens.
extern uint8_t& eqn_fit_mode;
// Random generator state and whether it has been seeded.
extern int32_t& eqn_rand_state;
extern uint8_t& eqn_rand_seeded;

// --- Parsing ----------------------------------------------------------------

ExprNode* eqn_new_node();
void eqn_free(ExprNode* list);

// Parses `text` (lower-cased in place). target_xyze receives 0 x, 1 y, 2 z,
// 3 e or -1; target_rt 0 r, 1 t or -1; the used arrays are cleared and set;
// *error receives 0 or a code 1-11. Returns the head of the list, or null when
// the head cannot be allocated (error 11). The caller frees the list with
// eqn_free whatever the error.
ExprNode* eqn_parse(char* text, int32_t* target_xyze, int32_t* target_rt,
                    int32_t used_xyze[4], int32_t used_rt[2],
                    uint8_t unknowns_used[EQN_UNKNOWN_COUNT], uint8_t* error);

// Parses a copy of `text` into scratch arrays and returns the error code 0-11.
int eqn_check_syntax(const char* text);

// --- Evaluation -------------------------------------------------------------

// Evaluates one list (its groups recursively). Math errors raise the shared
// math-error flag (num_float_overflow); the value is then meaningless.
double eqn_eval_tree(const ExprNode* list);
// Evaluates a whole tree as eqn_eval_tree does, through a flat program of the
// tree that is built on its first evaluation and kept until eqn_free (a few
// trees are kept at a time).
double eqn_eval_program(const ExprNode* tree);
// Clears the math-error flag, evaluates at `point` (x, y, third value), keeps
// the result and writes the point into the history ring; *flag (may be null)
// receives the math-error flag.
double eqn_eval_with_history(const ExprNode* tree, const float point[3], uint8_t* flag);
// As eqn_eval_with_history, with the result converted by num_clamp_float.
float eqn_eval_point(const ExprNode* tree, const float point[3], uint8_t* flag);

// min, max or avg of the slot read last over every bound tag.
double eqn_tag_statistic(int32_t function);
// v times a uniform number in [0, 1).
double eqn_rand_uniform(double v);
// (a * b) mod 10^8 without overflow, for a and b in 0 .. 10^8 - 1.
int32_t eqn_mulmod_1e8(int32_t a, int32_t b);
// Seeds the random generator with `seed` mod 10^8 (tests and replays).
void eqn_rand_seed(int32_t seed);
// Empties the history ring.
void eqn_history_clear();
// Puts the whole evaluator state back as at program start (test fixtures).
void eqn_reset();

// --- Numbers and messages ---------------------------------------------------

// A number field's text evaluated as an equation; true on success, *value set then.
bool eqn_eval_number(const char* text, float* value);
// Shows "error %d: %s." in a message box, or the text alone on the status line
// when message boxes are off.
void eqn_show_error(int n);
