#include "platform/portable_math.hpp"

#include <cmath>
#include <limits>

namespace ht::pmath {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.57079632679489661923;
// pi/2 in three parts whose products with a whole number of up to 2^20 are exact, so that the
// reduced argument keeps its precision for every angle a game meets.
constexpr double kHalfPi1 = 1.5707963109016418457031250;
constexpr double kHalfPi2 = 1.5893254712295857700e-08;
constexpr double kHalfPi3 = 6.1232339957367660359e-17;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLn2Hi = 0.693147180369123816490;  // low bits zero: k * kLn2Hi is exact
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Taylor series on |r| <= pi/4, summed from the small end; errors below 1e-16.
double SinPoly(double r) {
  const double r2 = r * r;
  double s = 1.0 / 6227020800.0;  // 1/13!
  s = s * r2 - 1.0 / 39916800.0;
  s = s * r2 + 1.0 / 362880.0;
  s = s * r2 - 1.0 / 5040.0;
  s = s * r2 + 1.0 / 120.0;
  s = s * r2 - 1.0 / 6.0;
  return r + r * r2 * s;
}
double CosPoly(double r) {
  const double r2 = r * r;
  double c = 1.0 / 87178291200.0;  // 1/14!
  c = c * r2 - 1.0 / 479001600.0;
  c = c * r2 + 1.0 / 3628800.0;
  c = c * r2 - 1.0 / 40320.0;
  c = c * r2 + 1.0 / 720.0;
  c = c * r2 - 1.0 / 24.0;
  c = c * r2 + 0.5;
  return 1.0 - r2 * c;
}

// x = r + q * pi/2 with |r| <= pi/4 (a little more for huge x, where float angles mean little).
double Reduce(double x, int& quadrant) {
  const double k = std::floor(x * (1.0 / kHalfPi) + 0.5);
  quadrant = static_cast<int>(std::fmod(k, 4.0));
  if (quadrant < 0) quadrant += 4;
  return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

void SinCos(double x, double& s, double& c) {
  int q = 0;
  const double r = Reduce(x, q);
  const double sr = SinPoly(r), cr = CosPoly(r);
  switch (q) {
    case 0:
      s = sr, c = cr;
      break;
    case 1:
      s = cr, c = -sr;
      break;
    case 2:
      s = -sr, c = -cr;
      break;
    default:
      s = -cr, c = sr;
      break;
  }
}

// atan on [0, inf): reduced to |t| <= tan(pi/12) and a series there.
double AtanNonNegative(double z) {
  bool inverted = false, shifted = false;
  if (z > 1.0) {
    z = 1.0 / z;
    inverted = true;
  }
  constexpr double kTanPi12 = 0.26794919243112270647;
  constexpr double kSqrt3 = 1.73205080756887729353;
  if (z > kTanPi12) {
    z = (z * kSqrt3 - 1.0) / (z + kSqrt3);
    shifted = true;
  }
  const double z2 = z * z;
  double sum = 0.0;
  for (int n = 14; n >= 1; --n) {  // z - z^3/3 + ... up to z^29: error below 1e-18
    const double term = 1.0 / (2 * n + 1);
    sum = (n % 2 == 1 ? -term : term) + z2 * sum;
  }
  double a = z + z * z2 * sum;
  if (shifted) a += kPi / 6.0;
  if (inverted) a = kHalfPi - a;
  return a;
}

}  // namespace

float Sin(float x) {
  if (!std::isfinite(x)) return static_cast<float>(kNaN);
  if (x == 0.0f) return x;  // keeps the sign of zero
  double s = 0, c = 0;
  SinCos(x, s, c);
  return static_cast<float>(s);
}

float Cos(float x) {
  if (!std::isfinite(x)) return static_cast<float>(kNaN);
  double s = 0, c = 0;
  SinCos(x, s, c);
  return static_cast<float>(c);
}

float Tan(float x) {
  if (!std::isfinite(x)) return static_cast<float>(kNaN);
  if (x == 0.0f) return x;
  double s = 0, c = 0;
  SinCos(x, s, c);
  return static_cast<float>(s / c);
}

float Atan2(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return static_cast<float>(kNaN);
  const double ay = std::fabs(static_cast<double>(y)), ax = std::fabs(static_cast<double>(x));
  double a;
  if (ay == 0.0) {
    a = std::signbit(x) ? kPi : 0.0;
  } else if (ax == 0.0) {
    a = kHalfPi;
  } else if (std::isinf(ay) || std::isinf(ax)) {
    if (std::isinf(ay) && std::isinf(ax))
      a = std::signbit(x) ? 3.0 * kPi / 4.0 : kPi / 4.0;
    else if (std::isinf(ay))
      a = kHalfPi;
    else
      a = std::signbit(x) ? kPi : 0.0;
  } else {
    a = AtanNonNegative(ay / ax);
    if (std::signbit(x)) a = kPi - a;
  }
  return static_cast<float>(std::signbit(y) ? -a : a);
}

float Asin(float x) {
  const double d = x;
  if (!(std::fabs(d) <= 1.0)) return static_cast<float>(kNaN);
  if (x == 0.0f) return x;
  const double a = AtanNonNegative(std::fabs(d) / std::sqrt((1.0 - d) * (1.0 + d)));
  return static_cast<float>(d < 0 ? -a : a);
}

float Acos(float x) {
  const double d = x;
  if (!(std::fabs(d) <= 1.0)) return static_cast<float>(kNaN);
  if (d == -1.0) return static_cast<float>(kPi);
  // acos x = 2 atan(sqrt((1 - x) / (1 + x))): no cancellation near either end.
  return static_cast<float>(2.0 * AtanNonNegative(std::sqrt((1.0 - d) / (1.0 + d))));
}

namespace {

// e^x, with overflow to inf and underflow to 0 as std::exp gives them.
double ExpDouble(double x) {
  if (std::isnan(x)) return x;
  if (x > 710.0) return std::numeric_limits<double>::infinity();
  if (x < -746.0) return 0.0;
  const double k = std::floor(x * (1.0 / kLn2) + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ln2 / 2
  double p = 1.0;  // 1 + r (1 + r/2 (1 + r/3 (...))): the series to r^13, error below 1e-17
  for (int n = 13; n >= 1; --n) p = 1.0 + p * r / n;
  return std::ldexp(p, static_cast<int>(k));
}

}  // namespace

float Exp(float x) { return static_cast<float>(ExpDouble(x)); }

float Exp2(float x) {
  if (std::isnan(x)) return x;
  if (x > 1100.0f) return std::numeric_limits<float>::infinity();
  if (x < -1100.0f) return 0.0f;
  const double k = std::floor(static_cast<double>(x) + 0.5);
  // x - k is exact for a float x; only the product with ln2 rounds.
  return static_cast<float>(std::ldexp(ExpDouble((x - k) * kLn2), static_cast<int>(k)));
}

float Log2(float x) {
  if (std::isnan(x) || x < 0.0f) return static_cast<float>(kNaN);
  if (x == 0.0f) return -std::numeric_limits<float>::infinity();
  if (std::isinf(x)) return x;
  int e = 0;
  double m = std::frexp(static_cast<double>(x), &e);  // x = m 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    --e;
  }
  // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172: the series to s^21.
  const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
  double sum = 0.0;
  for (int n = 10; n >= 1; --n) sum = 1.0 / (2 * n + 1) + s2 * sum;
  const double lnM = 2.0 * (s + s * s2 * sum);
  return static_cast<float>(e + lnM * (1.0 / kLn2));
}

}  // namespace ht::pmath
