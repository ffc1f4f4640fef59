// The menus and accelerators as data. Item order and mnemonic letters of QMMENU are a file
// format: "/" lines of save files, attribute files and tables name commands by the letters of
// the path that leads to them, so an item moved or renamed here breaks stored files.
#include "plot/resources/menus.h"

#include <iterator>

#include "plot/platform/win_menu.h"
#include "plot/platform/win_messages.h"

namespace {

// Opens a submenu: the entries that follow belong to it until one carries E. Popup entries have id
// 0, as they send no command of their own.
constexpr UINT P = MF_POPUP;
// Marks the last entry of the level it stands in. In "&Axis tics" it sits on "&Set locs...", so
// the separator after that belongs to "&Options" again. Whoever adds an entry at the end of a
// level, or removes the last one, must move the flag along, or the entries after it land in the
// wrong menu.
constexpr UINT E = MF_END;
// A separator has id 0 and no text, but it still takes up a position when items are counted by
// index.
constexpr UINT S = MF_SEPARATOR;

// Items common to both main menus.
#define QM_STATS_FFT                                  \
    {P, 0, "&Stats"},                                 \
        {0, 405, "&Mean, Std Dev,..."},               \
        {0, 406, "&Histogram"},                       \
        {0, 407, "&Integrate"},                       \
        {E, 408, "&Differentiate"},                   \
    {P, 0, "&FFT"},                                   \
        {0, 410, "&Forward..."},                      \
        {E, 411, "&Inverse..."},                      \
    {E, 413, "&XYZ->grid"}

// This block must come last in a menu: "&Help" is P | E, which opens a submenu and at the same
// time ends the menu bar, and the E on "&About" then closes that submenu. An entry placed after
// the macro would fall outside the menu. In the same way the statistics block before it must end
// "&Tools", because its final entry "&XYZ->grid" carries the E for that level.
#define QM_WINDOW_HELP                                \
    {P, 0, "&Window"},                                \
        {0, 114, "&Cascade"},                         \
        {0, 115, "&Tile"},                            \
        {S, 0, nullptr},                              \
        {0, 120, "Curve Too&lbar"},                   \
        {0, 104, "&Refresh"},                         \
        {S, 0, nullptr},                              \
        {E, 500, "&dummy"},                           \
    {P | E, 0, "&Help"},                              \
        {0, 450, "&Help"},                            \
        {0, 451, "&Index"},                           \
        {S, 0, nullptr},                              \
        {0, 453, "&Auto Update"},                     \
        {S, 0, nullptr},                              \
        {E, 455, "&About Quilmera..."}

// clang-format off
const MenuTemplateItem kQmMenu[] = {
    {P, 0, "&File"},
        {0, 103, "&New...\t^N"},
        {0, 101, "&Open...\t^O"},
        {0, 117, "&Enter Data\t^E"},
        {S, 0, nullptr},
        {0, 110, "&Close\t^F4"},
        {0, 118, "C&lose All"},
        {S, 0, nullptr},
        {0, 108, "&Save\t^S"},
        {0, 109, "Save &As..."},
        {S, 0, nullptr},
        {0, 105, "&Print...\t^P"},
        {0, 106, "Print &Options..."},
        {0, 107, "Print Pre&view"},
        {0, 119, "Page Set&up"},
        {S, 0, nullptr},
        {0, 104, "&Refresh"},
        {0, 112, "Pre&ferences..."},
        {S, 0, nullptr},
        {E, 102, "E&xit"},
    {P, 0, "&Edit"},
        {0, 150, "&Undo\t^Z"},
        {S, 0, nullptr},
        {0, 151, "C&ut\t^X"},
        {0, 152, "&Copy\t^C"},
        {0, 153, "&Paste\t^V"},
        {S, 0, nullptr},
        {0, 200, "&Title"},
        {0, 201, "&Delete\t^<del>"},
        {0, 203, "&Move"},
        {0, 204, "&Next"},
        {0, 202, "&Xform"},
        {S, 0, nullptr},
        {0, 205, "&Data\t^D"},
        {E, 206, "Data on &Graph"},
    {P, 0, "&Add"},
        {0, 251, "&Graph..."},
        {0, 252, "&Curve..."},
        {S, 0, nullptr},
        {0, 253, "&X-axis"},
        {0, 254, "&Y-axis"},
        {0, 260, "&Private axis..."},
        {S, 0, nullptr},
        {0, 256, "&Annotation\t<Alt>Click"},
        {0, 257, "&Line\t^L"},
        {E, 258, "&Tic..."},
    {P, 0, "&Style"},
        {0, 300, "&Mark Pts"},
        {0, 301, "&Connect Pts"},
        {0, 302, "&Dash"},
        {0, 303, "&Error Bars"},
        {0, 304, "&Bar"},
        {S, 0, nullptr},
        {0, 305, "&Three D"},
        {0, 310, "&Three D Options"},
        {S, 0, nullptr},
        {0, 306, "&Attributes..."},
        {0, 307, "&Restyle"},
        {S, 0, nullptr},
        {0, 308, "&Font..."},
        {E, 311, "Co&lors..."},
    {P, 0, "&Options"},
        {0, 350, "&Range..."},
        {0, 351, "&Autorange"},
        {P, 0, "&Axis tics"},
            {0, 355, "&Min tics"},
            {0, 356, "&Maj tics"},
            {E, 357, "&Set locs..."},
        {S, 0, nullptr},
        {0, 352, "&Log"},
        {0, 359, "&Reverse"},
        {S, 0, nullptr},
        {0, 353, "&Grid"},
        {0, 358, "Grid &Style..."},
        {S, 0, nullptr},
        {E, 354, "&Legend"},
    {P, 0, "&Tools"},
        {0, 400, "&X-hair"},
        {0, 401, "&Scroll"},
        {S, 0, nullptr},
        {0, 402, "&Define data..."},
        {0, 412, "&Resolution..."},
        {S, 0, nullptr},
        {0, 403, "&Curve fit...\t^F"},
        {0, 404, "&Spline"},
        {0, 409, "&Smooth..."},
        QM_STATS_FFT,
    QM_WINDOW_HELP,
};

// Entries shared with kQmMenu keep their command ids, but not always their place or letters: 202
// is "&Xform" under "&Edit" there and "&Transform..." under "&Tools" here. Some commands are in
// one menu only, such as 350 "&Range..." there and 259 "&Function..." here. A letter path made for
// QMMENU therefore need not lead to the same command in this menu. A command that belongs in both
// has to be entered twice, except for those in the shared macros.
const MenuTemplateItem kQmwMenu[] = {
    {P, 0, "&File"},
        {0, 103, "&New...\t^N"},
        {0, 101, "&Open...\t^O"},
        {0, 117, "&Enter Data\t^E"},
        {S, 0, nullptr},
        {0, 110, "&Close\t^F4"},
        {0, 118, "C&lose All"},
        {S, 0, nullptr},
        {0, 108, "&Save\t^S"},
        {0, 109, "Save &As..."},
        {S, 0, nullptr},
        {0, 105, "&Print...\t^P"},
        {0, 107, "Print Pre&view"},
        {0, 119, "Page Set&up"},
        {S, 0, nullptr},
        {0, 112, "Pre&ferences..."},
        {S, 0, nullptr},
        {E, 102, "E&xit"},
    {P, 0, "&Edit"},
        {0, 150, "&Undo\t^Z"},
        {S, 0, nullptr},
        {0, 151, "C&ut\t^X"},
        {0, 152, "&Copy\t^C"},
        {0, 153, "&Paste\t^V"},
        {0, 201, "&Delete\t^<del>"},
        {S, 0, nullptr},
        {0, 205, "&Data\t^D"},
        {E, 206, "Data on &Graph"},
    {P, 0, "&Add"},
        {0, 251, "&Graph..."},
        {0, 252, "&Curve..."},
        {0, 259, "&Function..."},
        {S, 0, nullptr},
        {0, 253, "&X-axis"},
        {0, 254, "&Y-axis"},
        {0, 260, "&Private axis..."},
        {S, 0, nullptr},
        {0, 256, "&Annotation\t<Alt>Click"},
        {0, 257, "&Line\t^L"},
        {E, 258, "&Tic..."},
    {P, 0, "&Style"},
        {0, 300, "&Mark Pts"},
        {0, 301, "&Connect Pts"},
        {0, 302, "&Dash"},
        {0, 303, "&Error Bars"},
        {0, 304, "&Bar"},
        {S, 0, nullptr},
        {0, 305, "&Three D"},
        {0, 310, "&Three D Options"},
        {S, 0, nullptr},
        {0, 307, "&Restyle Data..."},
        {0, 309, "&Axis Setup..."},
        {S, 0, nullptr},
        {0, 308, "&Font..."},
        {E, 311, "Co&lors..."},
    {P, 0, "&Options"},
        {0, 351, "&Autorange"},
        {S, 0, nullptr},
        {0, 352, "&Log"},
        {0, 359, "&Reverse"},
        {S, 0, nullptr},
        {0, 353, "&Grid"},
        {0, 358, "Grid &Setup..."},
        {S, 0, nullptr},
        {E, 354, "&Legend"},
    {P, 0, "&Tools"},
        {0, 400, "&X-hair"},
        {0, 401, "&Scroll"},
        {S, 0, nullptr},
        {0, 402, "&Define data..."},
        {0, 202, "&Transform..."},
        {S, 0, nullptr},
        {0, 403, "&Curve fit...\t^F"},
        {0, 404, "&Spline"},
        {0, 409, "&Smooth..."},
        QM_STATS_FFT,
    QM_WINDOW_HELP,
};

// These entries sit directly in the menu bar with no submenus, so the single E ends the whole
// menu. Id 351 is "&Fit to window" here but "&Autorange" in the main menus, so the receiver must
// know which menu sent it.
const MenuTemplateItem kPvMenu[] = {
    {0, 175, "&Close"},
    {0, 105, "&Print..."},
    {E, 351, "&Fit to window"},
};

// The ids form a numbering of their own that overlaps the main menus: 103 is "&Plot" here and
// "&New..." there, 105 is "Insert &Column" here and "&Print..." there. Only some agree, such as
// 101 and the clipboard commands 151 to 153. These commands must therefore not reach the main
// window's handler. "&Plot" is a command in the bar itself, so its E ends the menu, while the E on
// 107 ends only "&Edit".
const MenuTemplateItem kSsMenu[] = {
    {P, 0, "&File"},
        {0, 101, "&Open..."},
        {0, 108, "&Save"},
        {0, 109, "&Save As..."},
        {S, 0, nullptr},
        {0, 119, "Transpose"},
        {S, 0, nullptr},
        {0, 116, "&Close After Plot"},
        {0, 117, "&Whole Data Set"},
        {0, 118, "&Autofill Missing Values"},
        {S, 0, nullptr},
        {E, 102, "E&xit"},
    {P, 0, "&Edit"},
        {0, 112, "&Undo"},
        {0, 113, "&Recover"},
        {S, 0, nullptr},
        {0, 151, "C&ut"},
        {0, 152, "&Copy"},
        {0, 153, "&Paste"},
        {0, 115, "&Erase cell"},
        {S, 0, nullptr},
        {0, 104, "Insert &Row"},
        {0, 105, "Insert &Column"},
        {0, 110, "Duplicate &Row"},
        {0, 111, "Duplicate &Column"},
        {0, 106, "Delete &Row"},
        {E, 107, "Delete Colum&n"},
    {E, 103, "&Plot"},
};

// With FVIRTKEY the letters are virtual key codes, so Ctrl+A matches whatever the state of Caps
// Lock. The shortcuts written after the tab in the menu texts are display only; the binding is
// made in this table, and both need changing together. Several keys share a command: undo (150) is
// Ctrl+Z and Alt+Backspace, cut (151) is Ctrl+X and Shift+Delete, and delete (201) is
// Ctrl+Backspace and Ctrl+Delete. The ids are those of the main menus; in the data table's
// numbering Ctrl+N would send 103, its "&Plot".
constexpr BYTE CV = FVIRTKEY | FCONTROL;
const ACCEL kQmAcc[] = {
    {CV, 'A', 256}, {CV, 'C', 152}, {CV, 'D', 205}, {CV, 'E', 117}, {CV, 'F', 403},
    {CV, 'G', 116}, {CV, 'L', 257}, {CV, 'N', 103}, {CV, 'O', 101}, {CV, 'P', 105},
    {CV, 'S', 108}, {CV, 'V', 153}, {CV, 'X', 151}, {CV, 'Z', 150},
    {CV, VK_BACK, 201},
    {FVIRTKEY | FALT, VK_BACK, 150},
    {CV, VK_DELETE, 201},
    {FVIRTKEY | FSHIFT, VK_DELETE, 151},
    {CV, VK_F4, 110},
    {CV, VK_INSERT, 152},
    {FVIRTKEY | FSHIFT, VK_INSERT, 153},
    {CV, VK_TAB, 116},
};
// clang-format on

#undef QM_STATS_FFT
#undef QM_WINDOW_HELP

}  // namespace

// The names given here are the keys under which the menus are known to the platform. Each count
// comes from std::size, so entries can be added to a table, macros included, without touching this
// function.
void res_register_menus() {
    win_register_menu("QMMENU", kQmMenu, int(std::size(kQmMenu)));
    win_register_menu("QMWMENU", kQmwMenu, int(std::size(kQmwMenu)));
    win_register_menu("PVMENU", kPvMenu, int(std::size(kPvMenu)));
    win_register_menu("SSMENU", kSsMenu, int(std::size(kSsMenu)));
    win_register_accelerators("qmAcc", kQmAcc, int(std::size(kQmAcc)));
}
