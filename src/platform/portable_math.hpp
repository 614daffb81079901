#pragma once
// Elementary functions that give the same bits on every platform. The C library's sin, atan2,
// exp... differ in their last bit between glibc on x86-64 (which picks code paths by CPU), glibc
// on ARM64 and emscripten's musl, and one differing bit in an angle is a different game a few
// seconds later. These work in double precision with only +, -, *, / and sqrt, which IEEE 754
// rounds exactly, and round once to float at the end: well inside one float ulp of the true
// value, and identical wherever the build keeps floating-point contraction off (it does).

namespace ht::pmath {

float Sin(float x);
float Cos(float x);
float Tan(float x);
/// Angle of (x, y) in radians, in [-pi, pi]; the signs of zero inputs choose the quadrant as
/// std::atan2 does.
float Atan2(float y, float x);
/// Inputs outside [-1, 1] give NaN, as std::asin and std::acos do.
float Asin(float x);
float Acos(float x);
float Exp(float x);
float Exp2(float x);
float Log2(float x);

}  // namespace ht::pmath
