// Cutting the solvers' electrodes into elements: nested rectangles with optional corner rods,
// and rectangular meshes with optional rods at their perimeter nodes.
#pragma once

#include "earth/common/earth_method.h"

// Up to three horizontal rectangles; index 0 is the innermost, K - 1 the outer. The outer one
// has a corner at the origin, the inner ones are centred in it.
struct EarthRectangles {
  int K = 2;
  float H[3] = {}, Lx[3] = {}, Ly[3] = {}, d[3] = {};
  float N = 0.0f;  // elements per side, as entered
};

// Cuts rectangle i (1-based) into 4 * Nside elements numbered from (4i - 4) * Nside + 1. Along
// each side the centres start half an element from the corner and lie L/(N - 1) apart, so the
// last one lies half an element beyond the far corner. False when an element falls outside
// the table.
bool earth_cut_rectangle(EarthElementTable& table, const EarthRectangles& rects, int i, int Nside);
// Cuts the rods hanging from the outer rectangle's four corners, numbered after Nrect.
bool earth_cut_corner_rods(EarthElementTable& table, const EarthRectangles& rects, int Nrect,
                           float Ls, float ds, float Nr);

// A mesh of Brx conductors parallel to X (at Y = 0, b, ..., B) and Bry parallel to Y (at
// X = 0, a, ..., A), at depth h, with m_a and m_b elements per mesh opening.
struct EarthMesh {
  float h = 0.0f, A = 0.0f, Brx = 0.0f, m_a = 0.0f, B = 0.0f, Bry = 0.0f, m_b = 0.0f, d = 0.0f;
};

// The mesh's counts, each the truncation of its real expression.
struct EarthMeshCounts {
  long long nx1 = 0, ny1 = 0;  // elements along one conductor parallel to X, to Y
  long long Nx = 0, Ny = 0;    // elements of all conductors parallel to X, to Y
  long long Nmesh = 0;         // all mesh elements
  long long P = 0, Nrod = 0;   // perimeter nodes and rod elements (with rods)
  long long Ne = 0;            // all elements
};
EarthMeshCounts earth_mesh_counts(const EarthMesh& mesh, bool rods, float Nr);

// Element lengths along X and Y.
float earth_mesh_lx(const EarthMesh& mesh);
float earth_mesh_ly(const EarthMesh& mesh);

// Cuts the conductors parallel to X (elements 1..Nx), then those parallel to Y.
bool earth_cut_mesh_strips(EarthElementTable& table, const EarthMesh& mesh,
                           const EarthMeshCounts& counts);
// Cuts one rod at every perimeter node, level by level, numbered after the mesh elements.
bool earth_cut_perimeter_rods(EarthElementTable& table, const EarthMesh& mesh,
                              const EarthMeshCounts& counts, float Ls, float ds, float Nr);
