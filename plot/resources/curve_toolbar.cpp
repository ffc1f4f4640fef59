// The curve tool bar's template: one row of 14 buttons of 16 x 14 dialog units in table order
// under a small tool caption.
#include "plot/resources/curve_toolbar.h"

#include <iterator>

#include "plot/platform/platform.h"

// A button's place in the row is its index here, so reordering entries moves buttons. The command
// doubles as the control id and the text as the window text; the bitmap name does not go into the
// dialog template.
const CurveToolButton res_curve_buttons[RES_CURVE_BUTTONS] = {
    {403, "CFIT", "Curve Fit"},          {202, "XFORM", "Transform"},
    {404, "SPLINE", "Spline"},           {409, "SMOO", "Smooth"},
    {405, "STATS", "Statistics"},        {406, "HISTO", "Histogram"},
    {407, "INTEG", "Integrate"},         {408, "DIFF", "Differentiate"},
    {410, "FFT", "FFT"},                 {155, "CPY", "Copy"},
    {361, "LTOP", "Move up in legend"},  {362, "LBOT", "Move down in legend"},
    {360, "LTXT", "Enter legend text"},  {205, "DTBL", "Edit data in Table"},
};

namespace {

constexpr short kButtonWidth = 16, kButtonHeight = 14;

struct Items {
    DialogItemTemplate items[RES_CURVE_BUTTONS];
    Items() {
        // Button i starts at x = i * 16, so the last one, i = 13, starts at 208 and ends at 224,
        // which is the template's width.
        for (int i = 0; i < RES_CURVE_BUTTONS; ++i)
            items[i] = DialogItemTemplate{"BUTTON",      res_curve_buttons[i].command, res_curve_buttons[i].text,
                                          BS_OWNERDRAW, 0, short(i * kButtonWidth), 0, kButtonWidth, kButtonHeight};
    }
};
// The template below points into this object, so it stays at namespace scope for the whole run.
const Items kItems;
const DialogTemplate kCurveBar{"CRVBAR", "Curve toolbar", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
                               short(RES_CURVE_BUTTONS * kButtonWidth), kButtonHeight, "MS Sans Serif", 8,
                               kItems.items, RES_CURVE_BUTTONS};

}  // namespace

void res_register_curve_toolbar() { win_register_dialog(&kCurveBar); }
