// The platform layer in one include: everything the program calls in place of the Windows
// interfaces.
#pragma once
#include "plot/platform/win_types.h"
#include "plot/platform/win_messages.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_clipboard.h"
