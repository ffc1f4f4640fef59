// Tests of the graph model: record defaults, the page lists, deleting graphs, Close All, viewing
// the next graph, freeing what a graph owns and the background strips around the graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plot/kernel/viewport.h"
#include "plot/graph/layout.h"
#include "tests/support/model_env.h"

namespace {

class Graphs : public ModelTest {};

TEST_F(Graphs, NewRecordDefaults) {
    GraphRecord* first = graph_current;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, GRAPH_XY);
    EXPECT_EQ(first->perspective, 1);
    EXPECT_EQ(first->box_mode, 'f');
    EXPECT_EQ(first->border, 1);
    EXPECT_EQ(first->base_day, -1);
    EXPECT_EQ(first->grid_density[2], 'h');
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(first->axes_sel[d], 0);
        EXPECT_EQ(first->linear[d], 1);
        EXPECT_EQ(first->mirror_pending[d], GRAPH_NO_MIRROR);
        EXPECT_EQ(first->polar_side[d], 'c');
        EXPECT_EQ(first->major_tics[d] + first->minor_tics[d] + first->auto_tics[d], 3);
    }
    const double want[6] = {0.1, 0.1, 1.1, 1.1, 0, 0};
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(first->range[s], want[s]);
        EXPECT_FLOAT_EQ(first->extent_f[s], float(want[s]));
        EXPECT_EQ(first->auto_end[s], 1);
    }
    EXPECT_EQ(first->rotation[0] * first->rotation[4] * first->rotation[8], 1.0f);
    // A new graph copies kind, perspective and box mode from the current graph.
    first->kind = GRAPH_POLAR;
    first->perspective = 0;
    first->box_mode = 'r';
    GraphRecord* second = graph_new_record();
    EXPECT_EQ(second->kind, GRAPH_POLAR);
    EXPECT_EQ(second->perspective, 0);
    EXPECT_EQ(second->box_mode, 'r');
    graph_free_record(second);
    EXPECT_EQ(graph_current, first);
}

TEST_F(Graphs, ListOperationsKeepTheEndsNull) {
    GraphRecord* head = nullptr;
    GraphRecord* a = graph_new_record();
    GraphRecord* b = graph_new_record();
    GraphRecord* c = graph_new_record();
    graph_list_append(a, &head);
    graph_list_append(b, &head);
    graph_list_push_front(c, &head);  // c a b
    auto order = [&] {
        std::vector<GraphRecord*> v;
        for (GraphRecord* g = head; g; g = g->next) v.push_back(g);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<GraphRecord*>{c, a, b}));
    EXPECT_EQ(head->prev, nullptr);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(b->prev, a);
    graph_list_unlink(a, &head);  // middle
    EXPECT_EQ(order(), (std::vector<GraphRecord*>{c, b}));
    EXPECT_EQ(b->prev, c);
    graph_list_unlink(c, &head);  // head
    EXPECT_EQ(head, b);
    EXPECT_EQ(b->prev, nullptr);
    graph_list_unlink(b, &head);
    EXPECT_EQ(head, nullptr);
    for (GraphRecord* g : {a, b, c}) graph_free_record(g);
}

TEST_F(Graphs, DeleteAndCloseAll) {
    // The freed record's memory may hold the new graph, so the graphs are told apart by their
    // frame viewports, whose handles are never reused.
    const int32_t only_frame = graph_current->frame_vp;
    graph_delete(1);
    ASSERT_NE(graph_current, nullptr);  // the auto-new graph
    EXPECT_NE(graph_current->frame_vp, only_frame);
    EXPECT_EQ(graph_count(), 1);

    // graph_add reuses an empty current graph, so each graph gets a curve first.
    read_text("1 2\n");
    graph_add();
    read_text("1 2\n");
    graph_add();
    ASSERT_EQ(graph_count(), 3);
    GraphRecord* top = graph_current;
    top->modified = 1;
    graph_delete(1);  // a modified graph asks; any answer but yes keeps it
    EXPECT_EQ(graph_current, top);
    top->modified = 0;
    GraphRecord* below = top->prev;
    graph_delete(1);
    EXPECT_EQ(graph_current, below);
    EXPECT_EQ(graph_count(), 2);

    graph_close_all(1);
    EXPECT_EQ(graph_current, nullptr);
    EXPECT_EQ(graph_page_list, nullptr);
    EXPECT_EQ(graph_closing_all, 0);
    EXPECT_EQ(graph_auto_new, 1);
}

TEST_F(Graphs, CommandFileGraphNumbers) {
    read_text("1 2\n");  // graph_add reuses an empty current graph
    graph_add();
    read_text("1 2\n");
    graph_add();  // three graphs: g1 g2 g3 (current)
    GraphRecord* g3 = graph_current;
    GraphRecord* g2 = g3->prev;
    GraphRecord* g1 = g2->prev;
    cmd_file_depth = 1;
    const char* two[] = {"2", nullptr};
    rd_set_word_list(two);
    graph_delete(1);  // "2": the graph just below the current one
    sz_free_word_list();
    EXPECT_EQ(graph_count(), 2);
    EXPECT_EQ(graph_page_list, g1);
    EXPECT_EQ(g1->next, g3);
    EXPECT_EQ(graph_current, g3);  // g2 was raised to the top first; g3 lay below it
    const char* nine[] = {"9", nullptr};
    rd_set_word_list(nine);
    graph_delete(1);  // no ninth graph: nothing is deleted
    sz_free_word_list();
    EXPECT_EQ(graph_count(), 2);
    cmd_file_depth = 0;
    (void)g2;
}

TEST_F(Graphs, ViewNextCycles) {
    GraphRecord* a = graph_current;
    graph_view_next();  // the only graph: a message, no change
    EXPECT_EQ(graph_current, a);
    read_text("1 2\n");  // graph_add reuses an empty current graph
    graph_add();
    GraphRecord* b = graph_current;
    ASSERT_NE(b, a);
    graph_view_next();
    EXPECT_EQ(graph_current, a);
    graph_view_next();
    EXPECT_EQ(graph_current, b);
    EXPECT_EQ(b->next, nullptr);  // the current graph is the top one
}

TEST_F(Graphs, FreeingReleasesEverythingOnce) {
    // Curves sharing one chain, a second data set, titles, file name, alternate and private axes.
    read_text("1 2 3\n4 5 6\n");
    read_text("7 8\n");
    GraphRecord* g = graph_current;
    sz_set_owned("x title", &g->titles[0]);
    sz_set_owned("graph title", &g->titles[5]);
    sz_set_owned("file.qm", &g->file_name);
    g->alternate = graph_new_record();
    sz_set_owned("alternate y", &g->alternate->titles[1]);
    g->curves->private_axes = graph_new_record();
    sz_set_owned("private", &g->curves->private_axes->titles[0]);
    ASSERT_EQ(curves().size(), 3u);
    graph_close_all(0);  // the sanitizer build reports any leak or double free
    EXPECT_EQ(graph_page_list, nullptr);
}

// A bare curve of graph g on an existing chain, as curves of one data set share theirs.
CurveRecord* share_chain(GraphRecord* g, const CurveRecord* user) {
    CurveRecord* c = cstyle_alloc_curve();
    c->blocks = user->blocks;
    c->values_per_row = user->values_per_row;
    c->next = g->curves;
    g->curves = c;
    return c;
}

long blocks_live() { return mem_arena_allocs - mem_arena_releases; }

TEST_F(Graphs, AChainSharedAcrossGraphsIsFreedWithItsLastUser) {
    // Graph A: two curves on chain X, one on Y, one on W. B shares X, a minimised graph M
    // shares Y; W is A's alone.
    const long live_at_start = blocks_live();
    GraphRecord* a = graph_current;
    read_text("1 2 3\n4 5 6\n");
    read_text("7 8\n9 10\n");
    read_text("11 12\n");
    const std::vector<CurveRecord*> in_a = curves();
    ASSERT_EQ(in_a.size(), 4u);
    std::vector<const void*> chains;
    for (CurveRecord* c : in_a)
        if (std::find(chains.begin(), chains.end(), c->blocks) == chains.end()) chains.push_back(c->blocks);
    ASSERT_EQ(chains.size(), 3u);
    CurveRecord* on_x = in_a.back();  // curves are linked newest first
    CurveRecord* on_y = in_a[1];
    const auto x_rows = rows_of(on_x), y_rows = rows_of(on_y);

    graph_add();
    GraphRecord* b = graph_current;
    ASSERT_NE(b, a);
    const CurveRecord* b_curve = share_chain(b, on_x);
    GraphRecord* m = graph_new_record();
    graph_list_append(m, &graph_minimised_list);
    const CurveRecord* m_curve = share_chain(m, on_y);
    ASSERT_NE(on_x->blocks, on_y->blocks);

    a->modified = 0;
    graph_make_current(a, 0);
    graph_delete(0);
    // Blocks handed out now would take the memory of a chain freed too early.
    std::vector<DataBlock*> probes;
    for (int i = 0; i < 8; ++i) {
        DataBlock* p = cstyle_alloc_block(2, 3);
        for (int k = 0; k < 6; ++k) p->data[k] = -99;
        probes.push_back(p);
    }
    EXPECT_EQ(rows_of(b_curve), x_rows);
    EXPECT_EQ(rows_of(m_curve), y_rows);
    for (DataBlock* p : probes) cstyle_free_chain(p);

    graph_close_all(0);
    graph_list_unlink(m, &graph_minimised_list);
    graph_free_record(m);
    EXPECT_EQ(graph_minimised_list, nullptr);
    // Every chain went exactly once: nothing is left over and nothing was freed twice.
    graph_close_all(0);
    EXPECT_EQ(blocks_live(), live_at_start);
}

TEST_F(Graphs, TileMinimiseKeepsTheGraph) {
    read_text("1 2\n");  // graph_add reuses an empty current graph
    graph_add();
    GraphRecord* top = graph_current;
    graph_tile_minimise = 1;
    graph_delete(0);
    graph_tile_minimise = 0;
    EXPECT_EQ(graph_minimised_list, top);
    EXPECT_EQ(graph_count(), 1);
}

TEST_F(Graphs, BackgroundStrips) {
    const RECT page{0, 0, 800, 600};
    const int32_t frame[4] = {200, 150, 600, 450};
    obj_delete(graph_current->frame_vp);
    graph_current->frame_vp = fwe_create_px(frame, FWE_KIND_ORDINARY);
    std::vector<RECT> strips;
    graph_background_strips(page, graph_page_list, &strips);
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    const std::vector<RECT> want = {{0, 0, 199, 600}, {601, 0, 800, 600}, {199, 0, 601, 149}, {199, 451, 601, 600}};
    ASSERT_EQ(strips.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same(strips[i], want[i])) << i;
    const int32_t cover[4] = {0, 0, 800, 600};
    GraphRecord* g = graph_current;
    obj_delete(g->frame_vp);
    g->frame_vp = fwe_create_px(cover, FWE_KIND_ORDINARY);
    strips.clear();
    graph_background_strips(page, graph_page_list, &strips);
    EXPECT_TRUE(strips.empty());
}

}  // namespace
