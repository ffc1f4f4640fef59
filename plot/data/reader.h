// Data-file reader and tokenizer (only what other components call so far).
#pragma once

// End the file being read: sets the reader's end-of-file and read-error flags.
void rd_stop_reading();
