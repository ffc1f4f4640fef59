// Manual and floating tics (only what other components call so far).
#pragma once

// Computes the labelled range of axis d for the user's first label and spacing.
void tic_user_labels(int d);
