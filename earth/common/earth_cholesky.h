// The Cholesky factorisation G = U'U of a symmetric positive-definite matrix held in the upper
// triangle of column-major storage, spread over several threads in square tiles.
#pragma once

// The tile size of the threaded factorisation.
inline constexpr int EARTH_CHOLESKY_TILE = 256;

// Factors the leading n by n block of `a` (leading dimension lda, n >= 1) in place: the upper
// triangle is replaced by U, the lower one is neither read nor written. Returns spotrf's
// status: 0, or k > 0 when the leading k by k submatrix is not positive definite (the storage
// then holds partial results).
//
// With one thread, or a matrix of one tile, this is LAPACK's spotrf('U') itself. Otherwise the
// tiles go through the steps of spotrf's blocked algorithm (spotrf on each diagonal tile, strsm
// on the tiles to its right, ssyrk and sgemm on the trailing ones), each tile receiving its
// updates in step order, so the result does not depend on how the threads are scheduled. The
// library should then run single-threaded (earth_lapack_single_thread).
int earth_cholesky_upper(float* a, int n, int lda, int threads);

class EarthTeam;

// Solves U'U x = b for x in place (b holds n values), U the factor left by
// earth_cholesky_upper, on the team's threads.
void earth_cholesky_solve(const float* a, int n, int lda, float* b, EarthTeam& team);

// The estimate of the reciprocal of G's 1-norm condition number that LAPACK's spocon forms
// (slacn2's estimate of the 1-norm of the inverse), from U and G's 1-norm `anorm`; the solves
// it needs run on the team. The estimate starts from G x = 1/n; `ginv_ones`, when given,
// holds the solution of G x = 1 and saves that first solve.
float earth_cholesky_rcond(const float* a, int n, int lda, float anorm, EarthTeam& team,
                           const float* ginv_ones = nullptr);

// One pass over the upper triangle of the symmetric matrix before it is factored: its 1-norm,
// and the first entry (column by column, 1-based) that is not finite, or (0, 0).
struct EarthMatrixScan {
  float norm1 = 0.0f;
  int bad_i = 0, bad_j = 0;
};
EarthMatrixScan earth_scan_upper(const float* a, int n, int lda, EarthTeam& team);
