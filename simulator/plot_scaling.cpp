// Plot scales. Every loop here is bounded: a scale that cannot be improved in
// finite numbers is left as it was.
#include "simulator/plot_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

/// The least range and the least span an end-of-run scale is rounded to.
constexpr double SmallestRange = 2.2250738585072014e-307;
constexpr double SmallestSpan = 2.2250738585072014e-308;

double clampToBound(double v) { return std::clamp(v, -PlotBound, PlotBound); }

/// units times ten to the power e, so that a short decimal ("0.3") is the double nearest to it.
double decimal(double units, int e)
{
    if (e >= 0)
        return units * std::pow(10.0, e);
    if (e >= -300)
        return units / std::pow(10.0, -e);
    return units * std::pow(10.0, e);
}

} // namespace

double ScaleFraction(double v, double min, double max)
{
    if (std::isnan(v))
        return v;
    double r = max - min;
    if (!(r >= TinyRange))
        r = TinyRange;
    const double t = (v - min) / r;
    if (std::isnan(t)) // an infinite value on an infinite scale
        return v > 0 ? 1.0 : 0.0;
    return std::clamp(t, 0.0, 1.0);
}

double RoundToTwoDigits(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1e", value);
    return std::strtod(text, nullptr);
}

ScaleGrowth GrowScale(double& min, double& max, double v)
{
    ScaleGrowth growth;
    if (!(v > max) && !(v < min))
        return growth; // inside, or NaN
    growth.grew = true;
    const double r = std::fabs(max - min);
    if (r <= TinyRange) {
        min = std::floor(min - 1);
        max = std::floor(max + 1);
    } else if (v > max) {
        max = v + 0.5 * r;
    } else {
        min = v - 0.5 * r;
    }
    if (min < -PlotBound || max > PlotBound) {
        growth.clamped = true;
        min = clampToBound(min);
        max = clampToBound(max);
    }
    min = RoundToTwoDigits(min);
    max = RoundToTwoDigits(max);
    return growth;
}

bool RoundScaleRange(double lo, double hi, double& min, double& max)
{
    if (std::isnan(lo) || std::isnan(hi))
        return false;
    lo = clampToBound(lo);
    hi = clampToBound(hi);
    if (hi < lo)
        std::swap(lo, hi);
    // The range to round: the data's, or for data of no range the whole units around it.
    double r = std::fabs(hi - lo);
    if (r <= TinyRange)
        r = std::fabs(std::floor(hi + 1) - std::floor(lo - 1));
    if (r == 0)
        return false; // constant data too large for a unit to tell apart
    r = std::clamp(r, SmallestRange, PlotBound);
    int e = int(std::trunc(std::log10(r)));
    if (e <= 0)
        --e;
    if (std::abs(e) > 307) {
        e = e > 0 ? 307 : -307;
        r = PlotBound;
    }
    const double q = r / std::pow(10.0, e);
    int k = 1 + (q > 1) + (q > 2) + (q > 5);

    // The smallest span of 1, 2 or 5 times a power of ten, from that of the range up, whose
    // lower end lies below the data when its upper end is the first of its tenths (the
    // step) at or above it. Ends are counted in steps of `units` times ten to the power
    // `stepPower`, so that they are the doubles nearest to round decimals. The span grows
    // tenfold every third turn, so the loop ends: at the latest when it is no longer finite.
    static constexpr double Units[] = {1, 2, 5};
    bool found = false;
    double units = 0, top = 0; // the upper end in steps
    int stepPower = 0;
    for (;;) {
        if (k == 4) {
            k = 1;
            ++e;
        }
        const double span = decimal(Units[k - 1], e);
        if (span <= SmallestSpan || !std::isfinite(span))
            break;
        found = true;
        units = Units[k - 1];
        stepPower = e - 1;
        top = std::ceil(hi / decimal(units, stepPower));
        // The quotient may round across a whole number: the upper end is the first step at
        // or above the data's.
        if (decimal((top - 1) * units, stepPower) >= hi)
            --top;
        else if (decimal(top * units, stepPower) < hi)
            ++top;
        if (!(decimal((top - 10) * units, stepPower) >= lo))
            break;
        ++k;
    }
    if (!found)
        return false;
    // Centring: the span moves up a step at a time while the data sits more than a step
    // nearer its upper end than its lower one, counted in steps: (lo + hi) / step against
    // the sum of the ends. Data exactly a step nearer stays (0 .. 0.5 on -0.3 .. 0.7), also
    // when its decimals are a little off as doubles. The span holds the data, so that takes
    // at most five steps; a step lost in the magnitude of the ends stops it.
    const double middle = (lo + hi) / decimal(units, stepPower);
    for (int turn = 0; turn < 10 && middle - (2 * top - 10) > 1 + 1e-9 && top + 1 != top; ++turn)
        ++top;
    const double newMin = decimal((top - 10) * units, stepPower), newMax = decimal(top * units, stepPower);
    if (!std::isfinite(newMin) || !std::isfinite(newMax) || !(newMin < newMax))
        return false;
    const bool changed = newMin != min || newMax != max;
    min = newMin;
    max = newMax;
    return changed;
}

void TruncateScale(double& min, double& max, double hi, double lo)
{
    if (std::isnan(hi) || std::isnan(lo))
        return;
    hi = clampToBound(hi);
    lo = clampToBound(lo);
    double r = hi - lo;
    if (!(r > 0))
        return;
    int n = 0;
    double base = 10;
    if (r > 1) {
        while (r > 1) {
            r /= 10;
            ++n;
        }
        n -= 2;
    } else {
        while (r < 1) {
            r *= 10;
            ++n;
        }
        base = 0.1;
        n += 1;
    }
    const double unit = std::pow(base, n);
    auto truncated = [unit](double v) {
        if (std::isnan(v))
            return v;
        const double hundredths = std::trunc(100 * clampToBound(v) / unit);
        return clampToBound(std::trunc(hundredths / 100) * unit);
    };
    min = truncated(min);
    max = truncated(max);
}

void DistributeScale(double lo, double hi, int n, int j, double& min, double& max)
{
    if (lo == hi) {
        lo -= 0.1;
        hi += 0.1;
    }
    double r = hi - lo;
    hi += 0.25 * r;
    lo -= 0.25 * r;
    r = hi - lo;
    min = lo - (n - j - 1) * r;
    max = hi + j * r;
    TruncateScale(min, max, hi, lo);
}
