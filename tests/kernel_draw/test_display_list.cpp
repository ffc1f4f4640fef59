// Display lists without a device: bucket cuts, the choice of list, block filling, line
// joining, polyline blocks, text pieces, clearing.
#include "draw_fixture.h"

TEST(BucketCuts, CutsAndCells) {
    const int32_t box[4] = {0, 0, 100, 100};
    int32_t x[4], y[4];
    // The expected cuts fit low + k * (size / 4 + 1) - 1 for k = 1 to 4: with size 100 the step is
    // 26, giving 25, 51, 77 and 103. The last cut lands at or past the box's far edge, so four
    // cells cover the whole box.
    dl_bucket_cuts(box, x, y);
    EXPECT_EQ(std::vector<int32_t>(x, x + 4), (std::vector<int32_t>{25, 51, 77, 103}));
    EXPECT_EQ(std::vector<int32_t>(y, y + 4), (std::vector<int32_t>{25, 51, 77, 103}));
    // A cut belongs to the cell on its low side: 25 is still cell 0 and 26 is cell 1. Values
    // outside the box are clamped to the first or last cell, so -50 gives 0 and 500 gives 3.
    struct Case {
        int32_t v;
        int cell;
    } cases[] = {{-50, 0}, {0, 0}, {25, 0}, {26, 1}, {51, 1}, {52, 2}, {78, 3}, {103, 3}, {500, 3}};
    for (const auto& c : cases) EXPECT_EQ(dl_bucket_index(x, c.v), c.cell) << c.v;
    // The sides are 403 and 150, so the steps are 403 / 4 + 1 = 101 and 150 / 4 + 1 = 38 with
    // integer division, counted from 200 and 100.
    const int32_t offset[4] = {200, 100, 603, 250};
    dl_bucket_cuts(offset, x, y);
    EXPECT_EQ(std::vector<int32_t>(x, x + 4), (std::vector<int32_t>{300, 401, 502, 603}));
    EXPECT_EQ(std::vector<int32_t>(y, y + 4), (std::vector<int32_t>{137, 175, 213, 251}));
}

class Recording : public DrawTest {
protected:
    ViewportRecord* vp = nullptr;
    void SetUp() override {
        DrawTest::SetUp();
        vp = obj_lookup(make(0, 0, 100, 100));
        dl_clear(vp->handle);  // drop the creation's colour op
    }
};

TEST_F(Recording, ShortPrimitivesGoToTheirCellOthersToTheGeneralList) {
    fwe_reset_buckets(vp->handle, 1);
    draw_line(10, 10, 20, 20, 15);  // cell 0
    draw_line(10, 10, 30, 10, 15);  // crosses a cut
    draw_fill_rect(60, 80, 70, 90, 3);  // column 2, row 3: cell 11
    dl_record(10, 10, 12, 12, 15, int(DrawOpcode::Ellipse));  // ops above 3 never go to cells
    EXPECT_EQ(ops(vp->buckets->first[0]), (std::vector<Op>{{1, 10, 10, 20, 20, 15}}));
    // The cell index is column * 4 + row: x 60..70 lies in column 2, y 80..90 in row 3, and 2 * 4
    // + 3 = 11. Counting by rows first would give 14.
    EXPECT_EQ(ops(vp->buckets->first[11]), (std::vector<Op>{{2, 60, 80, 70, 90, 3}}));
    EXPECT_EQ(ops(vp->first),
              (std::vector<Op>{{1, 10, 10, 30, 10, 15}, {8, 10, 10, 12, 12, 15}}));
    // With bucket mode off, even a line that fits cell 0 goes to the general list and becomes its
    // third op, although the grid still exists.
    dl_bucket_mode = false;
    draw_line(10, 10, 20, 20, 15);
    EXPECT_EQ(ops(vp->first).size(), 3u);
}

TEST_F(Recording, TheTwentyFirstOpStartsABlock) {
    // A block has 20 slots, so the points fill the first block and leave one op in a second, which
    // must become both the first's next and the viewport's last.
    for (int i = 0; i < 21; ++i) draw_point(i, i, 15);
    ASSERT_NE(vp->first, nullptr);
    EXPECT_EQ(vp->first->count, 20);
    ASSERT_NE(vp->first->next, nullptr);
    EXPECT_EQ(vp->first->next->count, 1);
    EXPECT_EQ(vp->last, vp->first->next);
}

TEST_F(Recording, JoiningStoresFourSegmentsInThreeSlots) {
    dl_join_lines = true;
    draw_line(0, 0, 10, 0, 15);    // A-B
    draw_line(10, 0, 10, 10, 15);  // B-C
    draw_line(10, 10, 20, 10, 15); // C-D
    draw_line(20, 10, 20, 20, 15); // D-E
    dl_join_lines = false;
    // B-C is first stored as op 10 with its end C doubled. C-D then rewrites that slot as op 11
    // holding C and D, and D-E opens a new op 10 with E doubled. Starts are not stored, so a
    // reader must carry the previous end along.
    EXPECT_EQ(ops(vp->first), (std::vector<Op>{{1, 0, 0, 10, 0, 15},
                                               {11, 10, 10, 20, 10, 15},
                                               {10, 20, 20, 20, 20, 15}}));
}

TEST_F(Recording, JoiningNeedsTheSameStartAndJustSwitchedOnStoresPlainly) {
    draw_line(0, 0, 10, 0, 15);
    dl_join_lines = true;
    draw_line(10, 0, 10, 10, 15);  // first op after switching on: unchanged
    draw_line(50, 50, 60, 60, 15); // does not start at the last end
    // Only this line starts where the one stored before it ended, so it alone shrinks to op 10
    // with its end (70, 60) doubled.
    draw_line(60, 60, 70, 60, 15); // joins
    dl_join_lines = false;
    EXPECT_EQ(ops(vp->first), (std::vector<Op>{{1, 0, 0, 10, 0, 15},
                                               {1, 10, 0, 10, 10, 15},
                                               {1, 50, 50, 60, 60, 15},
                                               {10, 70, 60, 70, 60, 15}}));
}

TEST_F(Recording, APolylineGetsAFullBlockOfItsOwn) {
    draw_point(1, 1, 15);
    dev_polyline_begin();
    // The loop is inclusive: 501 points make 500 segments, and the batch counter checked below
    // counts segments, not points.
    for (int i = 0; i <= 500; ++i) ASSERT_TRUE(dev_polyline_point(i, i % 7));
    EXPECT_FALSE(dev_polyline_point(0, 0)) << "a batch holds 500 segments";
    EXPECT_EQ(dev_batch_n, 500);
    fwe_dash = 0x3333;
    // The zero coordinates are placeholders. The geometry comes from the open batch, so the op has
    // to be recorded between begin and end.
    dl_record(0, 0, 0, 0, 9, int(DrawOpcode::Polyline));
    fwe_dash = 0;
    dev_polyline_end();
    draw_point(2, 2, 15);
    DisplayBlock* poly = vp->first->next;
    ASSERT_NE(poly, nullptr);
    // The block holds a single op but reports 20, which marks it full and forces the next point
    // into a new block.
    EXPECT_EQ(poly->count, 20);
    EXPECT_EQ(poly->op[0], DrawOpcode::Polyline);
    EXPECT_EQ(poly->colour[0], 9);
    EXPECT_EQ(poly->pen[0], 0x3333);
    // For a polyline, the first pen slot holds the dash mask and the second the number of
    // segments.
    EXPECT_EQ(poly->pen[1], 500);
    // The points are flat x, y pairs, so point 500 starts at index 1000.
    const int32_t* p = dl_points(poly);
    EXPECT_EQ(p[2 * 500], 500);
    EXPECT_EQ(p[2 * 500 + 1], 500 % 7);
    ASSERT_NE(poly->next, nullptr);
    EXPECT_EQ(ops(poly->next), (std::vector<Op>{{0, 2, 2, 2, 2, 15}}));
    // The ordinary blocks are those of the points drawn before and after the polyline. The 501
    // points take 4008 bytes, so the 6012-byte bound below leaves 2004 for everything else in the
    // block.
    EXPECT_EQ(dl_bytes(vp), 2 * sizeof(DisplayBlock) + DL_POLY_BLOCK_SIZE);
    EXPECT_LE(DL_POLY_BLOCK_SIZE, 12u * 501u);
}

TEST_F(Recording, NothingIsRecordedWhileRecordingIsOff) {
    // The flag stops both the drawing calls and text handed straight to the recorder.
    dl_recording = false;
    draw_line(0, 0, 5, 5, 15);
    dl_record_text(0, 0, "abc", 3, 15);
    dl_recording = true;
    EXPECT_TRUE(ops(vp->first).empty());
}

TEST_F(Recording, TextRunsArePiecesWithATerminator) {
    const char* text = "The quick brown fox jumps";  // 25 characters: 12, then 13 and the end
    dl_record_text(7, 9, text, 25, 15);
    auto list = ops(vp->first);
    ASSERT_EQ(list.size(), 2u);
    const DisplayBlock* b = vp->first;
    // The first piece gives its first four bytes to y and keeps x in its pen slot, so 12 of its 16
    // bytes are left for text. Later pieces use all 16.
    EXPECT_EQ(b->v[0][0], 9);
    EXPECT_EQ(b->pen[0], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->v[0]) + 4, 12), "The quick br");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->v[1]), 13), "own fox jumps");
    std::string big(400, 'x');
    dl_clear(vp->handle);
    dl_record_text(0, 0, big.c_str(), int(big.size()), 15);
    size_t chars = 0;
    for (const DisplayBlock* k = vp->first; k; k = k->next)
        for (int i = 0; i < k->count; ++i) {
            const char* s = reinterpret_cast<const char*>(k->v[i]);
            // Scanning starts at byte 4 in the very first piece because y sits in front of its
            // text.
            for (int j = (k == vp->first && i == 0) ? 4 : 0; j < 16; ++j) chars += s[j] == 'x';
        }
    EXPECT_EQ(chars, 300u) << "a run holds at most 300 characters";
    dl_clear(vp->handle);
    dl_record_text(0, 0, "0123456789AB", 12, 15);  // fills the first piece: the end needs another
    EXPECT_EQ(ops(vp->first).size(), 2u);
}

TEST_F(Recording, ClearKeepsOneEmptyBlockAndEmptiesTheCells) {
    fwe_reset_buckets(vp->handle, 1);
    // These lines cross cuts and go to the general list, where 45 ops take three blocks (20, 20
    // and 5). The short line after them goes to cell 0, so the clear has both kinds of storage to
    // empty.
    for (int i = 0; i < 45; ++i) draw_line(0, 0, 90, 90, 15);
    draw_line(1, 1, 2, 2, 15);
    DisplayBlock* first = vp->first;
    dl_clear(vp->handle);
    EXPECT_EQ(vp->first, first);
    EXPECT_EQ(vp->last, first);
    EXPECT_EQ(first->count, 0);
    EXPECT_EQ(first->next, nullptr);
    for (auto* c : vp->buckets->first) EXPECT_EQ(c, nullptr);
}

// A failed block allocation loses just the new op: the 20 ops already in the full block stay
// readable. Failing to allocate a viewport, by contrast, ends the process.
TEST_F(Recording, AllocationFailureDropsTheOpButNotTheProgram) {
    draw_point(1, 1, 15);
    for (int i = 0; i < 19; ++i) draw_point(1, 1, 15);
    mem_test_fail_at(1, true);
    draw_point(2, 2, 15);  // needs a new block
    mem_test_fail_at(0);
    EXPECT_EQ(ops(vp->first).size(), 20u);
}
