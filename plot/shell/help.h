// Help viewer (only what other components call so far).
#pragma once

// Shows a topic in the open help window (unless forced, only while it follows the commands).
void help_show_topic(int topic, int first_line, int redraw, int force);
