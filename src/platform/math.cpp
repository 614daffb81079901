/*
 * Implements interpolation, stepping and angle operations for vectors, quaternions, colours and
 * plain floats. Angles are degrees at the interface and are converted to radians around the pmath
 * calls. Inputs without a direction, such as a zero axis, give a fixed result instead of a
 * division by zero. The stepping functions return the target itself once it is within reach, so
 * repeated calls arrive exactly. Quaternion stepping measures with Angle and blends with Slerp,
 * except for turns purely about y, which take a shorter route with a small per-thread cache.
 */
#include "platform/math.hpp"

#include <algorithm>

#include "platform/portable_math.hpp"

namespace ht {

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
  t = Mathf::Clamp01(t);
  return a + (b - a) * t;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
  const Vector3 d = target - current;
  const float dist = d.magnitude();
  // With maxDelta 3, a point 10 away moves 3 and a point 2 away lands on the target. The second
  // test prevents a division by zero when maxDelta is negative and the points coincide.
  if (dist <= maxDelta || dist < 1e-12f) return target;
  return current + d / dist * maxDelta;
}

float Vector3::Angle(Vector3 a, Vector3 b) {
  const float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
  if (denom < 1e-15f) return 0;
  // Rounding can push the quotient for parallel vectors slightly past 1, outside the domain of the
  // arc cosine.
  return pmath::Acos(Mathf::Clamp(Dot(a, b) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  const Quaternion qx = AngleAxis(xDeg, Vector3::right());
  const Quaternion qy = AngleAxis(yDeg, Vector3::up());
  const Quaternion qz = AngleAxis(zDeg, Vector3::forward());
  // eulerAngles inverts exactly this order, so the two must change together.
  return qy * qx * qz;
}

Quaternion Quaternion::AngleAxis(float deg, Vector3 axis) {
  const Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0) return identity();
  // A unit quaternion stores half the angle: 90 degrees about y gives y and w of about 0.707 each.
  const float half = deg * Mathf::Deg2Rad * 0.5f;
  const float s = pmath::Sin(half);
  return {n.x * s, n.y * s, n.z * s, pmath::Cos(half)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0) return identity();
  Vector3 r = Vector3::Cross(up, f).normalized();
  if (r.sqrMagnitude() == 0) {
    // Looking straight along `up`: pick any right vector perpendicular to forward.
    r = Vector3::Cross(std::fabs(f.x) < 0.9f ? Vector3::right() : Vector3::forward(), f)
            .normalized();
    // u is computed from r below, so flipping r flips both and the three axes still form a
    // rotation.
    r = -r;
  }
  const Vector3 u = Vector3::Cross(f, r);
  // Rotation matrix with columns r, u, f to quaternion.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  // The trace equals 4w² - 1. When it is not positive, w is small, so the other branches start
  // from the largest diagonal element to keep the divisor s well away from zero. A half turn about
  // y has diagonal -1, 1, -1 and takes the m11 branch: s is 4 and y is 1.
  const float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quaternion Quaternion::normalized() const {
  const float s = x * x + y * y + z * z + w * w;
  // Already of length one (most turned poses are): the root and the quotients would be the
  // same values again.
  if (s == 1.0f) return *this;
  const float m = std::sqrt(s);
  if (m < 1e-12f) return identity();
  return {x / m, y / m, z / m, w / m};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  // q and -q are the same rotation, so a negative dot product means the other sign of b lies
  // closer.
  float cosom = Dot(a, b);
  if (cosom < 0) {  // take the shorter arc
    b = {-b.x, -b.y, -b.z, -b.w};
    cosom = -cosom;
  }
  float k0, k1;
  if (cosom > 0.9995f) {  // nearly parallel: linear is exact enough and avoids 0/0
    k0 = 1 - t;
    k1 = t;
  } else {
    // Omega is half the turn between the poses. For poses 90 degrees apart and t = 0.5 it is 45
    // degrees, and both weights are about 0.541.
    const float omega = pmath::Acos(cosom);
    const float sinom = pmath::Sin(omega);
    k0 = pmath::Sin((1 - t) * omega) / sinom;
    k1 = pmath::Sin(t * omega) / sinom;
  }
  return Quaternion{a.x * k0 + b.x * k1, a.y * k0 + b.y * k1, a.z * k0 + b.z * k1,
                    a.w * k0 + b.w * k1}
      .normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  const float d = std::min(std::fabs(Dot(a, b)), 1.0f);
  // Near 1 a float cosine is too coarse to give a useful angle, so turns below about 0.16 degrees
  // count as zero.
  return d > 1.0f - 1e-6f ? 0.0f : pmath::Acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDeg) {
  const float angle = Angle(from, to);
  // The zero test matters when maxDeg is negative, where the division below would otherwise be by
  // zero.
  if (angle <= maxDeg || angle == 0) return to;
  return Slerp(from, to, maxDeg / angle);
}

Quaternion Quaternion::TurnTowards(Quaternion from, Quaternion to, float maxDeg) {
  // Only poses about y alone qualify for the short route. The negated range test also sends a NaN
  // maxDeg to the general one.
  if (from.x != 0 || from.z != 0 || to.x != 0 || to.z != 0 || !(maxDeg > 0 && maxDeg < 180))
    return RotateTowards(from, to, maxDeg);
  // Sine and cosine of half the most turn, kept for the last angle asked for on this thread.
  thread_local float memo_deg = -1, memo_sin = 0, memo_cos = 1;
  if (maxDeg != memo_deg) {
    const float half = maxDeg * 0.5f * Mathf::Deg2Rad;
    memo_deg = maxDeg;
    memo_sin = pmath::Sin(half);
    memo_cos = pmath::Cos(half);
  }
  const float dot = from.y * to.y + from.w * to.w;
  // For unit quaternions this is the cosine of half the angle between them, and a larger cosine
  // means a smaller angle. With maxDeg 30, memo_cos is about 0.966; poses 20 degrees apart give
  // 0.985 and count as reached.
  const float d = std::fabs(dot);
  // Within the most turn (or the same pose): there.
  if (d > 1.0f - 1e-6f || d >= memo_cos) return to;
  // Otherwise turn by the most, the short way round.
  const float toward = (to.y * from.w - to.w * from.y) * (dot < 0 ? -1.0f : 1.0f);
  const float s = toward >= 0 ? memo_sin : -memo_sin;
  // Multiplies `from` by a turn of maxDeg about y. From the identity with maxDeg 30, y becomes
  // about 0.259 and w 0.966.
  return Quaternion{0, from.y * memo_cos + from.w * s, 0, from.w * memo_cos - from.y * s}
      .normalized();
}

Vector3 Quaternion::eulerAngles() const {
  // Inverse of qy * qx * qz (Y-X-Z intrinsic order).
  const float sinx = 2 * (w * x - y * z);
  float ex;
  // Rounding can carry the sine past 1 when looking straight up or down, where the arc sine is
  // undefined.
  if (std::fabs(sinx) >= 1)
    ex = std::copysign(90.0f, sinx);
  else
    ex = pmath::Asin(sinx) * Mathf::Rad2Deg;
  const float ey = pmath::Atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y)) * Mathf::Rad2Deg;
  const float ez = pmath::Atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z)) * Mathf::Rad2Deg;
  // Moves negative angles up by a full turn: -90 becomes 270.
  auto wrap = [](float d) { return d < 0 ? d + 360.0f : d; };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

Color Color::Lerp(Color a, Color b, float t) {
  t = Mathf::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

namespace Mathf {
float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}
float DeltaAngle(float current, float target) {
  // fmod keeps the sign of the difference, so both corrections are needed. From 350 to 10 it gives
  // -340, which becomes 20. The result lies above -180 and up to 180, so an exact half turn is
  // always positive.
  float d = std::fmod(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}
}  // namespace Mathf

}  // namespace ht
