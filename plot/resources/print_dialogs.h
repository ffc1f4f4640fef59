// Dialog templates of printing: QM_PRINT ("Print") and QM_PGSET ("Page Setup").
#pragma once

constexpr int PRINT_ID_PREVIEW = 4, PRINT_ID_PORTRAIT = 1000, PRINT_ID_LANDSCAPE = 1001,
              PRINT_ID_SETUP = 1008, PRINT_ID_AREA_X = 1012, PRINT_ID_AREA_Y = 1013,
              PRINT_ID_PRINTER = 1018, PRINT_ID_TO_FILE = 1021, PRINT_ID_RETURN = 1022,
              PRINT_ID_SAVE_DEFAULT = 1024, PRINT_ID_PREFS = 1025, PRINT_ID_COLOUR = 1026,
              PRINT_ID_BLACK_WHITE = 1027, PRINT_ID_SAVE_SELECTION = 1028, PRINT_ID_MULTI_PAGE = 1029,
              PRINT_ID_SAMPLE = 1033, PRINT_ID_WEIGHT = 1145, PRINT_ID_SIZE_FIRST = 1137,
              PRINT_ID_BOLD = 1029, PRINT_ID_ITALIC = 1030, PRINT_ID_UNDERLINE = 1031;

// Registers both templates (again after a platform reset; twice is harmless).
void res_register_print_dialogs();
