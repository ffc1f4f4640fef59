// Fuzz target of the data-file reader: any bytes are read as a data file into a fresh graph.
// The first byte picks reader settings (decimal comma, ignore text, quick read, ...).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/point_cursor.h"
#include "plot/shell/settings.h"
#include "plot/graph/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the font cache needs a platform, not a display
    cstyle_drop_pending();
    graph_reset();
    fwe_reset();
    rd_reset();
    app_settings = SettingsBlock{};
    coldef_reset();
    pts_reset();
    cmd_reset();
    graph_add();
    const uint8_t flags = size ? data[0] : 0;
    app_settings.decimal_comma = flags & 1;
    rd_settings.ignore_text = (flags >> 1) & 1;
    app_settings.quick_ascii = (flags >> 2) & 1;
    rd_settings.vaviduro = (flags >> 3) & 1;
    app_settings.semicolon_ends_line = !((flags >> 4) & 1);
    app_settings.ignore_extra_columns = !((flags >> 5) & 1);
    app_settings.read_quoted = (flags >> 6) & 1;
    rd_state.multiline_quotes = (flags >> 7) & 1;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Reading further files by name is the command language's business, not this target's.
    for (size_t at = text.find("/ac"); at != std::string::npos; at = text.find("/ac", at)) text[at + 1] = 'x';
    cstyle_new_curve_record();
    cstyle_pending_curve->value_size = (flags & 0x30) == 0x30 ? -1 : 0;
    rd_read_text(text.data(), text.size(), "fuzz.dat");
    // Walk every curve once, as drawing would.
    for (CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) {
        pts_deliver_all = 1;
        pts_open(c->id, 1);
        float x, y;
        for (int n = 0; n < 1000000 && pts_next(&x, &y); ++n) {
        }
        pts_deliver_all = 0;
    }
    graph_close_all(0);
    return 0;
}
