// Tail-matched interpolation of a radial table.
#pragma once

namespace mkbnd {

// The tabulated function at radius x: the cubic through four consecutive table points inside the
// table, and exp((r(n) - x) * kappa) * y(n) beyond its last radius. r and y hold the table's
// entries 1 to n at r[0] to r[n - 1] and have at least four entries. For an empty table (n < 1)
// the result is 0.
double fival(double x, const double* r, const double* y, int n, double kappa);

}  // namespace mkbnd
