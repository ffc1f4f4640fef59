// Manual and floating tics (only what other components call so far).
#pragma once

#include <cstdint>

// One manual tic of an axis: its dimension, its coordinate and its label (empty: an
// unlabelled, minor tic). Each axes record keeps one list per dimension, sorted by value.
struct ManualTicRecord {
    uint8_t axis;
    float value;
    char label[24];
    ManualTicRecord* next;
};

// Computes the labelled range of axis d for the user's first label and spacing.
void tic_user_labels(int d);
// Whether a manual tic of axis d lies within 0.001 x the tic spacing of the value.
int tic_manual_match(double value, int d);
// Draws the manual tics of axis d at the cross value (from the tic pass of the axis drawing).
void tic_manual_draw(double cross, int d);

// Frees a list of manual tics.
void tic_free_manual_list(ManualTicRecord* first);
