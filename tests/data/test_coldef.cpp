// Tests of column definitions: grouping, default definitions, splitting a data set into curves,
// redefinition and per-column styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/model_env.h"

namespace {

// Holds the result of one split step in a form that can be compared and printed. The program
// counts columns from 0 with -1 for none, and adding 1 turns these into the column numbers a
// reader sees, with 0 for none.
struct Group {
    int x, y, z, e1, e2, c;  // 1-based columns, 0 none
    bool operator==(const Group&) const = default;
};

// Lets gtest print a group when a comparison fails. It must stay in the namespace of Group, since
// that is where the lookup finds it.
std::ostream& operator<<(std::ostream& os, const Group& g) {
    return os << "(x" << g.x << " y" << g.y << " z" << g.z << " e" << g.e1 << "," << g.e2 << " c" << g.c << ")";
}

// Collects the groups of a definition by calling coldef_next_group until it returns 0. The
// position is kept in coldef_state, so coldef_reset has to come first. For xyyy three calls give a
// group and the fourth ends the loop; the guard stops a splitter that never ends after 20 groups.
std::vector<Group> groups(const char* def) {
    coldef_reset();
    std::vector<Group> out;
    const int n = int(std::strlen(def));
    for (int guard = 0; guard < 20 && coldef_next_group(def, n); ++guard) {
        const ColumnSplitState& s = coldef_state;
        // Copied out at once, because the next call writes the same shared state.
        out.push_back({s.x + 1, s.y + 1, s.z + 1, s.err1 + 1, s.err2 + 1, s.colour + 1});
    }
    return out;
}

TEST(ColumnGroups, DefinitionsGiveCurves) {
    struct Case {
        const char* def;
        std::vector<Group> want;
    };
    // An x serves the y columns after it until the next x. An error column goes to the y before
    // it, or to the one after it when none came yet, as in xey. In trr the t column is the y of
    // both curves and each r is an x.
    const std::vector<Case> cases = {
        {"xyyy", {{1, 2, 0, 0, 0, 0}, {1, 3, 0, 0, 0, 0}, {1, 4, 0, 0, 0, 0}}},
        {"xyxy", {{1, 2, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 0}}},
        {"xyeye", {{1, 2, 0, 3, 0, 0}, {1, 4, 0, 5, 0, 0}}},
        {"xey", {{1, 3, 0, 2, 0, 0}}},
        {"yyy", {{0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0}}},
        {"xyee", {{1, 2, 0, 3, 4, 0}}},
        {"xyeee", {{1, 2, 0, 3, 4, 0}}},  // a third error letter is passed over
        {"xyz", {{1, 2, 3, 0, 0, 0}}},
        {"xyc", {{1, 2, 0, 0, 0, 3}}},
        {"x.y", {{1, 3, 0, 0, 0, 0}}},
        {"trr", {{2, 1, 0, 0, 0, 0}, {3, 1, 0, 0, 0, 0}}},
        {"z", {{0, 0, 1, 0, 0, 0}}},
        {"...", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(groups(c.def), c.want) << c.def;
}

class ColumnDefs : public ModelTest {};

// From 20 columns on, an x-y graph takes the data as a z grid, so 19 and 20 are the two sides of
// that limit.
TEST_F(ColumnDefs, DefaultDefinitions) {
    struct Case {
        int columns;
        int kind;
        const char* want;
    };
    const std::vector<Case> cases = {
        {1, GRAPH_XY, "y"}, {3, GRAPH_XY, "xyy"}, {19, GRAPH_XY, "xyyyyyyyyyyyyyyyyyy"},
        {20, GRAPH_XY, "z"}, {25, GRAPH_XY, "z"}, {1, GRAPH_POLAR, "r"}, {3, GRAPH_POLAR, "trr"},
    };
    for (const auto& c : cases) {
        graph_current->kind = c.kind;
        // The definition is allocated into the slot and belongs to the caller, who frees it with
        // mem_free.
        char* slot = nullptr;
        coldef_default_definition(&slot, c.columns);
        EXPECT_STREQ(slot, c.want) << c.columns;
        mem_free(slot);
    }
    // The loop leaves the graph polar, so the kind is set back first. The user's default xye then
    // replaces the built-in one and is filled up with dots to the five columns.
    graph_current->kind = GRAPH_XY;
    std::strcpy(coldef_default_def, "xye");
    char* slot = nullptr;
    coldef_default_definition(&slot, 5);
    EXPECT_STREQ(slot, "xye..");
    mem_free(slot);
}

// Compares the block pointers and not the values: both curves of a data set use one chain. The
// list has the newest curve first, so cs[1] is the curve of the second column and cs[0] that of
// the third, with columns counted from 0.
TEST_F(ColumnDefs, SplitSharesTheChain) {
    read_text("1 2 3\n4 5 6\n");
    auto cs = curves();
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[0]->blocks, cs[1]->blocks);
    EXPECT_EQ(cs[1]->col_x, 0);
    EXPECT_EQ(cs[1]->col_y, 1);
    EXPECT_EQ(cs[0]->col_y, 2);
    EXPECT_STREQ(cs[0]->column_def, "xyy");
    EXPECT_NE(cs[0]->id, cs[1]->id);
    // Styles by least use: first curve 0, second 1.
    EXPECT_EQ(cs[1]->style, 0);
    EXPECT_EQ(cs[0]->style, 1);

    model_reset();
    std::string wide;
    for (int i = 0; i < 25; ++i) wide += std::to_string(i) + " ";
    read_text(wide + "\n" + wide + "\n");
    cs = curves();
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_STREQ(cs[0]->column_def, "z");
    EXPECT_EQ(cs[0]->kind, GRAPH_CONTOUR);
}

TEST_F(ColumnDefs, DefinitionLinesInAFile) {
    // The colon repeats the last letter up to the width of the data: six columns turn xy: into
    // xyyyyy, which gives five curves.
    read_text("/td xy:\n1 2 3 4 5 6\n");
    auto cs = curves();
    ASSERT_EQ(cs.size(), 5u);
    EXPECT_STREQ(cs[0]->column_def, "xyyyyy");

    model_reset();
    read_text("/td xyee\n1 2 0.1 0.2\n");
    cs = curves();
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0]->col_err1, 2);
    EXPECT_EQ(cs[0]->col_err2, 3);

    model_reset();
    read_text("/td ...\n1 2 3\n");  // no definition letter: the data set is dropped
    EXPECT_TRUE(curves().empty());
}

TEST_F(ColumnDefs, RedefineKeepsStylesAndSharesData) {
    read_text("1 2 3\n4 5 6\n");
    auto cs = curves();
    ASSERT_EQ(cs.size(), 2u);
    // A style no automatic choice would give to two curves, so finding 7 later shows that it was
    // carried over to the new split by its columns.
    cs[1]->style = 7;  // the (x1, y2) curve
    ASSERT_EQ(coldef_define_columns(2, "xyy"), 1);
    // The same definition given as a text still re-splits.
    cs = curves();
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[1]->style, 7);
    // Swaps the roles of the first two columns and leaves out the third, so only one curve
    // remains. The curves are fetched again after each redefinition, and older pointers are not
    // used.
    ASSERT_EQ(coldef_define_columns(2, "yx."), 1);
    cs = curves();
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0]->col_x, 1);
    EXPECT_EQ(cs[0]->col_y, 0);
    EXPECT_EQ(rows_of(cs[0]).size(), 2u);
}

TEST_F(ColumnDefs, ColumnStylesAreAppliedAndConsumed) {
    // The styles are stored before there is any data and are applied when the read splits the data
    // set, so the pending record must exist first.
    cstyle_new_curve_record();
    coldef_set_column_style("Pressure", "3", 1);  // legend of the curve whose y is column 3
    coldef_set_column_style("5", "3", 4);         // and its style number
    coldef_set_column_style("All", "0", 1);       // key -2: every curve without its own legend
    coldef_set_column_style("CM", "2", 7);        // flags of the column-2 curve: connect, marks
    read_text("1 2 3\n4 5 6\n");
    auto cs = curves();
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_STREQ(cs[0]->legend, "Pressure");
    EXPECT_EQ(cs[0]->style, 5);
    EXPECT_STREQ(cs[1]->legend, "All");
    EXPECT_EQ(cs[1]->connect, 1);
    EXPECT_EQ(cs[1]->marks, 1);
    EXPECT_EQ(cs[1]->dashed, 0);
    // The consumed node is marked used; the node of all columns stays.
    bool used = false, all = false;
    for (const ColumnStyleNode* n = cs[0]->column_styles; n; n = n->next) {
        used |= n->key == COLDEF_KEY_USED;
        all |= n->key == COLDEF_KEY_ALL;
    }
    EXPECT_TRUE(used);
    EXPECT_TRUE(all);
    // Column styles count towards the style choice: style 5 is taken.
    EXPECT_EQ(cs[1]->style, 0);
}

TEST_F(ColumnDefs, IgnoringACurveColumn) {
    // cs[0] is the curve of column 3, yet the change is checked on cs[1]: the dot that replaces
    // the letter has to reach the definition of the other curve of the same data set too.
    read_text("1 2 3\n4 5 6\n");
    auto cs = curves();
    coldef_ignore_curve_column(cs[0], 0, 0, 0);
    EXPECT_STREQ(cs[1]->column_def, "xy.");
}

}  // namespace
