// Tail-matched interpolation of a radial table.
#pragma once

namespace mkbnd {

// Where the stencil search of fival may start for a radius x: no table entry before first lies
// above x. A search for x found the first entry above it, so for any radius at or above x no
// earlier entry lies above that radius either, whatever the order of the table: radii that do
// not decrease resume each search where the last one ended, and the grid costs one pass over the
// table instead of one per radius.
struct stencil_search {
    int first = 1;
};

// The tabulated function at radius x: the cubic through four consecutive table points inside the
// table, and exp((r(n) - x) * kappa) * y(n) beyond its last radius. r and y hold the table's
// entries 1 to n at r[0] to r[n - 1] and have at least four entries. For an empty table (n < 1)
// the result is 0. Calls with one search take radii that do not decrease; a new search gives the
// same result for any radius.
double fival(double x, const double* r, const double* y, int n, double kappa,
             stencil_search& search);

}  // namespace mkbnd
