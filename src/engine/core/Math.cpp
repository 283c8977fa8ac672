// Math.cpp -- the non-trivial parts of the math types.
#include "engine/core/Math.h"

#include <cstring>

namespace ft {

// Smooths values over time, measures and turns directions, builds and blends rotations, composes
// and inverts 4x4 transforms, parses colours and grows boxes. Vector and quaternion helpers build
// on each other: LookRotation makes a basis that FromBasis converts, and RotateTowards measures
// with Angle before blending with SlerpUnclamped. Matrices are stored as m[column][row] and
// multiply column vectors, so in a product the right-hand factor applies first, as with
// quaternions. Nothing is remembered between calls, so the caller of a smoothing function must
// keep its velocity and pass it back.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
    // Critically damped spring, integrated with a stable rational approximation of exp(-x).
    smoothTime = std::max(0.0001f, smoothTime);
    // Returning early leaves velocity alone and avoids the division by deltaTime below.
    if (deltaTime <= 0.0f) return current;
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // With smoothTime 0.2 and deltaTime 0.02, omega is 10, x is 0.2 and e is about 0.819. Going
    // from 0 to 1 at rest, change is -1 and temp is -0.2, so output is 1 - 1.2 * 0.819, about
    // 0.017, and velocity becomes about 1.64.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance to maxSpeed * smoothTime is what caps the speed. The target is then
    // moved to match, and originalTo keeps the real one for the overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float output = target + (change + temp) * e;
    // Both sides are true when a rising value ends above the target, and both false when a falling
    // one ends at or below it. Snapping makes output equal originalTo, so the velocity comes out
    // as zero.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {  // never overshoot
        output = originalTo;
        velocity = (output - originalTo) / deltaTime;
    }
    return output;
}

// Covers about 63% of the remaining distance per dampTime. With a fixed target, two steps of
// deltaTime land where one of twice the length would, so the result does not depend on frame rate.
// A dampTime of zero or less jumps to the target even when no time has passed.
float Mathf::DampedApproach(float current, float target, float dampTime, float deltaTime) {
    if (dampTime <= 0.0f || deltaTime <= 0.0f) return dampTime <= 0.0f ? target : current;
    return current + (target - current) * (1.0f - std::exp(-deltaTime / dampTime));
}

// 2.5 gives 2 and 3.5 gives 4.
int Mathf::RoundToEven(double v) { return static_cast<int>(std::nearbyint(v)); }  // FE_TONEAREST is ties-to-even

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    Vector3 d = target - current;
    float m = d.magnitude();
    // Returns the exact target once it is within reach, so repeated calls settle on it. The zero
    // test matters for a negative maxDelta, which moves away from the target and would otherwise
    // divide by zero.
    if (m <= maxDelta || m == 0.0f) return target;
    return current + d / m * maxDelta;
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                            float deltaTime, float maxSpeed) {
    // Per axis; the speed cap then applies per axis, which is close enough for camera work.
    return {Mathf::SmoothDamp(current.x, target.x, velocity.x, smoothTime, deltaTime, maxSpeed),
            Mathf::SmoothDamp(current.y, target.y, velocity.y, smoothTime, deltaTime, maxSpeed),
            Mathf::SmoothDamp(current.z, target.z, velocity.z, smoothTime, deltaTime, maxSpeed)};
}

// Dividing by Dot(n, n) means n need not have unit length: v (3, 4, 0) on n (0, 2, 0) gives 8 / 4
// = 2, so (0, 4, 0). A near-zero n gives the zero vector, and ProjectOnPlane then returns v
// unchanged.
Vector3 Vector3::Project(const Vector3& v, const Vector3& n) {
    float d = Dot(n, n);
    return d < 1e-12f ? Vector3{} : n * (Dot(v, n) / d);
}

Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& n) { return v - Project(v, n); }

float Vector3::Angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine slightly past 1, where acos would return NaN, hence the clamp.
    // The result is unsigned, from 0 to 180 degrees.
    return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

Vector3 Quaternion::operator*(const Vector3& v) const {
    // v' = v + 2w(q x v) + 2 q x (q x v)
    Vector3 q{x, y, z};
    // The factor 2 is folded into t, so both terms of the formula share one cross product. The
    // formula holds for unit quaternions.
    Vector3 t = Vector3::Cross(q, v) * 2.0f;
    return v + t * w + Vector3::Cross(q, t);
}

Quaternion Quaternion::AngleAxis(float angleDeg, const Vector3& axis) {
    Vector3 a = axis.normalized();
    if (a.sqrMagnitude() == 0.0f) return identity();
    // A quaternion stores half the angle: 90 degrees about up gives roughly (0, 0.707, 0, 0.707).
    float h = angleDeg * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts first, so the turn is about Z, then X, then Y. eulerAngles() takes
    // rotations apart in this same order, so the two must change together.
    return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) * AngleAxis(zDeg, Vector3::forward());
}

static Quaternion FromBasis(const Vector3& xa, const Vector3& ya, const Vector3& za) {
    // Rotation matrix with columns xa, ya, za.
    float m00 = xa.x, m01 = ya.x, m02 = za.x;
    float m10 = xa.y, m11 = ya.y, m12 = za.y;
    float m20 = xa.z, m21 = ya.z, m22 = za.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch computes s as four times one quaternion component, and the branch is chosen so
    // that this component is not close to zero, as the others are divided by s. For the identity
    // basis the trace is 3, s is 4 and w is 1.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 z = forward.normalized();
    if (z.sqrMagnitude() == 0.0f) return identity();
    Vector3 x = Vector3::Cross(up, z);
    // A zero `up` lands here as well. Switching to the forward axis once z is nearly vertical
    // keeps the second cross product from vanishing too.
    if (x.sqrMagnitude() < 1e-10f) {
        // forward is parallel to up: pick any perpendicular right vector
        x = Vector3::Cross(std::fabs(z.y) < 0.99f ? Vector3::up() : Vector3::forward(), z);
    }
    x.Normalize();
    // z and x are already perpendicular unit vectors, so y needs no normalizing. It may differ
    // from `up`, which only has to indicate the rough direction.
    Vector3 y = Vector3::Cross(z, x);
    return FromBasis(x, y, z);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 f = from.normalized(), t = to.normalized();
    float d = Vector3::Dot(f, t);
    if (d >= 1.0f - 1e-6f) return identity();
    // For opposite directions both the cross product and 1 + d approach zero and give no axis. Any
    // perpendicular axis serves for a half turn, and up replaces right when f lies along right.
    if (d <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), f);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), f);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(f, t);
    // The cross product has length sin(a) and w is 1 + cos(a), whose ratio is tan(a / 2).
    // Normalizing therefore yields the half-angle form without trigonometric calls.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    float n = Dot(q, q);
    if (n <= 0.0f) return identity();
    // Dividing the conjugate by the squared length makes this correct for non-unit quaternions
    // too.
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n < 1e-12f) return identity();
    return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b0, float t) {
    Quaternion b = b0;
    float d = Dot(a, b);
    // q and -q are the same rotation, so flipping b when the dot product is negative takes the
    // shorter way round.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Near 1 the sine below approaches zero, so a normalized linear blend replaces it. The limit
    // corresponds to rotations about 3.6 degrees apart.
    if (d > 0.9995f) {
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
            .normalized();
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    // The weights keep the angular speed constant in t. Values of t outside 0 to 1 extrapolate
    // along the same arc.
    float wa = std::sin((1.0f - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    // Takes the shorter way like SlerpUnclamped, but the straight blend does not turn at constant
    // speed over wide angles.
    float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    return Quaternion{a.x + (sign * b.x - a.x) * t, a.y + (sign * b.y - a.y) * t, a.z + (sign * b.z - a.z) * t,
                      a.w + (sign * b.w - a.w) * t}
        .normalized();
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
    // The absolute dot product makes q and -q compare as equal, and acos gives half the rotation,
    // hence the doubling. Differences under about 0.16 degrees read as exactly 0.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = Angle(from, to);
    // Angles that read as 0 finish exactly on `to`, and the division below is avoided. For 90
    // degrees apart and maxDegrees 30, t is 1/3.
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

Vector3 Quaternion::eulerAngles() const {
    Quaternion q = normalized();
    float r12 = 2.0f * (q.y * q.z - q.w * q.x);
    float ex, ey, ez;
    // In the Y, X, Z order of Euler, this matrix element is minus the sine of the X angle. The
    // clamp protects asin from rounding error.
    float sx = Mathf::Clamp(-r12, -1.0f, 1.0f);
    ex = std::asin(sx);
    if (std::fabs(sx) < 0.9999f) {
        float r10 = 2.0f * (q.x * q.y + q.w * q.z), r11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
        float r02 = 2.0f * (q.x * q.z + q.w * q.y), r22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
        ez = std::atan2(r10, r11);
        ey = std::atan2(r02, r22);
    } else {
        // Within about 0.8 degrees of straight up or down, Y and Z turn about nearly the same axis
        // and cannot be told apart. Z is set to 0 and Y carries the whole turn.
        float r20 = 2.0f * (q.x * q.z - q.w * q.y), r00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
        ez = 0.0f;
        ey = std::atan2(-r20, r00);
    }
    auto wrap = [](float rad) {
        float d = rad * Mathf::Rad2Deg;
        d = std::fmod(d, 360.0f);
        if (d < 0.0f) d += 360.0f;
        // Angles come out in [0, 360), so -30 becomes 330. A tiny negative value plus 360 can
        // round to exactly 360 in float, which this maps to 0.
        return d >= 360.0f ? 0.0f : d;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

Matrix4x4 Matrix4x4::TRS(const Vector3& t, const Quaternion& r, const Vector3& s) {
    Matrix4x4 out;
    // Each column is a local axis scaled and then rotated, so points are scaled first, rotated
    // next and translated last.
    Vector3 xa = r * Vector3{s.x, 0, 0}, ya = r * Vector3{0, s.y, 0}, za = r * Vector3{0, 0, s.z};
    out.m[0][0] = xa.x; out.m[0][1] = xa.y; out.m[0][2] = xa.z; out.m[0][3] = 0;
    out.m[1][0] = ya.x; out.m[1][1] = ya.y; out.m[1][2] = ya.z; out.m[1][3] = 0;
    out.m[2][0] = za.x; out.m[2][1] = za.y; out.m[2][2] = za.z; out.m[2][3] = 0;
    out.m[3][0] = t.x;  out.m[3][1] = t.y;  out.m[3][2] = t.z;  out.m[3][3] = 1;
    return out;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& t) { return TRS(t, Quaternion::identity(), Vector3::one()); }

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float nearZ, float farZ) {
    Matrix4x4 out;
    // Cleared first because only five entries are assigned, and m[3][3] in particular must be 0
    // for w to equal z.
    std::memset(out.m, 0, sizeof out.m);
    float f = 1.0f / std::tan(fovYDeg * Mathf::Deg2Rad * 0.5f);
    out.m[0][0] = f / aspect;
    out.m[1][1] = f;
    // Depth maps near to -1 and far to +1 after the divide by w. With near 1 and far 3 the entries
    // are 2 and -3, so z = 1 gives -1 / 1 and z = 3 gives 3 / 3.
    out.m[2][2] = (farZ + nearZ) / (farZ - nearZ);
    out.m[2][3] = 1.0f;  // w = z (left-handed, +Z into the screen)
    out.m[3][2] = -2.0f * farZ * nearZ / (farZ - nearZ);
    return out;
}

Matrix4x4 Matrix4x4::Orthographic(float l, float r, float b, float t, float n, float f) {
    Matrix4x4 out;
    // Each axis range maps to -1..1: for l = 0 and r = 800, the scale is 0.0025 and the offset -1.
    // Entries not assigned here keep their default-constructed values.
    out.m[0][0] = 2.0f / (r - l);
    out.m[1][1] = 2.0f / (t - b);
    out.m[2][2] = 2.0f / (f - n);
    out.m[3][0] = -(r + l) / (r - l);
    out.m[3][1] = -(t + b) / (t - b);
    out.m[3][2] = -(f + n) / (f - n);
    return out;
}

Matrix4x4 Matrix4x4::View(const Vector3& eye, const Quaternion& rotation) {
    Quaternion inv = Quaternion::Inverse(rotation);
    // TRS translates after rotating, so the negated eye position must itself be turned into camera
    // space. An unrotated eye at z = -10 puts the world origin at z = 10, in front of the camera.
    Vector3 t = inv * (-eye);
    return TRS(t, inv, Vector3::one());
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            // Row r of this matrix times column c of `o`, so a point goes through `o` first.
            for (int k = 0; k < 4; ++k) s += m[k][r] * o.m[c][k];
            out.m[c][r] = s;
        }
    return out;
}

Vector4 Matrix4x4::Multiply(const Vector4& v) const {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
            m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    Vector4 r = Multiply({p.x, p.y, p.z, 1.0f});
    // The divide matters for projection matrices, where w varies. A w of 0 is returned undivided.
    if (r.w != 0.0f && r.w != 1.0f) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return {r.x, r.y, r.z};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    // With w = 0 the translation column drops out, as directions need.
    Vector4 r = Multiply({v.x, v.y, v.z, 0.0f});
    return {r.x, r.y, r.z};
}

Matrix4x4 Matrix4x4::inverse() const {
    // Cofactor expansion on the flat column-major array.
    const float* a = data();
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along one row using cofactors already computed above, so those entries must stay
    // undivided until the loop below.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 out;
    // A matrix treated as singular returns a default-constructed one. The limit is absolute, so a
    // uniform scale of 1e-7, with determinant 1e-21, already counts as singular.
    if (std::fabs(det) < 1e-20f) return out;
    float* o = &out.m[0][0];
    for (int i = 0; i < 16; ++i) o[i] = inv[i] / det;
    return out;
}

bool Color::FromHex(const char* text, Color& out) {
    if (!text || text[0] != '#') return false;
    size_t n = std::strlen(text + 1);
    if (n != 6 && n != 8) return false;
    // Alpha starts at 255, so a six-digit colour is opaque. "#FF8000" gives 255, 128, 0, 255, or
    // about (1, 0.502, 0, 1).
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < n / 2; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[1 + i * 2 + k];
            unsigned d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            byte = byte * 16 + d;
        }
        v[i] = byte;
    }
    // Written only after every digit has parsed, so a failed call leaves `out` as it was.
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

bool Bounds::Contains(const Vector3& p) const {
    Vector3 lo = min(), hi = max();
    // Points exactly on a face count as inside.
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

void Bounds::Encapsulate(const Vector3& p) {
    // The existing box stays covered, so fitting a set of points should start from a box placed on
    // the first one. Along x, centre 0 and extent 1 with a point at 3 gives -1 to 3, hence centre
    // 1 and extent 2.
    Vector3 lo = Vector3::Min(min(), p), hi = Vector3::Max(max(), p);
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
}

}  // namespace ft
