// Data Style dialog (only what other components call so far).
#pragma once
#include <cstdint>
// The Data Style dialog of a curve (-1: every curve from the first).
void style_data_style(int32_t id);
