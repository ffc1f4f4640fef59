// Fuzz target of save files: any bytes are read as a save file into a fresh page, the page is
// saved, the save is read into another fresh page and saved again. Besides the sanitizers'
// findings, the data of the two pages must be the same values bit for bit (the table writer's
// numbers read back exactly) and the second save must succeed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/data/save_writer.h"
#include "plot/data/table_writer.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/platform/win_menu.h"
#include "plot/render/point_cursor.h"
#include "plot/resources/menus.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"

namespace {

void fresh_page() {
    cstyle_drop_pending();
    graph_reset();
    fwe_reset();
    rd_reset();
    tbl_reset();
    save_reset();
    app_settings = SettingsBlock{};
    coldef_reset();
    pts_reset();
    cmd_reset();
    graph_add();
}

// Every data set of the page as the bits of its values, sorted; false when a data set holds
// dates or times (their texts keep whole seconds) so no comparison is made.
bool page_data(std::vector<std::vector<uint32_t>>* out) {
    std::vector<const void*> seen;
    for (GraphRecord* g = graph_page_list; g; g = g->next)
        for (CurveRecord* c = g->curves; c; c = c->next) {
            if (c->col_date >= 0 || c->col_time >= 0) return false;
            if (std::find(seen.begin(), seen.end(), c->blocks) != seen.end()) continue;
            seen.push_back(c->blocks);
            std::vector<uint32_t> bits;
            for (const DataBlock* b = c->blocks; b; b = b->next)
                for (size_t i = 0; i < size_t(b->rows) * size_t(c->values_per_row); ++i) {
                    uint32_t u;
                    std::memcpy(&u, &b->data[i], sizeof u);
                    bits.push_back(u);
                }
            if (!bits.empty()) out->push_back(bits);
        }
    std::sort(out->begin(), out->end());
    return true;
}

const std::string& work_folder() {
    static const std::string folder = [] {
        const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string f = std::string(shm) + "/qmw-fuzz-save-" + std::to_string(getpid());
        mkdir(f.c_str(), 0700);
        return f;
    }();
    return folder;
}

// The program's own menu, loaded once as start-up does, so that "/" lines walk it instead of
// loading a copy for each read.
void load_own_menu() {
    if (app_menu_qm) return;
    res_register_menus();
    app_menu_qm = LoadMenu(nullptr, "QMMENU");
}

// A program fault ends the process through trace_abort; the fuzzer keeps the input only when
// it ends by a signal, so the last trace lines are shown and the run aborts.
void abort_with_trace() {
    for (int age = 4; age >= 0; --age)
        if (*trace_line(age)) std::fprintf(stderr, "trace: %s\n", trace_line(age));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the font cache needs a platform, not a display
    trace_abort_hook = abort_with_trace;
    load_own_menu();
    fresh_page();
    const uint8_t flags = size ? data[0] : 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Reading further files by name is not this target's business.
    for (size_t at = text.find("/ac"); at != std::string::npos; at = text.find("/ac", at)) text[at + 1] = 'x';
    if (flags & 1) text.insert(0, "******** Quilmera save file ********\n");
    rd_read_text(text.data(), text.size(), "fuzz.qms");
    std::vector<std::vector<uint32_t>> first;
    const bool compare = page_data(&first);
    app_settings.save_compressed = 0;
    app_settings.save_page_setup = (flags >> 1) & 1;
    const std::string a = work_folder() + "/a.qms", b = work_folder() + "/b.qms";
    if (!save_write_path(a.c_str(), 'a', false)) std::abort();
    fresh_page();
    app_settings.save_page_setup = (flags >> 1) & 1;
    rd_read_file(a.c_str());
    std::vector<std::vector<uint32_t>> second;
    if (compare && page_data(&second) && first != second) {
        std::fprintf(stderr, "the saved data did not read back the same (%zu and %zu data sets)\n", first.size(),
                     second.size());
        std::abort();
    }
    if (!save_write_path(b.c_str(), 'a', false)) std::abort();
    graph_close_all(0);
    unlink(a.c_str());
    unlink(b.c_str());
    return 0;
}
