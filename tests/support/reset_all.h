// The one reset of every component's state, for test fixtures. Each fixture calls it in SetUp
// and TearDown, so a test starts from the state of a fresh program whatever ran before it in
// the same process. The order matters: what holds records in the memory arenas, viewports,
// device contexts or windows is emptied before the component that owns them.
#pragma once

#include "plot/analysis/equation.h"
#include "plot/data/add_curves.h"
#include "plot/data/binary.h"
#include "plot/data/file_dialog.h"
#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/data/save_writer.h"
#include "plot/data/table_writer.h"
#include "plot/graph/autorange.h"
#include "plot/graph/axis_draw.h"
#include "plot/graph/axis_tics.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/graph/tic_labels.h"
#include "plot/kernel/abort_poll.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/numbers.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_messages.h"
#include "plot/render/curve_2d.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/label_markup.h"
#include "plot/render/marks.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/render/point_cursor.h"
#include "plot/render/print.h"
#include "plot/render/redraw.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/drag.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/undo.h"

inline void test_reset_all() {
    // The data model first: undo records (they keep deleted curves), queued graphs, the curve
    // being read, graphs and their curves.
    undo_reset();
    redraw_reset();
    cstyle_drop_pending();
    graph_reset();
    eqn_reset();
    pts_reset();
    coldef_reset();
    addc_reset();
    fdlg_reset();
    rd_reset();
    tbl_reset();
    save_reset();
    cmd_reset();
    // The axis, label and curve drawing state.
    axis_autorange_reset();
    axis_draw_reset();
    tic_reset();
    tic_labels_reset();
    layout_reset();
    map_reset();
    markup_reset();
    rtext_layout_reset();
    rtext_metrics = nullptr;
    plot_reset();
    cstyle_marks_reset();
    cstyle_reset();
    extent_state_reset();
    settings_reset();
    // The selection and the curve picking state (they name viewports and curves).
    sel_reset();
    mouse_reset();
    drag_reset();
    // The page and an open print job (its device context before the device layer goes).
    page_view_reset();
    print_reset();
    page_reset();
    // Prompts and messages, which hold dialogs and their memory.
    ask_reset();
    msg_reset();
    // The drawing kernel: viewports and their lists, then the device and its fonts.
    draw_clip_reset();
    draw_reset();
    fwe_reset();
    dl_reset();
    dev_reset();
    font_reset();
    // The kernel's helpers, the windows, and last the memory the records lived in.
    sz_reset();
    num_reset();
    poll_reset();
    trace_reset();
    app_startup_reset();
    app_dispatch_reset();
    gwin_reset();
    win_reset();
    win_clipboard_reset();
    mem_reset();
}
