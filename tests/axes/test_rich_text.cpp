// Rich-text layout of one line with fixed metrics: every advance is half the height.
#include "plot/render/rich_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "plot/render/label_markup.h"
#include "tests/support/reset_all.h"

namespace {

// n characters of any text are n x height / 2 wide in whole numbers, so 20 gives 10 per character
// and the script height 14 gives 7.
int half_width(const char*, int n, int height, int, int, int) { return n * height / 2; }
int ascent(int height, int) { return static_cast<int>(height * 0.8 + 0.5); }
// Height 20 splits into an ascent of 16 and a descent of 4, height 10 into 8 and 2. The boxes
// expected below rest on these pairs.
int descent(int height, int) { return static_cast<int>(height * 0.2 + 0.5); }
const RtextMetrics kFixed{half_width, ascent, descent};

class RichText : public ::testing::Test {
protected:
    void SetUp() override {
        test_reset_all();
        // Set after the reset, so that the fixed metrics are the ones in force when the test
        // starts.
        rtext_metrics = &kFixed;
    }
    void TearDown() override { test_reset_all(); }
    RtextLine line;
};

TEST_F(RichText, SuperscriptIsRaisedAndSmaller) {
    // 'x' advances by 10. The script is 0.7 x 20 = 14 high and adds 7, so the width is 17, and its
    // baseline rises by half of 20, from 200 to 190.
    EXPECT_EQ(rtext_layout_line("x^2", 100, 200, 20, line), 17);
    ASSERT_EQ(line.glyphs.size(), 2u);
    EXPECT_EQ(line.glyphs[0].x, 100);
    EXPECT_EQ(line.glyphs[0].y, 200);
    EXPECT_EQ(line.glyphs[0].height, 20);
    EXPECT_EQ(line.glyphs[1].code, '2');
    EXPECT_EQ(line.glyphs[1].x, 110);
    EXPECT_EQ(line.glyphs[1].y, 190);
    EXPECT_EQ(line.glyphs[1].height, 14);
    rtext_layout_line("x_2", 0, 100, 20, line);
    // A subscript goes down by less than a superscript goes up: 8 against 10 at height 20.
    EXPECT_EQ(line.glyphs[1].y, 108);
    rtext_layout_line("x^2", 0, 100, 6, line);
    EXPECT_EQ(line.glyphs[1].height, 5);  // 4.2 raised to the smallest script height
}

TEST_F(RichText, AdjacentScriptsShareTheirStart) {
    // The subscript's digits stand at 110 and 117 and end at 124. The '3' goes back to 110 and
    // would end at 117, so 'y' must take the larger end; following the last script only would
    // print it over the '2'.
    rtext_layout_line("x_{12}^3y", 100, 200, 20, line);
    ASSERT_EQ(line.glyphs.size(), 5u);
    EXPECT_EQ(line.glyphs[1].x, 110);  // '1'
    EXPECT_EQ(line.glyphs[3].x, 110);  // '3'
    EXPECT_EQ(line.glyphs[4].code, 'y');
    EXPECT_EQ(line.glyphs[4].x, 124);  // after the wider of the two
}

TEST_F(RichText, OnlyEightScriptLevelsAreDrawn) {
    std::string text = "a";
    // Opens nine nested groups holding the digits 1 to 9; the closing braces are added together
    // afterwards. The ninth level is left out, not drawn at the eighth level's size.
    for (int i = 0; i < 9; ++i) text += "^{" + std::string(1, static_cast<char>('1' + i));
    text += std::string(9, '}');
    rtext_layout_line(text.c_str(), 0, 100, 40, line);
    ASSERT_EQ(line.glyphs.size(), 9u);  // 'a' and levels 1 .. 8
    EXPECT_EQ(line.glyphs.back().code, '8');
}

TEST_F(RichText, Symbols) {
    struct C {
        const char* text;
        unsigned char code;
        // The code alone is ambiguous: 'a' in face 0 is a letter, in face 2 a symbol. Both are
        // therefore compared. Doubling a control character gives the character itself in face 0.
        int face;
    } cases[] = {{"\\a", 'a', 2}, {"\\A", 197, 0}, {"\\\\", '\\', 0}, {"\\I", 242, 2}, {"\\T", 165, 2},
                 {"\\=", 187, 2}, {"\\<", 163, 2}, {"\\+", 177, 2},   {"\\>", 179, 2},  {"^^", '^', 0},
                 {"__", '_', 0}};
    for (const C& c : cases) {
        rtext_layout_line(c.text, 0, 0, 10, line);
        ASSERT_EQ(line.glyphs.size(), 1u) << c.text;
        EXPECT_EQ(line.glyphs[0].code, c.code) << c.text;
        EXPECT_EQ(line.glyphs[0].face, c.face) << c.text;
    }
}

TEST_F(RichText, LiteralSwitchesAndSizes) {
    // After the literal switch '^' is an ordinary character: it gets a glyph of its own, and 'b'
    // stays on the baseline.
    rtext_layout_line("\\Li/a^b", 0, 50, 10, line);
    ASSERT_EQ(line.glyphs.size(), 3u);
    for (const RtextGlyph& g : line.glyphs) EXPECT_EQ(g.y, 50);
    EXPECT_EQ(line.glyphs[1].code, '^');
    // Starts the second text without the literal switch. The metrics are set again so that the
    // fixed widths hold after the reset as well.
    rtext_layout_reset();
    rtext_metrics = &kFixed;
    rtext_layout_line("a\\Bo/b\\bo/c\\pt30/d", 0, 50, 10, line);
    ASSERT_EQ(line.glyphs.size(), 4u);
    EXPECT_EQ(line.glyphs[0].bold, 0);
    EXPECT_EQ(line.glyphs[1].bold, 1);
    EXPECT_EQ(line.glyphs[2].bold, 0);
    EXPECT_EQ(line.glyphs[3].height, 30);
    // Three characters of 5 come before 'd'. Its own size of 30 affects only what follows its
    // start, and the switches themselves take no room.
    EXPECT_EQ(line.glyphs[3].x, 15);
    // A size inside a group ends with the group.
    rtext_layout_line("^{\\pt30/a}b", 0, 50, 10, line);
    EXPECT_EQ(line.glyphs[1].height, 10);
}

TEST_F(RichText, LineEndsAtCarriageReturnAndBoxesTheCharacters) {
    // Only the part before the carriage return is laid out; stacking further lines is left to
    // rtext_layout_lines.
    EXPECT_EQ(rtext_layout_line("ab\rcd", 10, 100, 20, line), 20);
    EXPECT_EQ(line.glyphs.size(), 2u);
    // The box runs from the ascent above the baseline to the descent below it: 100 - 16 = 84 and
    // 100 + 4 = 104, with x from 10 to 30.
    EXPECT_EQ(line.box[0], 10);
    EXPECT_EQ(line.box[1], 84);
    EXPECT_EQ(line.box[2], 30);
    EXPECT_EQ(line.box[3], 104);
}

}  // namespace

namespace {

TEST_F(RichText, LinesAreAlignedAndStacked) {
    std::vector<RtextLine> lines;
    int32_t box[4];
    // The factor -0.5 multiplies each line's own width, so every line is centred separately: 100 -
    // 20 = 80 and 100 - 10 = 90. The result is the width of the widest line.
    const int w = rtext_layout_lines("abcd\rab", 100, 200, 20, -0.5, lines, box);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].glyphs[0].x, 80);   // 40 wide, centred on 100
    EXPECT_EQ(lines[1].glyphs[0].x, 90);   // 20 wide
    EXPECT_EQ(lines[1].box[1], lines[0].box[3]);  // line 2's top is line 1's bottom
    // The baselines are one descent and one ascent apart: 200 + 4 + 16 = 220.
    EXPECT_EQ(lines[1].glyphs[0].y, 200 + 4 + 16);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(box[1], 184);
    EXPECT_EQ(box[3], lines[1].box[3]);
}

TEST_F(RichText, MeasuringLeavesTheStylesAlone) {
    std::vector<RtextLine> lines;
    int32_t box[4];
    // Aligning needs a line's width before its characters can be placed. If measuring left bold
    // switched on, the first character of the line would already come out bold.
    rtext_layout_lines("a\\Bo/b\rc", 0, 50, 10, -1.0, lines, box);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].glyphs[0].bold, 0);
    EXPECT_EQ(lines[1].glyphs[0].bold, 1);  // bold goes on into the next line
}

}  // namespace

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"

namespace {

// Drawing records one character operation per character at its laid-out position.
TEST_F(RichText, DrawRecordsEveryCharacter) {
    const int32_t page[4] = {0, 0, 800, 600};
    dev_set_device_box(page);
    fwe_create_px(page, FWE_KIND_BACKGROUND);
    const int32_t box[4] = {10, 10, 300, 200};
    const int32_t h = fwe_create_px(box, FWE_KIND_ORDINARY);
    // Drawing records into the selected viewport, so it is selected and its list emptied before
    // the text is drawn.
    fwe_select(h);
    dl_clear(h);
    rtext_size = 20;
    int32_t tb[4];
    EXPECT_EQ(rtext_draw_lines("x^2", 100, 200, 0.0, tb), 17);
    std::vector<std::vector<int>> chars;
    for (const DisplayBlock* b = obj_lookup(h)->first; b; b = b->next)
        for (int i = 0; i < b->count; ++i)
            if (b->op[i] == DrawOpcode::Char) chars.push_back({b->v[i][0], b->v[i][1], b->v[i][2]});
    // For a character operation the values are x, the baseline y and the character code; the
    // script keeps its raised place, 190.
    EXPECT_EQ(chars, (std::vector<std::vector<int>>{{100, 200, 'x'}, {110, 190, '2'}}));
    // Measuring records nothing.
    dl_clear(h);
    int32_t mb[4];
    EXPECT_EQ(rtext_measure("abc", 0, 100, 0.0, mb), 30);
    int recorded = 0;
    for (const DisplayBlock* d = obj_lookup(h)->first; d; d = d->next) recorded += d->count;
    // The counts are summed over the whole chain, as a block may exist and still hold no entries.
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(mb[1], 100 - 4);   // mirrored: 4 below the baseline becomes 4 above
    EXPECT_EQ(mb[3], 100 + 16);
    rtext_record_text("q", 5, 6);
    rtext_record_text("longer text", 5, 6);
    std::vector<DrawOpcode> kinds;
    for (const DisplayBlock* d = obj_lookup(h)->first; d; d = d->next)
        for (int i = 0; i < d->count; ++i) kinds.push_back(d->op[i]);
    ASSERT_GE(kinds.size(), 2u);
    // A single character is stored as a character operation, while longer text becomes one run.
    EXPECT_EQ(kinds[0], DrawOpcode::Char);
    EXPECT_EQ(kinds[1], DrawOpcode::TextRun);
}

}  // namespace

#include "plot/platform/win_gdi.h"

namespace {

TEST_F(RichText, PointSizesFollowTheDeviceResolution) {
    const int32_t page[4] = {0, 0, 800, 600};
    dev_set_device_box(page);
    fwe_create_px(page, FWE_KIND_BACKGROUND);
    // Without a device DC the resolution is taken as 72, where a point equals a pixel. With 96 per
    // inch, 12 points would be 16 pixels.
    const int ppi = dev_ensure_dc() ? GetDeviceCaps(dev_dc, LOGPIXELSY) : 72;
    rtext_text_scale = 0.25f;
    rtext_set_point_size(12);  // 3 points, raised to the smallest size of 6
    EXPECT_FLOAT_EQ(rtext_height_f, 6.0f * ppi / 72.0f);
    // The script height follows the raised size, not the 3 points asked for: at 72 per inch it is
    // 0.6 x 6 = 3.6.
    EXPECT_FLOAT_EQ(rtext_script_height, 0.6f * rtext_height_f);
    rtext_text_scale = 1.0f;
    rtext_set_point_size(12);
    EXPECT_EQ(rtext_size, static_cast<int>(12.0f * ppi / 72.0f));
}

}  // namespace

#include "plot/render/page.h"
#include "plot/shell/settings.h"

namespace {

// A fixed moment in place of the system clock. It is built from local time, so the expected
// 09:05:03 holds in whatever time zone the test runs.
long long fixed_clock() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;  // March
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    // A negative value lets mktime work out itself whether summer time applies; a wrong fixed
    // choice could move the hour by one.
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
}

TEST_F(RichText, DateAndTimeFields) {
    settings_reset();
    rtext_clock = fixed_clock;
    std::string out;
    rtext_expand_fields("on %date at %time.", out);
    // The full stop after %time is not taken as part of the field's name. The default order is
    // month, day, year with slashes.
    EXPECT_EQ(out, "on 03/07/26 at 09:05:03.");
    app_settings.date_order[0] = 1;  // day first: dd.mm.yy
    app_settings.date_order[1] = 0;
    app_settings.date_separator = '.';
    rtext_expand_fields("%date", out);
    EXPECT_EQ(out, "07.03.26");
    rtext_expand_fields("100%", out);
    // A percent sign that starts no known field is kept as it is.
    EXPECT_EQ(out, "100%");
    // Laid out on the screen the field stays as typed; during page rendering it is the date.
    rtext_size = 10;
    int32_t box[4];
    // Five characters of 5 each. While a page is rendered the text is "07.03.26", eight
    // characters, hence 40 below.
    EXPECT_EQ(rtext_measure("%date", 0, 0, 0.0, box), 25);
    page_rendering = true;
    EXPECT_EQ(rtext_measure("%date", 0, 0, 0.0, box), 40);
    page_rendering = false;
    settings_reset();
    // The clock is a function pointer that would go on giving the fixed time, so the real one is
    // put back.
    rtext_clock = rtext_clock_now;
}

}  // namespace

namespace {

// Italic characters lean over their neighbour: the pair is narrower than its two characters.
int kerned_width(const char*, int n, int height, int, int, int italic) {
    // Only a pair of italic characters is 3 narrower; single characters keep their width. At
    // height 10 the pair measures 10 - 3 = 7 against 5 + 5.
    return n * height / 2 - (italic && n == 2 ? 3 : 0);
}
const RtextMetrics kKerned{kerned_width, ascent, descent};

TEST_F(RichText, ItalicOverhangPullsCharactersTogether) {
    rtext_metrics = &kKerned;
    // 'a': d = 5 + 5 - 7 = 3, moved left by d / 3, half of d carried to 'b'; 'b' ends the
    // text, so its d is halved.
    EXPECT_EQ(rtext_layout_line("\\It/ab", 0, 50, 10, line), 6);
    ASSERT_EQ(line.glyphs.size(), 2u);
    // The first character may start left of the given x; a negative position is a normal result
    // here.
    EXPECT_EQ(line.glyphs[0].x, -1);
    EXPECT_EQ(line.glyphs[1].x, 2);
    EXPECT_EQ(line.glyphs[1].italic, 1);
    rtext_layout_reset();
    rtext_metrics = &kFixed;
    EXPECT_EQ(rtext_layout_line("ab", 0, 50, 10, line), 10);  // upright: no overhang
}

// A device with a window background and one ordinary viewport to draw into.
class RichTextDrawing : public RichText {
protected:
    void SetUp() override {
        // The base class resets the whole state, so it must run before the device is set up;
        // called later, it would undo the lines below.
        RichText::SetUp();
        const int32_t page[4] = {0, 0, 800, 600};
        dc = gdi_raster_dc_over(pixels.data(), 800, 600, 800);
        dev_set_device_box(page);
        dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
        fwe_create_px(page, FWE_KIND_BACKGROUND);
        // Lies over the background and is selected last, so text drawn without a viewport of its
        // own is recorded in it.
        frame = fwe_create_px(page, FWE_KIND_ORDINARY);
        fwe_select(frame);
    }
    void TearDown() override {
        // The state is reset while the DC still exists, and only then is the DC deleted.
        RichText::TearDown();
        DeleteDC(dc);
    }
    std::vector<uint32_t> pixels = std::vector<uint32_t>(800 * 600, 0);
    HDC dc = nullptr;
    struct Op {
        DrawOpcode op;
        int32_t v[4];
        int colour;
    };
    // Flattens the chain of blocks into one list and keeps the order of recording, on which the
    // tests of rotation and fonts rely.
    static std::vector<Op> ops(int32_t handle) {
        std::vector<Op> out;
        for (const DisplayBlock* b = obj_lookup(handle)->first; b; b = b->next)
            for (int i = 0; i < b->count; ++i)
                out.push_back({b->op[i], {b->v[i][0], b->v[i][1], b->v[i][2], b->v[i][3]}, b->colour[i]});
        return out;
    }
    static std::vector<std::vector<int>> chars(int32_t handle) {
        std::vector<std::vector<int>> out;
        for (const Op& o : ops(handle))
            if (o.op == DrawOpcode::Char) out.push_back({o.v[0], o.v[1], o.v[2]});
        return out;
    }
    int32_t frame = 0;
};

TEST_F(RichTextDrawing, LabelBoxIsPlacedByItsFactors) {
    // A slot of 0 means that the label has no object yet; the call stores the new handle in it.
    int32_t slot = 0, box[4];
    // "abcd" at 20 pixels: 40 x 20 (ascent 16); centred on x = 200, below y = 100.
    EXPECT_EQ(rtext_draw_label_box("abcd", 200, 100, 0, 20, &slot, -0.5, -1.0, 0.0, box, -1, 15, 7), 40);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{180, 100, 220, 120}));
    ASSERT_NE(slot, 0);
    int32_t r[4];
    fwe_rect(slot, r);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{180, 100, 220, 120}));
    EXPECT_EQ(obj_lookup(slot)->region, 7u);
    const auto c = chars(slot);
    ASSERT_EQ(c.size(), 4u);
    // The baseline is the box's top plus the ascent, 100 + 16; 'd' comes three advances of 10
    // after 'a'.
    EXPECT_EQ(c[0], (std::vector<int>{180, 116, 'a'}));
    EXPECT_EQ(c[3], (std::vector<int>{210, 116, 'd'}));
    // Drawn again over the same object: moved, not made anew, and its list starts afresh.
    const int32_t first = slot;
    rtext_draw_label_box("ab", 200, 100, 0, 20, &slot, 0.0, 0.0, 0.0, box, -1, 15, 7);
    EXPECT_EQ(slot, first);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{200, 80, 220, 100}));
    EXPECT_EQ(chars(slot).size(), 2u);
    // Drawing a label switches these modes on for its own use; left on, they would affect the next
    // text.
    EXPECT_EQ(rtext_rich_mode, 0);
    EXPECT_EQ(rtext_label_mode, 0);
}

TEST_F(RichTextDrawing, TwoLineLabelAlignsWithinTheWidestLine) {
    int32_t slot = 0, box[4];
    rtext_draw_label_box("abcd\rab", 200, 100, 0, 20, &slot, 0.0, -1.0, 0.5, box, -1, 15, 0);
    const auto c = chars(slot);
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0][0], 200);
    EXPECT_EQ(c[4][0], 210);            // 20 wide in 40: shifted by 20 x 0.5 (centred)
    EXPECT_EQ(c[4][1] - c[0][1], 20);   // the next line goes down by the line's height
    EXPECT_EQ(box[3] - box[1], 40);
}

TEST_F(RichTextDrawing, RotatedLabelRecordsCentreAndAngle) {
    int32_t slot = 0, box[4];
    // After the turn the box is 20 wide, so the factor -1.0 gives x from 180 to 200, and -0.5 of
    // the height 40 gives y from 80 to 120.
    rtext_draw_label_box("abcd", 200, 100, -90, 20, &slot, -1.0, -0.5, 0.0, box, -1, 15, 0);
    // Turned upright: 20 wide and 40 high, left of x and centred on y.
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{180, 80, 200, 120}));
    const auto all = ops(slot);
    std::vector<DrawOpcode> kinds;
    for (const Op& o : all) kinds.push_back(o.op);
    const auto centre = std::find(kinds.begin(), kinds.end(), DrawOpcode::RotationCentre);
    // Both this and the length check below are ASSERTs, because the following lines index the list
    // with the position found.
    ASSERT_NE(centre, kinds.end());
    const size_t ci = static_cast<size_t>(centre - kinds.begin());
    EXPECT_EQ(std::vector<int32_t>(all[ci].v, all[ci].v + 4), (std::vector<int32_t>{180, 80, 200, 120}));
    ASSERT_LT(ci + 1, all.size());
    EXPECT_EQ(all[ci + 1].op, DrawOpcode::TextRotation);
    EXPECT_EQ(all[ci + 1].v[0], -90);
    EXPECT_EQ(all.back().op, DrawOpcode::TextRotation);  // the angle goes back to 0 at the end
    EXPECT_EQ(all.back().v[0], 0);
    // Characters are recorded unrotated about the box's centre; the device turns them.
    const auto c = chars(slot);
    ASSERT_EQ(c.size(), 4u);
    // The box's centre is (190, 100). Unturned, the text is 40 x 20 about that point: it starts at
    // 190 - 20 = 170, its top is at 90, and the baseline is 90 + 16 = 106.
    EXPECT_EQ(c[0], (std::vector<int>{170, 106, 'a'}));
    EXPECT_EQ(dev_text_rotation, 0);
}

TEST_F(RichTextDrawing, EmptyTitleBecomesAClickablePlaceholder) {
    int32_t slot = 0, box[4];
    rtext_draw_label_box("", 200, 100, 0, 20, &slot, -0.5, -1.0, 0.0, box, 15, 15, 9);
    // A text line here would fill y from 100 to 120. The placeholder is a square of 8 about the
    // same centre, (200, 110).
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{196, 106, 204, 114}));
    ASSERT_NE(slot, 0);
    EXPECT_EQ(obj_lookup(slot)->region, 9u);
    bool framed = false;
    for (const Op& o : ops(slot)) framed = framed || (o.op == DrawOpcode::FrameRect && o.colour == 15);
    EXPECT_TRUE(framed);
    EXPECT_TRUE(chars(slot).empty());
    // While a page is rendered nothing stands in for the empty text.
    page_rendering = true;
    int32_t slot2 = 0;
    rtext_draw_label_box("", 200, 100, 0, 20, &slot2, -0.5, -1.0, 0.0, box, 15, 15, 9);
    page_rendering = false;
    // The box shrinks to no width, so nothing is placed beside a mark that the page does not show.
    EXPECT_EQ(box[2] - box[0], 0);
}

TEST_F(RichTextDrawing, SymbolRunsSelectTheirFontOnTheViewport) {
    rtext_size = 20;
    // Here \b followed by 'c' is the symbol for b, not the switch for ending bold, which is
    // written \bo/.
    rtext_draw_lines("a\\bc", 0, 100, 0.0);
    std::vector<int32_t> font_before;  // the font handle in force at each character
    int32_t font = 0;
    for (const Op& o : ops(frame)) {
        // A font operation holds for the characters after it until the next one, so the last
        // handle seen is the one in force.
        if (o.op == DrawOpcode::Font) font = o.v[0];
        if (o.op == DrawOpcode::Char) font_before.push_back(font);
    }
    ASSERT_EQ(font_before.size(), 3u);
    EXPECT_NE(font_before[0], 0);
    EXPECT_NE(font_before[1], font_before[0]);  // the Symbol face
    EXPECT_EQ(font_before[2], font_before[0]);
}

TEST_F(RichTextDrawing, EditorGetsBoxesAndTheHighlight) {
    rtext_size = 20;
    rtext_edit_active = 1;
    rtext_sel_start = 1;
    rtext_sel_end = 2;
    rtext_draw_lines("abc\rd", 0, 100, 0.0);
    // The carriage return gets no box but still uses position 3, so four boxes are made and 'd'
    // has position 4.
    ASSERT_EQ(rtext_char_boxes.size(), 4u);
    EXPECT_EQ(rtext_char_boxes[1].pos, 1);
    EXPECT_EQ(rtext_char_boxes[3].pos, 4);  // positions count in the whole text
    EXPECT_EQ(rtext_char_boxes[1].box[0], 10);
    EXPECT_EQ(rtext_char_boxes[1].box[2], 20);
    int fills = 0;
    for (const Op& o : ops(frame))
        if (o.op == DrawOpcode::FillRect && o.colour == rtext_highlight_colour) ++fills;
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(rtext_line_boxes[0][0], 0);
    EXPECT_EQ(rtext_line_boxes[1][0], 0);
    // The entry after the last line holds the end mark, so a reader need not know the number of
    // lines.
    EXPECT_EQ(rtext_line_boxes[2][0], RTEXT_NO_LINE);
}

}  // namespace

namespace {

TEST_F(RichTextDrawing, DeviceTextIsDrawnButNotRecorded) {
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFu);  // black text shows on white
    rtext_size = 20;
    fwe_device_kind = FWE_DEVICE_PRINT;
    rtext_set_angle_align(0.0, -90);
    rtext_draw("ab", 100, 100);
    rtext_set_angle_align(0.0, 0);
    fwe_device_kind = FWE_DEVICE_SCREEN;
    EXPECT_TRUE(chars(frame).empty());
    EXPECT_TRUE(dl_recording);
    EXPECT_EQ(dev_text_rotation, 0);  // the angle holds for this text only
    // Something was drawn on the device.
    size_t inked = 0;
    // Starts as an inverted box, so the first inked pixel sets all four limits.
    int x0 = 800, y0 = 600, x1 = -1, y1 = -1;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if ((pixels[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)] & 0xFFFFFFu) != 0xFFFFFFu) {
                ++inked;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    // Needed for the checks below to mean anything: with no ink the starting values give -601
    // against -801 and y1 = -1, and both would pass.
    EXPECT_GT(inked, 0u);
    // Turned to read upwards from (100, 100): taller than wide, above the point.
    EXPECT_GT(y1 - y0, x1 - x0);
    EXPECT_LE(y1, 101);
}

}  // namespace
