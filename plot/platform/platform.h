// Umbrella header of the platform layer: everything the program's code is written against.
#pragma once
#include "plot/platform/win_types.h"
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_metafile.h"
#include "plot/platform/win_print.h"
#include "plot/platform/win_system.h"
#include "plot/platform/win_messages.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_clipboard.h"
