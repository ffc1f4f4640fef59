// The menu and accelerator resources of the plotting program: QMMENU (the program's own menu,
// on which command-language paths walk), QMWMENU (the standard menu), PVMENU (print preview),
// SSMENU (data table) and the accelerator table qmAcc, registered with the platform as data.
#pragma once

// Registers every menu and the accelerator table (again after a platform reset).
void res_register_menus();
