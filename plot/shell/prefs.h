// Preferences (only what other components use so far).
#pragma once

extern float pref_dash_length;  // dash-length factor, 0.2 to 6, default 1
extern bool pref_drawn_dashes;  // draw every dash pattern in software
