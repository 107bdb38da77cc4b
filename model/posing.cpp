#include "model/posing.h"

#include <cmath>
#include <cstring>

namespace {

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
    if (!(length > 1e-12) || !std::isfinite(length))
        return QuatD{0, 0, 0, 1};
    return QuatD{q.x / length, q.y / length, q.z / length, q.w / length};
}

// Spherical interpolation along the shorter arc.
QuatD slerp(QuatD a, QuatD b, double t)
{
    double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (dot < 0) {
        b = QuatD{-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    double wa = 1 - t, wb = t;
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
    if (keyCount <= 1 || !std::isfinite(keyPosition))
        return KeyBlend{0, 0, 0};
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
    if (track.rotationCount == 1) {
        rotationOf(toDouble(motion.rotations[track.firstRotation]), local.r);
    } else {
        const QuatD a = toDouble(motion.rotations[track.firstRotation + blend.first]);
        const QuatD b = toDouble(motion.rotations[track.firstRotation + blend.second]);
        rotationOf(blend.fraction == 0 ? a : slerp(normalised(a), normalised(b), blend.fraction), local.r);
    }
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
    const auto fits = [](uint64_t first, uint64_t count, uint64_t size, uint64_t keys) {
        return (count == 1 || count == keys) && first + count <= size;
    };
    return fits(track.firstRotation, track.rotationCount, motion.rotations.size(), motion.keyCount) &&
           fits(track.firstTranslation, track.translationCount, motion.translations.size(), motion.keyCount);
}

}  // namespace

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

RigidTransform compose(const RigidTransform& a, const RigidTransform& b)
{
    RigidTransform out;
    multiply(a.r, b.r, out.r);
    for (int i = 0; i < 3; ++i)
        out.t[i] = a.r[i][0] * b.t[0] + a.r[i][1] * b.t[1] + a.r[i][2] * b.t[2] + a.t[i];
    return out;
}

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
    for (uint32_t b : skeleton.parentsFirst) {
        Bone& bone = skeleton.bones[b];
        bone.bindLocal = bone.hasBindPose ? bindLocalTransform(bone.bindRotation, bone.bindPosition)
                                          : identityTransform();
        bone.bindWorld = bone.parent < 0 ? bone.bindLocal
                                         : compose(skeleton.bones[bone.parent].bindWorld, bone.bindLocal);
        bone.bindWorldInverse = inverse(bone.bindWorld);
    }
}

void poseBoneWorlds(const Skeleton& skeleton, const Motion* motion, double keyPosition,
                    RigidTransform* worlds)
{
    const size_t boneCount = skeleton.bones.size();
    for (size_t b = 0; b < boneCount; ++b)
        worlds[b] = skeleton.bones[b].bindLocal;
    if (motion && motion->source < skeleton.sources.size()) {
        const std::vector<int32_t>& drives = skeleton.sources[motion->source].trackToBone;
        const KeyBlend blend = blendAt(keyPosition, motion->keyCount);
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
        const RigidTransform skin = compose(worlds[b], skeleton.bones[b].bindWorldInverse);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                out[b].m[i][j] = static_cast<float>(kSign[i] * kSign[j] * skin.r[i][j]);
            out[b].m[i][3] = static_cast<float>(kSign[i] * skin.t[i]);
        }
    }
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
    double f = seconds * double{motion.speed} * kKeysPerSecond;
    if (!std::isfinite(f))
        return 0;
    if (motion.flags & kMotionStopAtEnd)
        return f < 0 ? 0 : (f > last ? last : f);
    f = std::fmod(f, last);
    return f < 0 ? f + last : f;
}

bool motionHasEnded(const Motion& motion, double seconds)
{
    if (!(motion.flags & kMotionStopAtEnd))
        return false;
    const double f = seconds * double{motion.speed} * kKeysPerSecond;
    return motion.keyCount <= 1 || (std::isfinite(f) && f >= motion.keyCount - 1.0);
}
