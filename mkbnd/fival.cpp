#include "fival.hpp"

#include <cmath>

namespace mkbnd {

double fival(double x, const double* r, const double* y, int n, double kappa,
             stencil_search& search) {
    if (n < 1) return 0.0;
    // Entry k of the table (counted from 1) is r[k - 1].
    if (x > r[n - 1]) return std::exp((r[n - 1] - x) * kappa) * y[n - 1];

    // The first entry above x among 1 .. n - 2 starts the stencil's second point, else n - 2;
    // none before search.first is above x, and n - 1 means none at all.
    int found = search.first;
    while (found <= n - 2 && !(r[found - 1] > x)) ++found;
    search.first = found;
    const int i = found <= n - 2 ? found : n - 2;
    const int j = i - 1 < 1 ? 1 : i - 1;

    const double x1 = r[j - 1], x2 = r[j], x3 = r[j + 1], x4 = r[j + 2];
    const double y1 = y[j - 1], y2 = y[j], y3 = y[j + 1], y4 = y[j + 2];
    // Each product and sum in this order: the files show every digit of the result.
    const double d1 = ((x1 - x2) * (x1 - x3)) * (x1 - x4);
    const double d2 = ((x2 - x1) * (x2 - x3)) * (x2 - x4);
    const double d3 = ((x3 - x1) * (x3 - x2)) * (x3 - x4);
    const double d4 = ((x4 - x1) * (x4 - x2)) * (x4 - x3);
    const double p1 = x - x1, p2 = x - x2, p3 = x - x3, p4 = x - x4;
    const double q1 = (p2 * p3) * p4;
    const double q2 = (p1 * p3) * p4;
    const double q3 = (p1 * p2) * p4;
    const double q4 = (p1 * p2) * p3;
    const double t1 = (y1 * q1) / d1;
    const double t2 = (y2 * q2) / d2;
    const double t3 = (y3 * q3) / d3;
    const double t4 = (y4 * q4) / d4;
    return ((t1 + t2) + t3) + t4;
}

}  // namespace mkbnd
