// Dialog templates of the Open and Save boxes: QM_OPEN and EXPL_OPEN (a data file or an
// equation), QM_SAVE and EXPL_SAVE (a save file with its data options), each the whole box
// with the standard parts and the program's own controls.
#pragma once

// The program's controls of the boxes.
constexpr int FDLG_ID_NAME = 1152, FDLG_ID_EQUATION = 1162, FDLG_ID_NAME_LABEL = 1090,
              FDLG_ID_FOLDER = 1088, FDLG_ID_FOLDERS = 1121, FDLG_ID_FILES = 1120,
              FDLG_ID_TYPE_LABEL = 1089, FDLG_ID_FILTERS = 1136, FDLG_ID_FORMAT = 1145,
              FDLG_ID_OPTIONS = 1033, FDLG_ID_PREFS = 1034, FDLG_ID_ENTER_DATA = 1035,
              FDLG_ID_POINTS = 1036, FDLG_ID_GRAPH_FUNCTION = 1038, FDLG_ID_BROWSE = 1049,
              FDLG_ID_FILE_MODE = 1065, FDLG_ID_EQUATION_MODE = 1066, FDLG_ID_RADIANS = 1067,
              FDLG_ID_DEGREES = 1068, FDLG_ID_FUNCTIONS = 1129, FDLG_ID_FOLDERS_LABEL = 1091,
              FDLG_ID_FORMAT_LABEL = 1092;
// The Save box's own controls.
constexpr int FDLG_ID_PUT_DATA = 1049, FDLG_ID_COMPRESS = 1050, FDLG_ID_SAVE_OPTIONS = 1034;

// Registers the four templates (again after a platform reset; twice is harmless).
void res_register_file_dialogs();
