// Main loop and timers (only what other components call so far).
#pragma once

// Run the action of a timer id; also runs the commands of clickable regions with an argument.
void app_on_timer(int id, int argument);
// Sets or clears the check mark of a menu command of the main window.
void menu_check(int command, int checked);
