// Test support for the graph and curve model: a fresh page with one graph, text read into it,
// and the curves' rows and columns as plain vectors.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/point_cursor.h"
#include "plot/render/redraw.h"
#include "plot/shell/settings.h"
#include "plot/graph/layout.h"
#include "tests/support/reset_all.h"

// Every component's state reset, and a fresh page with one empty graph.
inline void model_reset() {
    test_reset_all();
    graph_add();
}

// An 800 x 600 device with its window background, and the current graph's frame
// (10,10-650,490) and plot (60,20-630,430) viewports; the plot viewport is left current.
inline void make_page_viewports() {
    dev_reset();
    const int32_t page[4] = {0, 0, 800, 600};
    dev_set_device_box(page);
    fwe_create_px(page, FWE_KIND_BACKGROUND);
    const int32_t frame[4] = {10, 10, 650, 490}, plot[4] = {60, 20, 630, 430};
    graph_current->frame_vp = fwe_create_px(frame, FWE_KIND_ORDINARY);
    fwe_select(graph_current->frame_vp);
    graph_current->plot_vp = fwe_create_px(plot, FWE_KIND_CHILD);
    fwe_select(graph_current->plot_vp);
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { model_reset(); }
    void TearDown() override { test_reset_all(); }
};

// Reads a text as a data file; value size -1 makes it a text file with the read options.
inline int read_text(const std::string& text, int value_size = 0, const char* name = "test.dat") {
    if (!cstyle_pending_curve) cstyle_new_curve_record();
    cstyle_pending_curve->value_size = int8_t(value_size);
    return rd_read_text(text.data(), text.size(), name);
}

inline std::vector<CurveRecord*> curves() {
    std::vector<CurveRecord*> out;
    for (CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) out.push_back(c);
    return out;
}

// The rows of a curve's data set, each with all its values.
inline std::vector<std::vector<float>> rows_of(const CurveRecord* c) {
    std::vector<std::vector<float>> out;
    for (const DataBlock* b = c->blocks; b; b = b->next)
        for (int r = 0; r < b->rows; ++r)
            out.emplace_back(b->data + size_t(r) * size_t(c->values_per_row),
                             b->data + size_t(r + 1) * size_t(c->values_per_row));
    return out;
}

inline std::vector<int> block_rows(const CurveRecord* c) {
    std::vector<int> out;
    for (const DataBlock* b = c->blocks; b; b = b->next) out.push_back(b->rows);
    return out;
}

// A curve record with the given rows, linked into the current graph (test fixture).
inline CurveRecord* make_curve(const std::vector<std::vector<float>>& rows, const char* def, int block_size = 100) {
    cstyle_new_curve_record();
    CurveRecord* p = cstyle_pending_curve;
    const int vpr = rows.empty() ? 1 : int(rows[0].size());
    p->values_per_row = vpr;
    sz_set_owned(def, &p->column_def);
    cstyle_free_chain(p->blocks);
    p->blocks = nullptr;
    DataBlock* last = nullptr;
    for (size_t i = 0; i < rows.size(); i += size_t(block_size)) {
        const int n = int(std::min(rows.size() - i, size_t(block_size)));
        DataBlock* b = cstyle_alloc_block(n, vpr);
        b->rows = n;
        for (int r = 0; r < n; ++r) std::memcpy(b->data + r * vpr, rows[i + size_t(r)].data(), sizeof(float) * size_t(vpr));
        b->prev = last;
        if (last) last->next = b;
        else p->blocks = b;
        last = b;
    }
    if (!p->blocks) p->blocks = cstyle_alloc_block(0, 0);
    cstyle_pending_block = nullptr;
    coldef_split_data_set();
    // The curve made last has the highest drawing-object handle.
    CurveRecord* newest = graph_current->curves;
    for (CurveRecord* c = newest; c; c = c->next)
        if (c->id > newest->id) newest = c;
    return newest;
}
