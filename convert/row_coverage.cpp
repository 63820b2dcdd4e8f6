#include "row_coverage.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "skew_offset.h"

namespace {

// The widest pass the plan gives: a main pass, or row 0's extra pass, which
// every divisor hits.
int64_t widestPass(const RowPlan& plan)
{
    int64_t widest = plan.rowWidth > 0 ? plan.rowWidth : 0;
    int64_t extra = plan.kind == PLAN_ADD ? plan.divisorCount : 1;
    return std::max<int64_t>({widest, extra, 1});
}

}  // namespace

RowCoverage rowCoverage(const RowPlan& plan, int64_t rowCount, double ratio)
{
    // The passes rise in Y, but a wide pass reaches further down than a
    // narrow one before it: a band is only final once no later pass can
    // reach it. A later pass also always reaches above any band before it,
    // so it can only cut a band from the top. Without skew every edge is a
    // whole number of half mils, so the figures are exact.
    RowCoverage coverage;
    coverage.rows = rowCount;
    const double slant = std::sqrt(1.0 + ratio * ratio);
    const double widest = static_cast<double>(widestPass(plan));
    std::vector<UncoveredBand> open;  // square to the tracks
    bool started = false;
    double reach = 0.0;  // the highest edge so far
    PassSequence passes = startPassSequence(plan);
    for (int64_t row = 0; row < rowCount; ++row) {
        const RowPasses rowPasses = nextRowPasses(passes);
        if (rowPasses.count == 0) ++coverage.rowsWithoutPass;
        for (int k = 0; k < rowPasses.count; ++k) {
            const double centre = static_cast<double>(rowPasses.pass[k].y) / slant;
            const double low = centre - rowPasses.pass[k].width / 2.0;
            const double high = centre + rowPasses.pass[k].width / 2.0;
            for (UncoveredBand& band : open) band.high = std::max(band.low, std::min(band.high, low));
            if (started && low > reach) open.push_back({reach, low});
            reach = started ? std::max(reach, high) : high;
            started = true;
        }
        const double lowestLater = static_cast<double>(passes.nextY) / slant - widest / 2.0;
        std::erase_if(open, [&](const UncoveredBand& band) {
            if (band.high > lowestLater && band.high > band.low) return false;
            coverage.widestSlit = std::max(coverage.widestSlit, band.high - band.low);
            return true;
        });
        // What is still open is what the next rows would cover: where they
        // are blank, the top edge of a filled area ends here with it.
        for (const UncoveredBand& band : open) {
            if (band.high - band.low <= coverage.topBandWidth) continue;
            coverage.topBandWidth = band.high - band.low;
            // Back to Y at X 0: the band's edges are a pass's centre and its
            // half width across the rows.
            coverage.topBand = {band.low * slant, band.high * slant};
        }
    }
    return coverage;
}

namespace {

struct Point {
    double x;
    double y;
};

// Whether b, between a and c in x, lies on or inside the line from a to c:
// below it for the upper hull (sign 1), above it for the lower (sign -1).
bool inside(const Point& a, const Point& b, const Point& c, double sign)
{
    double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return sign * cross >= 0.0;
}

// The upper (sign 1) or lower (sign -1) hull of points in rising x.
std::vector<Point> hull(const std::vector<Point>& points, double sign)
{
    std::vector<Point> chain;
    for (const Point& p : points) {
        while (chain.size() >= 2 && inside(chain[chain.size() - 2], chain.back(), p, sign))
            chain.pop_back();
        chain.push_back(p);
    }
    return chain;
}

// The hull's height at every whole x from 0 to its last point.
std::vector<double> heightsAlong(const std::vector<Point>& chain)
{
    std::vector<double> heights;
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
        const Point& a = chain[k];
        const Point& b = chain[k + 1];
        for (double x = a.x; x < b.x; x += 1.0) heights.push_back(a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x));
    }
    heights.push_back(chain.back().y);
    return heights;
}

}  // namespace

double widestSkewSpread(double ratio, int32_t widthMils)
{
    if (ratio == 0.0 || widthMils < 1) return 0.0;
    // A track's deviation at X blends the errors at its ends, so it lies
    // between the lower and the upper hull of the errors of all whole X; a
    // track ending at a point of one hull and one spanning the nearest points
    // of the other meet both.
    std::vector<Point> errors;
    for (int32_t x = 0; x <= widthMils; ++x) {
        const long double exact = static_cast<long double>(x) * static_cast<long double>(ratio);
        errors.push_back({static_cast<double>(x), static_cast<double>(skewOffset(x, ratio) - exact)});
    }
    const std::vector<double> upper = heightsAlong(hull(errors, 1.0));
    const std::vector<double> lower = heightsAlong(hull(errors, -1.0));
    double spread = 0.0;
    for (size_t x = 0; x < upper.size(); ++x) spread = std::max(spread, upper[x] - lower[x]);
    return spread;
}

namespace {

struct PlacedPass {
    int64_t row;
    int64_t y;
    int32_t width;
};

struct Edge {
    double low;
    double high;
    bool above;  // a pass of the rows from the boundary up
};

// The widest band with a pass below the boundary under it and a pass from
// the boundary up over it, those passes moved up by `spread`, with the
// distances in Y divided by `slant`. Only the passes centred from `lowY` to
// `highY` can reach the band.
double widestBandAt(const std::deque<PlacedPass>& passes, int64_t boundaryRow, int64_t lowY, int64_t highY,
                    double spread, double slant, std::vector<Edge>& edges)
{
    edges.clear();
    for (const PlacedPass& pass : passes) {
        if (pass.y < lowY || pass.y > highY) continue;
        const bool above = pass.row >= boundaryRow;
        const double centre = (static_cast<double>(pass.y) + (above ? spread : 0.0)) / slant;
        edges.push_back({centre - pass.width / 2.0, centre + pass.width / 2.0, above});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.low < b.low; });
    double widest = 0.0;
    double reach = edges.front().high;
    bool reachBelow = !edges.front().above;
    for (size_t k = 1; k < edges.size(); ++k) {
        if (edges[k].low > reach && reachBelow && edges[k].above) widest = std::max(widest, edges[k].low - reach);
        if (edges[k].high > reach) {
            reach = edges[k].high;
            reachBelow = !edges[k].above;
        }
    }
    return widest;
}

}  // namespace

double widestSlitApart(const RowPlan& plan, int64_t rowCount, double spread, double ratio)
{
    // No band is wider than half the widest pass plus the spread, so a band
    // at a boundary lies within a widest pass and a half of it (in Y, where a
    // pass reaches at most sqrt 2 times its half width), and so do the passes
    // that can reach it.
    const double slant = std::sqrt(1.0 + ratio * ratio);
    const int64_t widest = widestPass(plan);
    const int64_t reachBelow = 3 * widest + 3;
    const int64_t reachAbove = 2 * widest + 3;
    struct Boundary {
        int64_t row;
        int64_t y;
    };
    std::deque<PlacedPass> window;
    std::deque<Boundary> boundaries;  // waiting for the passes above them
    std::vector<Edge> edges;
    double widestSlit = 0.0;
    auto measureBoundary = [&]() {
        const Boundary boundary = boundaries.front();
        boundaries.pop_front();
        widestSlit = std::max(widestSlit, widestBandAt(window, boundary.row, boundary.y - reachBelow,
                                                       boundary.y + reachAbove, spread, slant, edges));
    };
    bool anyPass = false;
    PassSequence passes = startPassSequence(plan);
    for (int64_t row = 0; row < rowCount; ++row) {
        const RowPasses rowPasses = nextRowPasses(passes);
        if (rowPasses.count == 0) continue;
        if (anyPass) boundaries.push_back({row, rowPasses.pass[0].y});
        anyPass = true;
        for (int k = 0; k < rowPasses.count; ++k)
            window.push_back({row, rowPasses.pass[k].y, rowPasses.pass[k].width});
        while (!boundaries.empty() && window.back().y > boundaries.front().y + reachAbove) measureBoundary();
        const int64_t lowestNeeded = boundaries.empty() ? passes.nextY : boundaries.front().y;
        while (window.front().y < lowestNeeded - reachBelow) window.pop_front();
    }
    while (!boundaries.empty()) measureBoundary();
    return widestSlit;
}

WholeMilRows wholeMilRowsAround(int32_t yMilsScaled, int32_t yDpiScaled)
{
    WholeMilRows rows;
    if (yMilsScaled <= 0 || yDpiScaled <= 0) return rows;
    const int64_t roundedDown = yMilsScaled / yDpiScaled;
    const int64_t roundedUp = roundedDown + (yMilsScaled % yDpiScaled != 0 ? 1 : 0);
    for (int64_t n : wholeMilRowHeights()) {
        if (n >= roundedUp && rows.above == 0) rows.above = n;
        if (n <= roundedDown) rows.below = n;
    }
    return rows;
}

std::vector<int64_t> wholeMilRowHeights()
{
    std::vector<int64_t> heights;
    // The divisors of 10^9 = 2^9 x 5^9.
    for (int64_t twos = 1; twos <= 512; twos *= 2)
        for (int64_t n = twos; n <= twos * 1953125; n *= 5) heights.push_back(n);
    std::sort(heights.begin(), heights.end());
    return heights;
}

std::vector<int64_t> wholeMilRowsThatFit(int64_t widthPixels, int64_t rows, int64_t least)
{
    const int64_t longest = std::max<int64_t>({widthPixels, rows, 1});
    std::vector<int64_t> fitting;
    for (int64_t n : wholeMilRowHeights())
        if (n >= least && n * longest <= AUTOTRAX_AREA_MILS) fitting.push_back(n);
    return fitting;
}
