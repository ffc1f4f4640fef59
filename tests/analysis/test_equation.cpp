// Tests of the equation parser and evaluator: error codes, values, tree
// shapes, math errors, the history ring, tag statistics and the random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plot/analysis/equation.h"
#include "plot/analysis/transform.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/numbers.h"
#include "tests/support/reset_all.h"

namespace {

// Runs short equation texts through the parser and checks what comes out, as a bracketed picture
// of the tree from shape() or as a number with error flags from eval_at(). Parsed sits under both:
// it parses a private copy of the text, keeps what the parser reports and frees the tree when it
// goes out of scope. Modes, tag slots, constants, point history and random state are globals, so
// the fixture resets them around each test. Order matters inside a test: fit mode is set before
// parsing, while tag slots are filled after it, because parsing clears the slots of tags the text
// names.
struct Parsed {
    ExprNode* tree = nullptr;
    uint8_t error = 0;
    // The parser reports "no target" as -1, so a -2 still here after a parse shows that the value
    // was never written.
    int32_t target_xyze = -2, target_rt = -2;
    // Used flags come back as 0 or 1; starting from 9 makes an entry the parser failed to set
    // stand out in a comparison.
    int32_t used_xyze[4] = {9, 9, 9, 9};
    int32_t used_rt[2] = {9, 9};
    uint8_t unknowns_used[EQN_UNKNOWN_COUNT] = {};

    explicit Parsed(const std::string& text) {
        // eqn_parse lower-cases its text in place, so it gets a writable copy and the caller's
        // string keeps its capitals.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        tree = eqn_parse(buffer.data(), &target_xyze, &target_rt, used_xyze, used_rt,
                         unknowns_used, &error);
    }
    // The tree is freed after syntax errors too, since the parser hands one back along with the
    // error code. It can also be null here, when the parser's first allocation failed.
    ~Parsed() { eqn_free(tree); }
    // The object owns its tree; a copy would hold the same pointer and the second destructor would
    // free it again.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
};

// The tree written back with every sub-list in brackets, operators as their
// characters and functions by name: "1+2*3" gives "[1+[2*3]]".
void dump_list(const ExprNode* list, std::string& out);
// A node with a left list is a bracket around that list, so its own kind and code are not looked
// at. Any other node is a single function, operator or operand.
void dump_node(const ExprNode* n, std::string& out) {
    if (n->left != nullptr) {
        dump_list(n->left, out);
        return;
    }
    switch (n->kind) {
        case EQN_KIND_FUNCTION: out += eqn_function_names[n->code]; break;
        case EQN_KIND_OPERATOR: out += static_cast<char>(n->code); break;
        default:
            // Operands are told apart by code: 0 is a literal number, 'C' a named constant, and
            // anything else is the variable's own letter.
            if (n->code == 0) {
                char number[32];
                std::snprintf(number, sizeof number, "%g", n->value);
                out += number;
            } else if (n->code == 'C') {
                // For a named constant the node's value is an index into the name table, not the
                // constant's number, which is looked up when the tree is evaluated.
                out += eqn_constant_names[static_cast<int>(n->value)];
            } else {
                out += static_cast<char>(n->code);
                // Tag 0 is the plain variable and prints without a digit, so x gives "x" and x1
                // gives "x1". Adding the tag to '0' works for one-digit tags.
                if (n->tag != 0) out += static_cast<char>('0' + n->tag);
            }
    }
}
void dump_list(const ExprNode* list, std::string& out) {
    out += '[';
    // The first node of a list is a head that carries no item, so printing starts at its
    // successor; a list holding just the head prints as "[]".
    for (const ExprNode* n = list->next; n != nullptr; n = n->next) dump_node(n, out);
    out += ']';
}
// A parse error becomes text such as "error 4", so a table of shapes can expect a failure in the
// same column as a tree.
std::string shape(const std::string& text) {
    Parsed p(text);
    if (p.error != 0) return "error " + std::to_string(p.error);
    std::string out;
    dump_list(p.tree, out);
    return out;
}

// The value means something only when both error fields are 0. A parse error leaves value and
// math_error at 0, so a test that cares must look at parse_error as well.
struct Result {
    double value;
    uint8_t math_error;
    uint8_t parse_error;
};

// Parses afresh on each call and frees the tree on return. Evaluation also puts the point into the
// global history, so one call can change what px or py finds in the next.
Result eval_at(const std::string& text, float x = 0, float y = 0, float z = 0) {
    Parsed p(text);
    if (p.error != 0) return {0.0, 0, p.error};
    // The order is fixed: x and r read the first entry, y and t the second, z and e the third.
    const float point[3] = {x, y, z};
    uint8_t flag = 0;
    double v = eqn_eval_with_history(p.tree, point, &flag);
    return {v, flag, 0};
}

class Equation : public ::testing::Test {
protected:
    void SetUp() override { test_reset_all(); }
    void TearDown() override { test_reset_all(); }
};

// --- Error codes ----------------------------------------------------------------

struct ErrorCase {
    // The expected code is the one left at the end of the parse. A later error can replace an
    // earlier one, so a text with two mistakes shows a single code.
    const char* text;
    int error;
};

TEST_F(Equation, ErrorCodes) {
    // Exactly EQN_MAX_DEPTH nested brackets are accepted and one more pair gives error 11. Both
    // strings are named locals because the table keeps pointers into them.
    const std::string deep_ok = std::string(EQN_MAX_DEPTH, '(') + "x" + std::string(EQN_MAX_DEPTH, ')');
    const std::string too_deep = "(" + deep_ok + ")";
    // Neighbouring operands multiply unless both are numbers: "2 3" is error 7, while "x y" in the
    // shape table becomes x*y. A missing operand gives 3, and a function name without a bracket
    // after it gives 5.
    const ErrorCase cases[] = {
        {"y = 2x^2 + 3", 0},
        {"2x^2+3", 0},
        {"=x", 0},          // a '=' first is no left side
        {"", 0},
        {"2 3", 7},
        {"1234567890123456789012345678901234567", 7},  // 35 digits, then a second number
        {"x*", 3},
        {"x^", 3},
        {"*x", 3},
        {"/x", 3},
        {"%x", 3},
        {"()", 3},
        {"x*-", 3},
        {"2e+", 3},         // the '+' is read, so the missing number is found
        {"(x", 2},
        {"x)", 2},          // ')' first raises 6, the depth at the end replaces it with 2
        {"*(x", 2},         // 2 replaces 3
        {"x)(", 6},
        {"x*/y", 6},
        {"x - - - y", 6},
        {"sin x", 5},
        {"sin", 5},
        {"foo = x", 10},
        {"foo = x)", 2},    // a later error replaces 10
        {"x + q", 4},       // q is an unknown only in fit mode
        {"x\ty", 4},        // a tab is not a blank
        {"x $ 2", 4},
        {"r + x", 0},       // mixing polar and x-y is the front end's error 8
        {deep_ok.c_str(), 0},
        {too_deep.c_str(), 11},
    };
    for (const ErrorCase& c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(p.error, c.error) << "text: " << c.text;
        // A syntax error still returns a tree, so callers have to free the result whatever the
        // error code says.
        EXPECT_NE(p.tree, nullptr);
    }
}

TEST_F(Equation, LeftSideTargetsAndUsedFlags) {
    {
        // Y on the left is reported as target 1 and not as used, so used_xyze[1] stays 0. X counts
        // as a use of tag 0 and Z1 as a use of tag 1.
        Parsed p("Y = X + Z1");
        EXPECT_EQ(p.error, 0);
        EXPECT_EQ(p.target_xyze, 1);
        EXPECT_EQ(p.target_rt, -1);
        EXPECT_EQ(p.used_xyze[0], 1);
        EXPECT_EQ(p.used_xyze[1], 0);
        EXPECT_EQ(p.used_xyze[2], 1);
        EXPECT_EQ(p.used_rt[0], 0);
        EXPECT_EQ(eqn_tag_uses[0], 1);
        EXPECT_EQ(eqn_tag_uses[1], 1);
    }
    {
        Parsed p("r = t^2");
        EXPECT_EQ(p.target_xyze, -1);
        EXPECT_EQ(p.target_rt, 0);
        EXPECT_EQ(p.used_rt[1], 1);
        EXPECT_EQ(eqn_tag_uses[0], 0);  // polar variables count no tag use
    }
    {
        Parsed p("zy = 1");  // the last target letter wins
        EXPECT_EQ(p.target_xyze, 1);
    }
}

TEST_F(Equation, ParseLowerCasesInPlaceButCheckSyntaxDoesNot) {
    char text[] = "Y=SIN(X)";
    int32_t tx, trt, used[4], used_rt[2];
    uint8_t unknowns[EQN_UNKNOWN_COUNT], error;
    // The outputs are passed because the call takes them; only the change to the text is of
    // interest, so the tree is freed at once.
    eqn_free(eqn_parse(text, &tx, &trt, used, used_rt, unknowns, &error));
    EXPECT_STREQ(text, "y=sin(x)");

    const char name[] = "Data/Run1.DAT";
    EXPECT_EQ(eqn_check_syntax(name), 4);
    EXPECT_STREQ(name, "Data/Run1.DAT");
    EXPECT_EQ(eqn_check_syntax("2*pi"), 0);
}

TEST_F(Equation, FitModeUnknowns) {
    // The mode must be on before the parse, which decides there whether a letter is an unknown.
    // With it off, a letter such as a or q gives error 4.
    eqn_fit_mode = 1;
    Parsed p("a*x^2 + b*x + w");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.unknowns_used[0], 1);   // a
    EXPECT_EQ(p.unknowns_used[1], 1);   // b
    EXPECT_EQ(p.unknowns_used[2], 0);   // c
    // Unknowns are numbered through the alphabet without e, r and t, which are variables, so w has
    // index 19 and not 22.
    EXPECT_EQ(p.unknowns_used[19], 1);  // w
    // Unknowns are read at evaluation time, so new values can be tried on the same tree without
    // parsing again. Here x = 4 gives 32 - 12 + 0.5 = 20.5.
    eqn_unknown_value[0] = 2;
    eqn_unknown_value[1] = -3;
    eqn_unknown_value[19] = 0.5;
    const float point[3] = {4, 0, 0};
    uint8_t flag = 0;
    EXPECT_DOUBLE_EQ(eqn_eval_with_history(p.tree, point, &flag), 2 * 16 - 3 * 4 + 0.5);
    EXPECT_EQ(flag, 0);
    // "pi" stays a constant and "e" a variable in fit mode.
    EXPECT_EQ(shape("pi e"), "[pi*e]");
}

TEST_F(Equation, TaggedVariablesReadTheSlotsOfTheirTag) {
    // A leftover value, put in before the parse to show that naming x1 in the text wipes it.
    eqn_tag_slot[1][0] = 9;
    Parsed p("x1*10 + y2 + e3 - r4");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(eqn_tag_slot[1][0], 0);  // a written tag's slots are cleared by the parse
    EXPECT_EQ(eqn_tag_uses[1], 1);
    EXPECT_EQ(eqn_tag_uses[4], 0);    // polar variables count no tag use
    // The first index is the tag and the second the variable: 0 for x or r, 1 for y, 2 for e.
    // These writes must follow the parse, or it would clear them.
    eqn_tag_slot[1][0] = 4;
    eqn_tag_slot[2][1] = 0.5f;
    eqn_tag_slot[3][2] = 0.25f;
    eqn_tag_slot[4][0] = 1;
    // The point itself is not used, since each variable in the text has a tag. The result is 4*10
    // + 0.5 + 0.25 - 1 = 39.75.
    const float point[3] = {100, 200, 300};
    uint8_t flag = 0;
    EXPECT_EQ(eqn_eval_with_history(p.tree, point, &flag), 40 + 0.5 + 0.25 - 1);
    EXPECT_EQ(flag, 0);
}

// --- Tree shapes ----------------------------------------------------------------

TEST_F(Equation, TreeShapes) {
    // Operators of equal rank stay side by side in one list and are worked from left to right; a
    // tighter-binding run gets its own brackets. So "2^3^2" stays flat and means (2^3)^2 = 64. A
    // single digit after a variable is a tag, but "x12" and "x1.5" are products.
    const std::pair<const char*, const char*> cases[] = {
        {"1+2*3", "[1+[2*3]]"},
        {"1+2*3^2*4+5", "[1+[2*[3^2]*4]+5]"},
        {"a+b^c*d", "error 4"},
        {"x+y^z*e", "[x+[[y^z]*e]]"},
        {"2^3^2", "[2^3^2]"},
        {"-2^2", "[-[2^2]]"},
        {"2^-1", "[2^[-1]]"},
        {"2x", "[2*x]"},
        {"2(x+1)", "[2*[x+1]]"},
        {"x y", "[x*y]"},
        {"2pi", "[2*pi]"},
        {"x12", "[x*12]"},
        {"x1.5", "[x*1.5]"},
        {"x1", "[x1]"},
        {"e3", "[e3]"},
        {"2ex", "[2*e*x]"},
        {"1e5", "[1e5]"},
        {"2.5e-3", "[2.5e[-3]]"},
        {"3.e+2", "[3e[+2]]"},
        {"sinh(0)", "[sinh[0]]"},
        {"sin(0)", "[sin[0]]"},
        {"rndn(1)", "[rndn[1]]"},
        {"2sin(x)", "[2*[sin[x]]]"},
        {"sin(x)*exp(-x/10)+x^2", "[[sin[x]]*[exp[-[x/10]]]+[x^2]]"},
        {"xmin", "[xmin]"},
        {"x min(y)", "[x*[min[y]]]"},
        {"y = 2x^2 + 3", "[2*[x^2]+3]"},
        {"2x^2+3", "[2*[x^2]+3]"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(shape(text), expected) << "text: " << text;
}

// --- Values ---------------------------------------------------------------------

struct ValueCase {
    const char* text;
    float x, y, z;
    double expected;
};

TEST_F(Equation, Values) {
    // The pi constant is held in single precision. A double pi differs from it by about 9e-8, far
    // outside the tolerance used below.
    const double deg = 3.1415927f;
    // Some results differ from common convention. "5%3*2" is (5%3)*2 = 4 because % and * share a
    // rank, and % takes the sign of its left operand, so -7%3 is -1. The trigonometric rows use
    // the rounded degree factors 0.017453293 and 57.29578 rather than exact ones, which would miss
    // the tolerance.
    const ValueCase cases[] = {
        // precedence and left association of equal groups
        {"1+2*3", 0, 0, 0, 7},
        {"2*3+4*5", 0, 0, 0, 26},
        {"1+2*3^2*4+5", 0, 0, 0, 78},
        {"2^3*4", 0, 0, 0, 32},
        {"2^3^2", 0, 0, 0, 64},
        {"10-4-3", 0, 0, 0, 3},
        {"12/3/2", 0, 0, 0, 2},
        {"5%3*2", 0, 0, 0, 4},
        {"2^1e2", 0, 0, 0, 200},  // 'e' and '^' share a group: (2^1)e2
        {"-2^2", 0, 0, 0, -4},
        {"2^-1", 0, 0, 0, 0.5},
        {"2*-3", 0, 0, 0, -6},
        {"--2", 0, 0, 0, 2},
        {"1-(-2)", 0, 0, 0, 3},
        {"(x+1)(x-1)", 3, 0, 0, 8},
        // powers, with negative and zero bases
        {"(-2)^3", 0, 0, 0, -8},
        {"(-2)^2", 0, 0, 0, 4},
        {"x^3", -5, 0, 0, -125},
        {"0^2", 0, 0, 0, 0},
        {"x^2", 0, 0, 0, 0},
        {"0^0", 0, 0, 0, 1},
        {"exp(-800)", 0, 0, 0, 0},
        {"2^-701", 0, 0, 0, 0},
        {"pow(2)", 0, 0, 0, 100},
        {"exp(1)", 0, 0, 0, 2.7182818},
        // implicit multiplication and variables
        {"2x", 3, 0, 0, 6},
        {"2(x+1)", 3, 0, 0, 8},
        {"x y", 3, 4, 0, 12},
        {"2pi", 0, 0, 0, 2 * deg},
        {"x12", 2, 0, 0, 24},
        {"x1.5", 2, 0, 0, 3},
        {"2ex", 3, 0, 5, 30},   // e reads the third value
        {"z+e", 0, 0, 2, 4},
        {"r*t", 3, 4, 0, 12},   // r and t read the x and y slots
        // the e rules
        {"1e5", 0, 0, 0, 100000},
        {"1e+3", 0, 0, 0, 1000},
        {"2.5e-3", 0, 0, 0, 0.0025},
        {"3.e+2", 0, 0, 0, 300},
        // degrees by default
        {"sin(90)", 0, 0, 0, std::sin(90 * 0.017453293)},
        {"cos(60)", 0, 0, 0, std::cos(60 * 0.017453293)},
        {"tan(45)", 0, 0, 0, std::tan(45 * 0.017453293)},
        {"atan(1)", 0, 0, 0, std::atan(1.0) * 57.29578},
        {"asin(1)", 0, 0, 0, std::asin(1.0) * 57.29578},
        {"2sin(30)", 0, 0, 0, 2 * std::sin(30 * 0.017453293)},
        // other functions
        {"sinh(1)", 0, 0, 0, std::sinh(1.0)},
        {"cosh(0)", 0, 0, 0, 1},
        {"tanh(1)", 0, 0, 0, std::tanh(1.0)},
        {"log(100)", 0, 0, 0, 2},
        {"ln(ne)", 0, 0, 0, std::log(double(2.7182817f))},
        {"sqrt(16)", 0, 0, 0, 4},
        {"step(0)", 0, 0, 0, 1},
        {"step(-0.1)", 0, 0, 0, 0},
        {"abs(-3)", 0, 0, 0, 3},
        {"expsin(30)", 0, 0, 0, std::sin(30 * 0.017453293)},  // matching goes on after "exp"
        // integer functions and modulo signs
        {"-7%3", 0, 0, 0, -1},
        {"7%-3", 0, 0, 0, 1},
        {"-7%-3", 0, 0, 0, -1},
        {"7.9%3", 0, 0, 0, 1},
        {"int(-2.7)", 0, 0, 0, -2},
        {"int(2.7)", 0, 0, 0, 2},
        {"int(4294967297)", 0, 0, 0, 1},             // low 32 bits
        {"int(2147483648)", 0, 0, 0, -2147483648.0},
        {"-2147483648%-1", 0, 0, 0, 0},
        {"px(0)+py(0)", 3, 4, 0, 7},
    };
    for (const ValueCase& c : cases) {
        Result r = eval_at(c.text, c.x, c.y, c.z);
        EXPECT_EQ(r.parse_error, 0) << "text: " << c.text;
        EXPECT_EQ(r.math_error, 0) << "text: " << c.text;
        // The tolerance is relative above 1 and absolute below it: 1e-7 for an expected 100000,
        // but 1e-12 for 0.0025.
        EXPECT_NEAR(r.value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
            << "text: " << c.text;
    }
}

TEST_F(Equation, RadiansOnRequest) {
    eqn_degrees = 0;
    // The expected value is written with eight digits, so the tolerance is wider here than for the
    // next two checks.
    EXPECT_NEAR(eval_at("asin(1)").value, 1.5707963, 1e-7);
    // The single-precision pi puts the angle off by about 4e-8, but the sine is flat at its top,
    // so the result is off by only about 1e-15.
    EXPECT_NEAR(eval_at("sin(pi/2)").value, 1.0, 1e-12);
    EXPECT_NEAR(eval_at("atan(1)*4").value, 3.14159265358979, 1e-12);
}

TEST_F(Equation, NamedConstantsReadTheirCurrentValues) {
    // Constants are looked up by index when the tree is evaluated, so changing the array changes
    // the result of the same text.
    eqn_constant_value[EQN_C_XMIN] = 7;
    eqn_constant_value[EQN_C_PTN] = 12;
    eqn_constant_value[EQN_C_VCYMAX] = -1.5f;
    EXPECT_EQ(eval_at("xmin").value, 7);
    EXPECT_EQ(eval_at("ptn*2").value, 24);
    EXPECT_EQ(eval_at("vcymax").value, -1.5);
    EXPECT_EQ(eval_at("x min(y)", 2, 3).value, 2 * 1e37);  // x times min, not xmin
}

// --- Math errors ----------------------------------------------------------------

TEST_F(Equation, MathErrors) {
    // Limits are tighter than those of a double: 2^701 would fit but is an error. Small powers are
    // uneven: 2^-200 and exp(-100) are errors, while 2^-701 and exp(-800) in the value table give
    // a plain 0. "7%0.5" fails because % works on whole numbers, which makes the divisor 0.
    const char* cases[] = {
        "1/0", "1/(-0)", "7%0", "7%0.5", "sqrt(-1)", "log(0)", "ln(0)",
        // not-a-number results are math errors too
        "log(-1)", "ln(-1)", "asin(2)", "acos(-1.5)", "0e400",
        // power limits
        "exp(-100)", "2^701", "2^-200", "pow(38)", "(-2)^0.5", "0^-1", "(-10)^38",
        // overflow
        "sinh(1000)", "1e300*1e300", "10^300*10^300", "int(1e300*1e300)",
        // history
        "px(1)", "py(1)", "px(-1)",
    };
    for (const char* text : cases) {
        // Each evaluation leaves a point in the history. Without this clear, px(1) and py(1) would
        // find the points of the texts before them and succeed.
        eqn_history_clear();
        Result r = eval_at(text);
        EXPECT_EQ(r.parse_error, 0) << "text: " << text;
        EXPECT_EQ(r.math_error, 1) << "text: " << text;
    }
}

TEST_F(Equation, EvalPointClampsToFloat) {
    struct {
        const char* text;
        float expected;
        uint8_t flag;
    } cases[] = {
        {"2e35", 1e35f, 1},
        {"-1e35", -1e35f, 1},
        {"1e-36", 0.0f, 0},
        {"1.5", 1.5f, 0},
        {"1/0", 0.0f, 1},  // value meaningless; only the flag counts
    };
    for (const auto& c : cases) {
        Parsed p(c.text);
        ASSERT_EQ(p.error, 0);
        const float point[3] = {0, 0, 0};
        // Starts at a value that is neither outcome, so a call that left the flag alone would fail
        // the comparison.
        uint8_t flag = 9;
        float v = eqn_eval_point(p.tree, point, &flag);
        EXPECT_EQ(flag, c.flag) << c.text;
        // Skips the value check just for the 1/0 row; the two clamped rows are flagged as well,
        // but their value is still compared.
        if (c.flag == 0 || c.expected != 0.0f) {
            EXPECT_EQ(v, c.expected) << c.text;
        }
    }
}

TEST_F(Equation, MathErrorFlagIsClearedForEachPoint) {
    Parsed p("1/x");
    ASSERT_EQ(p.error, 0);
    uint8_t flag = 0;
    const float zero[3] = {0, 0, 0}, two[3] = {2, 0, 0};
    eqn_eval_point(p.tree, zero, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(eqn_eval_point(p.tree, two, &flag), 0.5f);
    EXPECT_EQ(flag, 0);
}

// --- History ----------------------------------------------------------------------

TEST_F(Equation, HistoryRing) {
    Parsed p("px(1)*100 + py(2)");
    ASSERT_EQ(p.error, 0);
    uint8_t flag = 0;
    float point[3] = {1, 10, 0};
    eqn_eval_with_history(p.tree, point, &flag);
    EXPECT_EQ(flag, 1);  // the first point has no previous point
    point[0] = 2, point[1] = 20;
    eqn_eval_with_history(p.tree, point, &flag);
    EXPECT_EQ(flag, 1);  // py(2) needs two earlier points
    point[0] = 3, point[1] = 30;
    // At the third point px(1) is 2 and py(2) is 10, giving 210. That works because the first two
    // points were recorded although their own evaluations failed.
    EXPECT_EQ(eqn_eval_with_history(p.tree, point, &flag), 2 * 100 + 10);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(eqn_last_result, 210);

    // After twelve points the ring holds the last ten: px(10) is point 3, px(11) fails.
    Parsed back10("px(10)"), back11("px(11)");
    // Any tree can feed the history, which is shared by all equations and not kept per tree.
    for (int i = 4; i <= 12; ++i) {
        point[0] = float(i);
        eqn_eval_with_history(p.tree, point, &flag);
    }
    point[0] = 13;
    EXPECT_EQ(eqn_eval_with_history(back10.tree, point, &flag), 3);
    EXPECT_EQ(flag, 0);
    eqn_eval_with_history(back11.tree, point, &flag);
    EXPECT_EQ(flag, 1);

    eqn_history_clear();
    eqn_eval_with_history(p.tree, point, &flag);
    EXPECT_EQ(flag, 1);
}

// --- Tag statistics ---------------------------------------------------------------

TEST_F(Equation, MinMaxAvgWithoutBoundTags) {
    // With no tag bound the search has nothing to compare, so its starting limits come back: 1e37
    // for min and -1e37 for max. The y of the evaluated point is not taken in, and avg gives 0
    // rather than dividing by a count of zero.
    EXPECT_EQ(eval_at("min(y)", 1, 2).value, 1e37);
    EXPECT_EQ(eval_at("max(y)", 1, 2).value, -1e37);
    EXPECT_EQ(eval_at("avg(y)", 1, 2).value, 0);
}

TEST_F(Equation, MinMaxAvgOverBoundTags) {
    // Parsed before the slots are filled, because the y1 in the second text clears the slots of
    // tag 1.
    Parsed pmin("min(y)"), pmax("max(y1)"), pavg("avg(y)"), px("max(x)");
    // A nonzero entry binds the tag of the same index, so tags 0, 1 and 3 take part. Tag 0 holds
    // the point being evaluated, whose y is 1. The y values are then 1, 3 and -4: minimum -4,
    // maximum 3, average 0.
    eqn_tag_curve[0] = 5;
    eqn_tag_curve[1] = 6;
    eqn_tag_curve[3] = 8;
    eqn_tag_slot[1][1] = 3;
    eqn_tag_slot[3][1] = -4;
    eqn_tag_slot[4][1] = -100;  // not bound: left out
    eqn_tag_slot[1][0] = 50;
    const float point[3] = {7, 1, 0};
    uint8_t flag = 0;
    EXPECT_EQ(eqn_eval_with_history(pmin.tree, point, &flag), -4);
    EXPECT_EQ(eqn_eval_with_history(pmax.tree, point, &flag), 3);
    EXPECT_EQ(eqn_eval_with_history(pavg.tree, point, &flag), 0);
    EXPECT_EQ(eqn_eval_with_history(px.tree, point, &flag), 50);  // the x slots
    EXPECT_EQ(flag, 0);
}

// --- Random numbers ---------------------------------------------------------------

TEST_F(Equation, SeededRandomSequence) {
    // From seed 0 the next state is 0*31415821 + 1 = 1, and the one after it is 31415822.
    // Multiplied by 1e-8 they give the two values expected first.
    eqn_rand_seed(0);
    Parsed p("rnd(1)");
    const float point[3] = {0, 0, 0};
    uint8_t flag = 0;
    EXPECT_NEAR(eqn_eval_with_history(p.tree, point, &flag), 1e-8, 1e-20);
    EXPECT_NEAR(eqn_eval_with_history(p.tree, point, &flag), 0.31415822, 1e-15);
    // The next state by the 10^8 product, independently: (31415822 * 31415821 + 1) mod 10^8.
    const int64_t third = (31415822LL * 31415821LL + 1) % 100000000LL;
    EXPECT_NEAR(eqn_eval_with_history(p.tree, point, &flag), third * 1e-8, 1e-15);

    // Seeding again starts the same sequence; rnd scales by its argument.
    eqn_rand_seed(0);
    EXPECT_NEAR(eval_at("rnd(2)").value, 2e-8, 1e-20);
    EXPECT_NEAR(eval_at("rnd(2)").value, 0.62831644, 1e-15);
}

TEST_F(Equation, MulMod) {
    for (int64_t a : {0LL, 1LL, 9999LL, 10000LL, 31415822LL, 99999999LL}) {
        for (int64_t b : {0LL, 1LL, 31415821LL, 99999999LL}) {
            // The direct product stays below 1e16 and fits in 64 bits, so it can serve as the
            // reference for the function's 32-bit arguments.
            EXPECT_EQ(eqn_mulmod_1e8(int32_t(a), int32_t(b)), (a * b) % 100000000LL) << a << " " << b;
        }
    }
}

TEST_F(Equation, NormalRandomIsTwelveUniformsCentred) {
    eqn_rand_seed(1234);
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += eqn_rand_uniform(3.0);
    // Seeding again makes rndn draw the same twelve numbers as the loop. Their mean less half the
    // range, 1.5 for an argument of 3, is the expected value; a different number of draws would
    // break the match.
    eqn_rand_seed(1234);
    EXPECT_NEAR(eval_at("rndn(3)").value, sum / 12 - 1.5, 1e-12);
}

// --- The flat program -------------------------------------------------------------

// Every text of the value and error tables, at several points: the program
// built for repeated evaluation gives exactly the walk's value and flag, also
// on math errors, where fits use the value the evaluator returned.
TEST_F(Equation, ProgramMatchesTheListWalk) {
    const char* texts[] = {
        "1+2*3^2*4+5", "2^3^2", "-2^2", "2^-1", "(x+1)(x-1)", "x^3", "0^2", "2ex", "x12",
        "sin(x)*exp(-x/10)+x^2", "asin(x/10)+acos(y)", "log(x)+ln(-x)", "1/(x-1)", "7%x",
        "int(x*1e9)", "-2147483648%-1", "px(1)+py(0)", "min(y)+max(x1)+avg(e)", "rndn(x)+rnd(2)",
        "xmin+ptn*pi", "sqrt(x-2)", "(((x)))", "((1e300*x)*1e300)+5", "sinh(x*100)", "2-(3-(x/0))",
        "exp(x)", "pow(x)", "step(x)*abs(y)", "x*(y+(z*(x+(y*(z+1)))))", "tan(x*90)", "-(-(-x))",
    };
    const float points[][3] = {{0, 0, 0}, {1, 2, 3}, {-3, 0.5f, -1}, {2, -2, 1e-30f}, {1e30f, -1e30f, 3e38f}};
    // Binds tags 0 and 1, so that min, max and avg in the table work on real slots and not on
    // their empty-set results.
    eqn_tag_curve[0] = 1;
    eqn_tag_curve[1] = 2;
    for (const char* text : texts) {
        Parsed p(text);
        ASSERT_EQ(p.error, 0) << text;
        for (const auto& point : points) {
            // Neither evaluator takes a point here, so it is copied into the slots of tag 0 by
            // hand. point is a reference to an array, so sizeof covers all three floats.
            std::memcpy(eqn_tag_slot[0], point, sizeof point);
            eqn_rand_seed(3);
            num_reset();
            const double walked = eqn_eval_tree(p.tree);
            const uint8_t walked_flag = num_float_overflow;
            // Seed and overflow flag are set back before the second run. Otherwise rnd would
            // continue its sequence and a flag raised by the walk would be counted against the
            // program.
            eqn_rand_seed(3);
            num_reset();
            const double run = eqn_eval_program(p.tree);
            EXPECT_EQ(num_float_overflow, walked_flag) << text << " at " << point[0];
            // Two NaN results count as equal even if their bits differ. Anything else is compared
            // byte by byte, which also tells -0 from 0 and catches a difference in the last bit.
            if (!(std::isnan(walked) && std::isnan(run))) {
                EXPECT_EQ(std::memcmp(&walked, &run, sizeof run), 0)
                    << text << " at " << point[0] << ": " << walked << " vs " << run;
            }
        }
        // Both ways fed the history ring alike; let it grow between texts.
        uint8_t flag;
        eqn_eval_with_history(p.tree, points[1], &flag);
    }
}

// A tree freed and a new one parsed into the same memory must not run the old program.
TEST_F(Equation, ProgramIsForgottenWithItsTree) {
    const float point[3] = {1, 0, 0};
    uint8_t flag = 0;
    for (int i = 0; i < 50; ++i) {
        // The tree is freed at the end of each pass, so the next may land at the same address. A
        // program remembered by address alone would then return the sum for an earlier number.
        Parsed p("x+" + std::to_string(i));
        EXPECT_EQ(eqn_eval_with_history(p.tree, point, &flag), 1 + i);
    }
    // More trees alive than the programs kept: each still evaluates right.
    std::vector<std::unique_ptr<Parsed>> trees;
    for (int i = 0; i < 9; ++i) trees.push_back(std::make_unique<Parsed>("x*" + std::to_string(i)));
    // Going round three times returns to trees whose programs may have been displaced by the
    // others in the meantime.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 9; ++i) EXPECT_EQ(eqn_eval_with_history(trees[i]->tree, point, &flag), i);
    }
}

// --- Number fields ------------------------------------------------------------------

TEST_F(Equation, NumberFields) {
    // The -1 is a marker: the two failing calls further down must leave it in place, so a field
    // keeps its old value when the text is bad.
    float v = -1;
    EXPECT_TRUE(eqn_eval_number("  2*PI", &v));
    EXPECT_FLOAT_EQ(v, 2 * 3.1415927f);
    v = -1;
    EXPECT_FALSE(eqn_eval_number("1/0", &v));
    EXPECT_FALSE(eqn_eval_number("2 3", &v));
    EXPECT_EQ(v, -1);
    EXPECT_EQ(xfm_error_code, 0);
}

// --- Robustness ---------------------------------------------------------------------

TEST_F(Equation, LongTextsAndManyOperators) {
    std::string sum = "0";
    // Each term adds 1*2^1 = 2, so 100000 terms give 200000. The text is long but not deep, so its
    // length must not count towards the depth limit.
    for (int i = 0; i < 100000; ++i) sum += "+1*2^1";
    Result r = eval_at(sum);
    EXPECT_EQ(r.parse_error, 0);
    EXPECT_EQ(r.value, 200000);

    std::string alternating = "1";
    // Cycles through three ranks of operator, so groups are opened and closed over and over along
    // one long text.
    for (int i = 0; i < 50000; ++i) alternating += (i % 3 == 0) ? "-2" : (i % 3 == 1) ? "*3" : "^1";
    EXPECT_EQ(eval_at(alternating).parse_error, 0);

    std::string nested;
    for (int i = 0; i < 100; ++i) nested += "sin(";
    nested += "x";
    nested += std::string(100, ')');
    EXPECT_EQ(eval_at(nested, 1).math_error, 0);

    // Far too deep, too long numbers and unbalanced brackets end in errors, not crashes.
    EXPECT_EQ(eval_at(std::string(100000, '(') + "x").parse_error, 2);
    // With the brackets balanced the depth error 11 stands. In the unbalanced text before it, the
    // check at the end puts 2 in its place.
    EXPECT_EQ(eval_at(std::string(100000, '(') + "x" + std::string(100000, ')')).parse_error, 11);
    EXPECT_EQ(eval_at(std::string(100000, ')')).parse_error, 2);
    // A number is cut off after 35 digits and the rest reads as a second number, hence error 7.
    // Exactly 35 nines are still one number, which rounds to 1e35.
    EXPECT_EQ(eval_at(std::string(5000, '9')).parse_error, 7);
    EXPECT_DOUBLE_EQ(eval_at(std::string(35, '9')).value, 1e35);
}

TEST_F(Equation, FunctionsAtTheEdgesOfTheirDomains) {
    // Pairs lie on either side of limits: 700 and 701 for exponents, the ends of the 32-bit range
    // for int, and 1e235 and 1e236 for the size of a result.
    const double edges[] = {0.0, -0.0, 1.0, -1.0, 1e-300, 700, 701, -701, 1e300, -1e300,
                            2147483648.0, -2147483649.0, 1e235, 1e236};
    for (int fn = 0; fn < EQN_FUNCTION_COUNT; ++fn) {
        for (int deg = 0; deg < 2; ++deg) {
            eqn_degrees = uint8_t(deg);
            for (double v : edges) {
                char text[96];
                // Seventeen digits preserve a double exactly in text. Large and small values print
                // with an exponent, so they also pass through the parser's e operator.
                std::snprintf(text, sizeof text, "%s(%.17g)", eqn_function_names[fn], v);
                Result r = eval_at(text);
                EXPECT_EQ(r.parse_error, 0) << text;
                if (r.math_error == 0) {
                    // An unflagged result must be finite and within 1e235. A NaN fails this
                    // comparison too, so one that slipped through without its flag would be
                    // caught.
                    EXPECT_TRUE(std::fabs(r.value) <= 1e235) << text;
                }
            }
        }
    }
}

TEST_F(Equation, AllocationFailuresGiveErrorElevenAndNoLeak) {
    const char* text = "y = sin(x)*exp(-x/10) + 2(x1+1)^-2 - min(y)";
    mem_test_fail_at(0);
    {
        // Parses once with no failure armed, so an error in the loop can be put down to the failed
        // allocation and not to the text.
        Parsed ok(text);
        ASSERT_EQ(ok.error, 0);
    }
    long failed = 0;
    // Fails the first allocation, then the second, and so on until a parse gets through. The bound
    // of 200 ends the loop if that never happens.
    for (long n = 1; n < 200; ++n) {
        mem_test_fail_at(n);
        Parsed p(text);
        // Disarmed straight after the parse, so that the armed failure cannot reach anything that
        // runs later.
        mem_test_fail_at(0);
        if (p.error == 0) break;  // n passed the last allocation
        ++failed;
        EXPECT_EQ(p.error, 11) << "failing allocation " << n;
        if (n == 1) {
            // When the very first allocation fails there is no list head to return; this is the
            // case in which the destructor passes null to eqn_free.
            EXPECT_EQ(p.tree, nullptr);
        }
    }
    EXPECT_GT(failed, 40);  // every token, group and wrapper allocation was tried
}

}  // namespace
