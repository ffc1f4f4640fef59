// The curve tool bar's dialog template CRVBAR: 14 owner-drawn buttons whose ids are their
// commands, each with a bitmap and a text (its hint label).
#pragma once

struct CurveToolButton {
    int command;
    const char* bitmap;
    const char* text;
};
constexpr int RES_CURVE_BUTTONS = 14;
extern const CurveToolButton res_curve_buttons[RES_CURVE_BUTTONS];

// Registers the template (again after a platform reset).
void res_register_curve_toolbar();
