// The modeless curve tool bar CRVBAR: 14 buttons that post their commands to the main window;
// its shown state and position live in the settings.
#pragma once
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_messages.h"

extern HWND ctb_window;  // the open curve tool bar, null when closed

void ctb_open();   // command 120
void ctb_close();
INT_PTR ctb_dlgproc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
void ctb_draw_button(const DRAWITEMSTRUCT* item);
