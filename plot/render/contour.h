// Contour maps (only what other components call so far).
#pragma once

struct CurveRecord;
struct ContourPiece;

// Draws a grid curve as a contour map (its image and its level lines).
void contour_plot(CurveRecord* curve, int flag);
// Frees a chain of contour pieces.
void contour_free_pieces(ContourPiece* first);
