// Rich-text drawing (only what other components use so far).
#pragma once

extern int rtext_size;  // the current text size
