/*
 * Poses a skeleton and skins mesh records with the result, working in double precision until the
 * final float matrices. computeBindTransforms fills each bone's bind local, world and inverse
 * world transforms once. On each frame, keyPositionAt turns seconds into a key position, and
 * poseBoneWorlds sets every bone's local transform from the bind pose and a keyed or editor
 * (envelope) motion, then composes them down the hierarchy. skinningMatrices turns those worlds
 * into container-axis matrices, and skinMeshRecord applies them to a record's vertices and
 * normals. Walks over the hierarchy follow skeleton.parentsFirst, so a parent's world is ready
 * before its children read it.
 */
#include "model/posing.h"

#include <cmath>
#include <cstring>

namespace {

// out must be an array separate from a and b, because entries are written while rows and columns
// are still being read.
void multiply(const double a[3][3], const double b[3][3], double out[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

RigidTransform identityTransform()
{
    return RigidTransform{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
}

// Unit quaternion in double precision; a key of length zero (damaged) is the identity.
struct QuatD {
    double x, y, z, w;
};

QuatD normalised(QuatD q)
{
    const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero, tiny, infinite or NaN length gives the identity instead of a division; NaN fails the
    // comparison.
    if (!(length > 1e-12) || !std::isfinite(length))
        return QuatD{0, 0, 0, 1};
    return QuatD{q.x / length, q.y / length, q.z / length, q.w / length};
}

// Spherical interpolation along the shorter arc.
QuatD slerp(QuatD a, QuatD b, double t)
{
    double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so b can be negated freely, and a negative dot is flipped to
    // positive.
    if (dot < 0) {
        b = QuatD{-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    double wa = 1 - t, wb = t;
    // Nearly equal keys use plain linear weights, since the sine approaches 0 there. The result is
    // then not of unit length, and rotationOf normalises it.
    if (dot < 0.9999) {
        const double angle = std::acos(dot);
        const double sine = std::sin(angle);
        wa = std::sin((1 - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    return QuatD{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

void rotationOf(QuatD q, double out[3][3])
{
    // Normalising here lets callers pass raw keys and unnormalised blends.
    q = normalised(q);
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    out[0][0] = 1 - 2 * (y * y + z * z);
    out[0][1] = 2 * (x * y + w * z);
    out[0][2] = 2 * (x * z - w * y);
    out[1][0] = 2 * (x * y - w * z);
    out[1][1] = 1 - 2 * (x * x + z * z);
    out[1][2] = 2 * (y * z + w * x);
    out[2][0] = 2 * (x * z + w * y);
    out[2][1] = 2 * (y * z - w * x);
    out[2][2] = 1 - 2 * (x * x + y * y);
}

QuatD toDouble(const Quat& q) { return QuatD{q.x, q.y, q.z, q.w}; }

// Key position folded into [0, n): the key before it, the one after it
// (both mod n) and the fraction between them.
struct KeyBlend {
    uint32_t first, second;
    double fraction;
};

KeyBlend blendAt(double keyPosition, uint32_t keyCount)
{
    // With one key or none, or a non-finite position, every track stays on its first key.
    if (keyCount <= 1 || !std::isfinite(keyPosition))
        return KeyBlend{0, 0, 0};
    // Example with 4 keys: position 5.25 folds to 1.25, giving keys 1 and 2 at 0.25. Position -0.5
    // folds to 3.5, giving keys 3 and 0 at 0.5, so a looping motion blends its last key back into
    // its first.
    double f = std::fmod(keyPosition, static_cast<double>(keyCount));
    if (f < 0)
        f += keyCount;
    uint32_t i = static_cast<uint32_t>(std::floor(f));
    if (i >= keyCount)  // a negative position a hair below a whole cycle
        return KeyBlend{0, keyCount > 1 ? 1u : 0u, 0};
    return KeyBlend{i, (i + 1) % keyCount, f - i};
}

// The posed local transform of a track at a key blend.
RigidTransform trackTransform(const Motion& motion, const TrackKeys& track, const KeyBlend& blend)
{
    RigidTransform local;
    // A track with a single rotation key holds that key at every position, whatever the blend.
    if (track.rotationCount == 1) {
        rotationOf(toDouble(motion.rotations[track.firstRotation]), local.r);
    } else {
        const QuatD a = toDouble(motion.rotations[track.firstRotation + blend.first]);
        const QuatD b = toDouble(motion.rotations[track.firstRotation + blend.second]);
        rotationOf(blend.fraction == 0 ? a : slerp(normalised(a), normalised(b), blend.fraction), local.r);
    }
    // A translation track with one key reads index 0 at both ends with t = 0, so it never blends.
    const bool keyed = track.translationCount > 1;
    const Vec3& a = motion.translations[track.firstTranslation + (keyed ? blend.first : 0)];
    const Vec3& b = motion.translations[track.firstTranslation + (keyed ? blend.second : 0)];
    const double t = keyed ? blend.fraction : 0;
    local.t[0] = a.x + (double{b.x} - a.x) * t;
    local.t[1] = a.y + (double{b.y} - a.y) * t;
    local.t[2] = a.z + (double{b.z} - a.z) * t;
    return local;
}

// A track whose key arrays a reader filled in full (readers only append whole tracks).
bool trackIsWhole(const Motion& motion, const TrackKeys& track)
{
    // Counts are widened to 64 bits so first + count cannot wrap. A count of keyCount is needed
    // because blend indices run up to keyCount - 1.
    const auto fits = [](uint64_t first, uint64_t count, uint64_t size, uint64_t keys) {
        return (count == 1 || count == keys) && first + count <= size;
    };
    return fits(track.firstRotation, track.rotationCount, motion.rotations.size(), motion.keyCount) &&
           fits(track.firstTranslation, track.translationCount, motion.translations.size(), motion.keyCount);
}

}  // namespace

// Builds r = Ry·Rx·Rz from rotation.y, rotation.x and rotation.z, so a vector is turned about z
// first, then about x, then about y.
RigidTransform bindLocalTransform(const Vec3& rotation, const Vec3& position)
{
    const double cx = std::cos(double{rotation.x}), sx = std::sin(double{rotation.x});
    const double cy = std::cos(double{rotation.y}), sy = std::sin(double{rotation.y});
    const double cz = std::cos(double{rotation.z}), sz = std::sin(double{rotation.z});
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    double yx[3][3];
    multiply(ry, rx, yx);
    RigidTransform local;
    multiply(yx, rz, local.r);
    local.t[0] = position.x;
    local.t[1] = position.y;
    local.t[2] = position.z;
    return local;
}

// The result applies b first and then a: r = a.r·b.r and t = a.r·b.t + a.t, so compose(parent
// world, child local) gives the child's world.
RigidTransform compose(const RigidTransform& a, const RigidTransform& b)
{
    RigidTransform out;
    multiply(a.r, b.r, out.r);
    for (int i = 0; i < 3; ++i)
        out.t[i] = a.r[i][0] * b.t[0] + a.r[i][1] * b.t[1] + a.r[i][2] * b.t[2] + a.t[i];
    return out;
}

// Transposing r inverts it only for a pure rotation; the translation becomes -rᵀ·t, so that
// compose(inverse(a), a) is the identity.
RigidTransform inverse(const RigidTransform& a)
{
    RigidTransform out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.r[i][j] = a.r[j][i];
    for (int i = 0; i < 3; ++i)
        out.t[i] = -(out.r[i][0] * a.t[0] + out.r[i][1] * a.t[1] + out.r[i][2] * a.t[2]);
    return out;
}

void keyRotationMatrix(const Quat& key, double out[3][3]) { rotationOf(toDouble(key), out); }

void computeBindTransforms(Skeleton& skeleton)
{
    // parentsFirst must list each bone after its parent, because a bone's bindWorld is built from
    // its parent's.
    for (uint32_t b : skeleton.parentsFirst) {
        Bone& bone = skeleton.bones[b];
        bone.bindLocal = bone.hasBindPose ? bindLocalTransform(bone.bindRotation, bone.bindPosition)
                                          : identityTransform();
        bone.bindWorld = bone.parent < 0 ? bone.bindLocal
                                         : compose(skeleton.bones[bone.parent].bindWorld, bone.bindLocal);
        bone.bindWorldInverse = inverse(bone.bindWorld);
    }
}

// Editor motions: envelopes of keys in seconds.
namespace {

// A neighbour's slope scaled to the span: the span's share of the wider one.
double spanShare(double span, double wide)
{
    // A zero wide span would divide by zero, so the share is then 1 and the slope stays unscaled.
    return wide != 0 ? span / wide : 1;
}

// A 2D Bezier handle's slope: value offset per time offset, scaled to the span.
double handleSlope(double value, double time, double span)
{
    // A time offset within 1e-5 of zero is treated as 1e-5. Example: a value offset of 2, a time
    // offset of 0.5 and a span of 1 give a slope of 4.
    return std::fabs(time) <= 1e-5 ? value * span * 1e5 : value * span / time;
}

// The outgoing slope of key a towards key a + 1 (there is one).
double outgoingSlope(const EnvelopeKey* keys, uint32_t a)
{
    const EnvelopeKey& A = keys[a];
    const EnvelopeKey& B = keys[a + 1];
    const double d = double{B.value} - A.value;
    // The previous key is used only when there is one and the span from it to B is not zero;
    // otherwise the slope comes from this span alone.
    const bool withP = a > 0 && double{B.time} - keys[a - 1].time != 0;
    const double g = withP ? spanShare(double{B.time} - A.time, double{B.time} - keys[a - 1].time) : 1;
    switch (A.shape) {
    case kShapeTcb: {
        const double T = A.tension, C = A.continuity, Bi = A.bias;
        // Tension, continuity and bias weight the incoming and outgoing differences. With all
        // three at 0 both weights are 1, and the slope is g times the sum of the two differences,
        // as with a linear key.
        const double wa = (1 - T) * (1 + C) * (1 + Bi), wb = (1 - T) * (1 - C) * (1 - Bi);
        return withP ? g * (wa * (double{A.value} - keys[a - 1].value) + wb * d) : wb * d;
    }
    case kShapeLinear: return withP ? g * (double{A.value} - keys[a - 1].value + d) : d;
    case kShapeHermite:
    case kShapeBezier: return withP ? g * A.p[1] : A.p[1];
    case kShapeBezier2d: return handleSlope(A.p[3], A.p[2], double{B.time} - A.time);
    default: return 0;
    }
}

// The incoming slope of key b from key b - 1 (there is one); n keys in all.
double incomingSlope(const EnvelopeKey* keys, uint32_t n, uint32_t b)
{
    const EnvelopeKey& A = keys[b - 1];
    const EnvelopeKey& B = keys[b];
    const double d = double{B.value} - A.value;
    // This mirrors outgoingSlope: the key after B takes the part the previous key plays there, and
    // B's incoming parameters are used, p[0] for Hermite and Bezier.
    const bool withQ = b + 1 < n && double{keys[b + 1].time} - A.time != 0;
    const double h = withQ ? spanShare(double{B.time} - A.time, double{keys[b + 1].time} - A.time) : 1;
    switch (B.shape) {
    case kShapeTcb: {
        const double T = B.tension, C = B.continuity, Bi = B.bias;
        const double wa = (1 - T) * (1 - C) * (1 + Bi), wb = (1 - T) * (1 + C) * (1 - Bi);
        return withQ ? h * (wb * (double{keys[b + 1].value} - B.value) + wa * d) : wa * d;
    }
    case kShapeLinear: return withQ ? h * (double{keys[b + 1].value} - B.value + d) : d;
    case kShapeHermite:
    case kShapeBezier: return withQ ? h * B.p[0] : B.p[0];
    case kShapeBezier2d: return handleSlope(B.p[1], B.p[0], double{B.time} - A.time);
    default: return 0;
    }
}

// The cubic Bernstein form of control values c0 to c3 at s in [0, 1].
double bezier(double c0, double c1, double c2, double c3, double s)
{
    const double r = 1 - s;
    return r * r * r * c0 + 3 * r * r * s * c1 + 3 * r * s * s * c2 + s * s * s * c3;
}

// A span ending in a 2D Bezier key: the time curve is inverted by halving.
double bezier2dValue(const EnvelopeKey& A, const EnvelopeKey& B, double t)
{
    const bool handles = A.shape == kShapeBezier2d;
    // The span's start handle comes from A's p[2] and p[3] when A is itself a 2D Bezier key.
    // Otherwise it lies a third of the span along in time, with A's p[1] divided by 3 added to the
    // value.
    const double t1 = handles ? double{A.time} + A.p[2] : A.time + (double{B.time} - A.time) / 3;
    const double v1 = handles ? double{A.value} + A.p[3] : A.value + double{A.p[1]} / 3;
    const double t2 = double{B.time} + B.p[0], v2 = double{B.value} + B.p[1];
    // Bisection finds the curve parameter whose time lies within 1e-4 of t, in at most 64
    // halvings. It relies on time rising with s, and the value is then read at that same s.
    double low = 0, high = 1, s = 0.5;
    for (int step = 0; step < 64; ++step) {
        s = (low + high) / 2;
        const double at = bezier(A.time, t1, t2, B.time, s);
        if (std::fabs(at - t) <= 1e-4)
            break;
        if (at < t)
            low = s;
        else
            high = s;
    }
    return bezier(A.value, v1, v2, B.value, s);
}

// The value inside the keys' span at a time t_0 <= t <= t_(n-1).
double valueInside(const EnvelopeKey* keys, uint32_t n, float t)
{
    // The smallest a with t <= t_(a+1), by halving (the last span when none is).
    uint32_t a = 0, past = n - 1;
    // Example: with keys at 0, 1 and 2 and t = 1.5, the search ends with a = 1, the span from key
    // 1 to key 2.
    while (a < past) {
        const uint32_t middle = a + (past - a) / 2;
        if (t <= keys[middle + 1].time)
            past = middle;
        else
            a = middle + 1;
    }
    // When t lies past every key the search stops at n - 1, which has no following key.
    if (a > n - 2)
        a = n - 2;
    const EnvelopeKey& A = keys[a];
    const EnvelopeKey& B = keys[a + 1];
    if (t == A.time)
        return A.value;
    if (t == B.time)
        return B.value;
    const double span = double{B.time} - A.time;
    // A span of zero, negative or NaN length has no inside, so A's value holds.
    if (!(span > 0))
        return A.value;
    const double u = (double{t} - A.time) / span;
    // The shape of the key that ends the span decides how the span is drawn.
    switch (B.shape) {
    case kShapeStepped: return A.value;
    case kShapeLinear: return A.value + u * (double{B.value} - A.value);
    case kShapeBezier2d: return bezier2dValue(A, B, t);
    case kShapeTcb:
    case kShapeHermite:
    case kShapeBezier: {
        // The cubic Hermite basis of the span fraction u: h1 and h2 weight the two values, and h3
        // and h4 weight A's outgoing and B's incoming slope. At u = 0.5 they are 0.5, 0.5, 0.125
        // and -0.125.
        const double h2 = 3 * u * u - 2 * u * u * u, h1 = 1 - h2;
        const double h4 = u * u * u - u * u, h3 = u * u * u - 2 * u * u + u;
        return h1 * A.value + h2 * B.value + h3 * outgoingSlope(keys, a) + h4 * incomingSlope(keys, n, a + 1);
    }
    default: return A.value;
    }
}

}  // namespace

double envelopeValue(const Motion& motion, const Envelope& envelope, float seconds)
{
    const uint32_t n = envelope.keyCount;
    // An envelope with no keys, or with keys that run past the motion's array, gives 0.
    if (n == 0 || uint64_t{envelope.firstKey} + n > motion.envelopeKeys.size())
        return 0;
    const EnvelopeKey* keys = motion.envelopeKeys.data() + envelope.firstKey;
    // One key is a constant, and a non-finite time reads the first key.
    if (n == 1 || !std::isfinite(seconds))
        return keys[0].value;
    const double t0 = keys[0].time, tn = keys[n - 1].time, r = tn - t0;
    double t = seconds, offset = 0;
    if (t < t0 || t > tn) {
        const bool before = t < t0;
        const uint8_t behaviour = before ? envelope.pre : envelope.post;
        switch (behaviour) {
        case kBehaviourReset: return 0;
        case kBehaviourLinear: {
            // The end slopes are per span, so dividing by the end span's length gives value per
            // second. Example: linear keys (0 s, 0) and (2 s, 4) give a slope of 4 / 2 = 2, so at
            // t = 3 the value is 4 + 2 × 1 = 6.
            const double slope = before ? outgoingSlope(keys, 0) / (double{keys[1].time} - t0)
                                        : incomingSlope(keys, n, n - 1) / (tn - keys[n - 2].time);
            const double value = before ? keys[0].value + slope * (t - t0) : keys[n - 1].value + slope * (t - tn);
            // A non-finite result, as from an end span of zero length, falls back to the end key.
            return std::isfinite(value) ? value : (before ? keys[0].value : keys[n - 1].value);
        }
        case kBehaviourRepeat:
        case kBehaviourOscillate:
        case kBehaviourOffsetRepeat: {
            if (!(r > 0))
                return before ? keys[0].value : keys[n - 1].value;
            // Example with keys from 0 s to 2 s: t = 5 wraps to 1 after 2 whole periods. With
            // oscillate, t = 3 lies in period 1, which is odd, so it plays backwards and maps to
            // 1.
            const double wrapped = t0 + t - r * std::floor(t / r);
            const double periods = std::round((t - wrapped) / r);
            if (behaviour == kBehaviourOscillate && std::fmod(std::fabs(periods), 2.0) == 1)
                t = tn - t0 - wrapped;
            else
                t = wrapped;
            // Offset repeat shifts each period by the change across the keys: for values 0 to 10
            // at t = 5, it adds 2 × 10 = 20.
            if (behaviour == kBehaviourOffsetRepeat)
                offset = periods * (double{keys[n - 1].value} - keys[0].value);
            // Clamping keeps rounding at the period edges inside the span that valueInside
            // expects.
            if (t < t0)
                t = t0;
            if (t > tn)
                t = tn;
            break;
        }
        default: return before ? keys[0].value : keys[n - 1].value;
        }
    }
    return valueInside(keys, n, static_cast<float>(t)) + offset;
}

float editorFrameTime(const Motion& motion, double keyPosition)
{
    // The key position is wrapped into [0, keyCount) and counted from the motion's first frame.
    // Example: first frame 10, 30 keys, position 35 and 30 keys per second give frame 15, which is
    // 0.5 s.
    double f = std::isfinite(keyPosition) ? keyPosition : 0;
    if (motion.keyCount > 0) {
        f = std::fmod(f, static_cast<double>(motion.keyCount));
        if (f < 0)
            f += motion.keyCount;
    }
    const float fps = static_cast<float>(motion.keysPerSecond);
    if (!(fps > 0))
        return 0;
    return static_cast<float>(static_cast<double>(motion.firstFrame) + f) / fps;
}

namespace {

bool editorTrackIsWhole(const Motion& motion, size_t track)
{
    // A track reads kEnvelopesPerTrack consecutive envelopes and is posed only when all of them
    // exist.
    return (track + 1) * kEnvelopesPerTrack <= motion.envelopes.size();
}

// The six channels of a track at a time.
void trackChannels(const Motion& motion, size_t track, float seconds, double c[kEnvelopesPerTrack])
{
    for (uint32_t k = 0; k < kEnvelopesPerTrack; ++k)
        c[k] = envelopeValue(motion, motion.envelopes[track * kEnvelopesPerTrack + k], seconds);
}

// Channels 0 to 2 are the translation and channels 3 to 5 the angles, with channel 4 turning about
// x and channel 3 about y.
RigidTransform channelTransform(const double c[kEnvelopesPerTrack])
{
    // E(c4, c3, c5), as bindLocalTransform builds it, from the angles in double precision.
    RigidTransform m;
    const double cx = std::cos(c[4]), sx = std::sin(c[4]);
    const double cy = std::cos(c[3]), sy = std::sin(c[3]);
    const double cz = std::cos(c[5]), sz = std::sin(c[5]);
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    double yx[3][3];
    multiply(ry, rx, yx);
    multiply(yx, rz, m.r);
    m.t[0] = c[0];
    m.t[1] = c[1];
    m.t[2] = c[2];
    return m;
}

// Worlds hold every bone's local transform; tracks replace those they drive,
// then the hierarchy composes them. A world-orientation track's rotation is
// the bone's world rotation, so its bone is composed apart.
void poseEditorMotion(const Skeleton& skeleton, const Motion& motion, double keyPosition, RigidTransform* worlds)
{
    const size_t boneCount = skeleton.bones.size();
    // Each drives entry is a bone index, or a negative value for a track that drives no bone.
    const std::vector<int32_t>& drives = skeleton.sources[motion.source].trackToBone;
    const float seconds = editorFrameTime(motion, keyPosition);
    const size_t tracks = drives.size();
    bool worldTracks = false;
    for (size_t t = 0; t < tracks; ++t) {
        const int32_t bone = drives[t];
        // Tracks that name no bone, or lack envelopes, leave their bone at its bind local
        // transform.
        if (bone < 0 || static_cast<size_t>(bone) >= boneCount || !editorTrackIsWhole(motion, t))
            continue;
        double c[kEnvelopesPerTrack];
        trackChannels(motion, t, seconds, c);
        worlds[bone] = channelTransform(c);
        // Recorded so the hierarchy pass scans tracks for the flag only when some posed track has
        // it.
        worldTracks = worldTracks || (t < motion.trackFlags.size() && (motion.trackFlags[t] & kTrackWorldOrientation));
    }
    for (uint32_t b : skeleton.parentsFirst) {
        const int32_t parent = skeleton.bones[b].parent;
        if (parent < 0)
            continue;
        bool world = false;
        // A bone counts as world-oriented only when a whole track with the flag drives it.
        for (size_t t = 0; worldTracks && t < tracks && !world; ++t)
            world = drives[t] == static_cast<int32_t>(b) && t < motion.trackFlags.size() &&
                    (motion.trackFlags[t] & kTrackWorldOrientation) && editorTrackIsWhole(motion, t);
        if (!world) {
            worlds[b] = compose(worlds[parent], worlds[b]);
            continue;
        }
        // A world-oriented bone keeps its posed rotation and only has its translation carried
        // through the parent's world, as t = p.r·w.t + p.t.
        const RigidTransform& p = worlds[parent];
        RigidTransform& w = worlds[b];
        double t[3];
        for (int i = 0; i < 3; ++i)
            t[i] = p.r[i][0] * w.t[0] + p.r[i][1] * w.t[1] + p.r[i][2] * w.t[2] + p.t[i];
        for (int i = 0; i < 3; ++i)
            w.t[i] = t[i];
    }
}

}  // namespace

void poseBoneWorlds(const Skeleton& skeleton, const Motion* motion, double keyPosition,
                    RigidTransform* worlds)
{
    const size_t boneCount = skeleton.bones.size();
    // Every bone starts from its bind local transform, and motions overwrite only the bones that
    // their tracks drive.
    for (size_t b = 0; b < boneCount; ++b)
        worlds[b] = skeleton.bones[b].bindLocal;
    // Editor motions compose the hierarchy themselves, hence the return. A motion whose source is
    // out of range poses nothing, which leaves the bind pose.
    if (motion && motion->editor && motion->source < skeleton.sources.size()) {
        poseEditorMotion(skeleton, *motion, keyPosition, worlds);
        return;
    }
    if (motion && motion->source < skeleton.sources.size()) {
        const std::vector<int32_t>& drives = skeleton.sources[motion->source].trackToBone;
        const KeyBlend blend = blendAt(keyPosition, motion->keyCount);
        // Only tracks present both in the mapping and in the motion are read.
        const size_t tracks = std::min(drives.size(), motion->tracks.size());
        for (size_t t = 0; t < tracks; ++t) {
            const int32_t bone = drives[t];
            if (bone >= 0 && static_cast<size_t>(bone) < boneCount && trackIsWhole(*motion, motion->tracks[t]))
                worlds[bone] = trackTransform(*motion, motion->tracks[t], blend);
        }
    }
    for (uint32_t b : skeleton.parentsFirst) {
        const int32_t parent = skeleton.bones[b].parent;
        if (parent >= 0)
            worlds[b] = compose(worlds[parent], worlds[b]);
    }
}

void skinningMatrices(const Skeleton& skeleton, const RigidTransform* worlds, BoneMatrix* out)
{
    // Container axes: S·M·S with S = diag(1, -1, 1) flips the sign of the
    // entries that mix y with x or z, and of the y translation.
    static const double kSign[3] = {1, -1, 1};
    const size_t boneCount = skeleton.bones.size();
    for (size_t b = 0; b < boneCount; ++b) {
        // skin = world · bindWorldInverse carries a vertex from its bind position to its posed
        // one; in the bind pose it is the identity.
        const RigidTransform skin = compose(worlds[b], skeleton.bones[b].bindWorldInverse);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                out[b].m[i][j] = static_cast<float>(kSign[i] * kSign[j] * skin.r[i][j]);
            out[b].m[i][3] = static_cast<float>(kSign[i] * skin.t[i]);
        }
    }
    // out must hold the bone count + 1 matrices. The extra identity at index boneCount is where
    // skinWithLinks sends links to bone indices past the skeleton.
    out[boneCount] = BoneMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
}

void poseSkinningMatrices(const Skeleton& skeleton, const Motion* motion, double keyPosition,
                          RigidTransform* worlds, BoneMatrix* out)
{
    poseBoneWorlds(skeleton, motion, keyPosition, worlds);
    skinningMatrices(skeleton, worlds, out);
}

namespace {

void copyRecord(const MeshRecord& record, Vec3* positions, Vec3* normals)
{
    for (uint32_t v = 0; v < record.vertexCount; ++v) {
        positions[v] = Vec3{record.vertices[v].x, record.vertices[v].y, record.vertices[v].z};
        normals[v] = record.normals[v];
    }
}

const VertexLinks* linksOf(const ModelContainer& model, uint32_t record)
{
    const Skeleton* skeleton = model.skeleton;
    if (!skeleton || record >= skeleton->meshLinks.size())
        return nullptr;
    const VertexLinks& links = skeleton->meshLinks[record];
    // Links are stored flat, linksPerVertex per vertex. Arrays of any other length leave the
    // record unskinned instead of being read past their end.
    const size_t expected = size_t{model.meshes[record].vertexCount} * links.linksPerVertex;
    if (links.linksPerVertex == 0 || links.bones.size() != expected || links.weights.size() != expected)
        return nullptr;
    return &links;
}

// Sums the weighted matrices of a vertex's links, then applies the sum once.
template <uint32_t Links>
void skinWithLinks(const MeshRecord& record, const VertexLinks& links, const BoneMatrix* matrices,
                   uint32_t identity, Vec3* positions, Vec3* normals)
{
    const uint16_t* bones = links.bones.data();
    const float* weights = links.weights.data();
    // The matrices are blended, not the transformed points. With weights 0.75 and 0.25, 0.75·M_a +
    // 0.25·M_b is applied to the position, and its 3×3 part to the normal.
    for (uint32_t v = 0; v < record.vertexCount; ++v, bones += Links, weights += Links) {
        float m[12] = {};
        for (uint32_t k = 0; k < Links; ++k) {
            const uint32_t bone = bones[k] < identity ? bones[k] : identity;
            const float* source = &matrices[bone].m[0][0];
            const float w = weights[k];
            for (int e = 0; e < 12; ++e)
                m[e] += w * source[e];
        }
        const MeshVertex& p = record.vertices[v];
        positions[v] = Vec3{m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                            m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
        const Vec3& n = record.normals[v];
        Vec3 turned{m[0] * n.x + m[1] * n.y + m[2] * n.z, m[4] * n.x + m[5] * n.y + m[6] * n.z,
                    m[8] * n.x + m[9] * n.y + m[10] * n.z};
        const float length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
        // The blended matrix can scale the normal, so the normal is rescaled to unit length; a
        // zero normal stays zero.
        if (length > 0) {
            turned.x /= length;
            turned.y /= length;
            turned.z /= length;
        }
        normals[v] = turned;
    }
}

}  // namespace

void skinMeshRecord(const ModelContainer& model, uint32_t record, const BoneMatrix* matrices,
                    Vec3* positions, Vec3* normals)
{
    const MeshRecord& mesh = model.meshes[record];
    const VertexLinks* links = matrices ? linksOf(model, record) : nullptr;
    // With null matrices, or links that fail linksOf, positions and normals are copied unchanged.
    if (!links) {
        copyRecord(mesh, positions, normals);
        return;
    }
    const uint32_t identity = static_cast<uint32_t>(model.skeleton->bones.size());
    switch (links->linksPerVertex) {
    case 1: skinWithLinks<1>(mesh, *links, matrices, identity, positions, normals); break;
    case 2: skinWithLinks<2>(mesh, *links, matrices, identity, positions, normals); break;
    case 3: skinWithLinks<3>(mesh, *links, matrices, identity, positions, normals); break;
    default: skinWithLinks<4>(mesh, *links, matrices, identity, positions, normals); break;
    }
}

double keyPositionAt(const Motion& motion, double seconds)
{
    if (motion.keyCount <= 1)
        return 0;
    const double last = motion.keyCount - 1.0;
    // Key positions run from 0 to keyCount - 1. Example: 11 keys, speed 1, 30 keys per second and
    // 0.5 s give 15, which loops to 5, or clamps to 10 when the motion stops at its end.
    double f = seconds * double{motion.speed} * motion.keysPerSecond;
    if (!std::isfinite(f))
        return 0;
    if (motion.flags & kMotionStopAtEnd)
        return f < 0 ? 0 : (f > last ? last : f);
    // fmod keeps the sign of f, so a negative time is shifted up by one whole loop.
    f = std::fmod(f, last);
    return f < 0 ? f + last : f;
}

bool motionHasEnded(const Motion& motion, double seconds)
{
    if (!(motion.flags & kMotionStopAtEnd))
        return false;
    const double f = seconds * double{motion.speed} * motion.keysPerSecond;
    // A stop-at-end motion with one key or none has ended at once; looping motions never end.
    return motion.keyCount <= 1 || (std::isfinite(f) && f >= motion.keyCount - 1.0);
}
