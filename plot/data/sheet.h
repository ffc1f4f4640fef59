// Data-table window and its cell store (only what other components call so far).
#pragma once

bool sheet_is_open();
void sheet_post_close();  // post the window a close request and mark it as closing
// While the reader fills the table: put the text into column 1 of the current row, advance
// the row and return true; otherwise return false.
bool sheet_take_output_line(const char* text);
// Rewrites the column headers of the data table from the current curves.
void table_refresh_headers();
