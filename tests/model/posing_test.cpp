// Posing and skinning maths on skeletons built in memory, and the playback clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/posing.h"
#include "model/skeleton.h"

namespace {

const double kQuarter = 1.5707963267948966;

// Within what angles stored as f32 allow.
void expectPoint(const RigidTransform& t, const double p[3], double x, double y, double z, const char* what)
{
    const double q[3] = {t.r[0][0] * p[0] + t.r[0][1] * p[1] + t.r[0][2] * p[2] + t.t[0],
                         t.r[1][0] * p[0] + t.r[1][1] * p[1] + t.r[1][2] * p[2] + t.t[1],
                         t.r[2][0] * p[0] + t.r[2][1] * p[1] + t.r[2][2] * p[2] + t.t[2]};
    EXPECT_NEAR(q[0], x, 1e-6) << what;
    EXPECT_NEAR(q[1], y, 1e-6) << what;
    EXPECT_NEAR(q[2], z, 1e-6) << what;
}

TEST(Posing, BindAnglesTurnAboutZThenXThenY)
{
    // Each angle alone, then all three: a point on x is turned about z first.
    const double x[3] = {1, 0, 0};
    expectPoint(bindLocalTransform({0, 0, float(kQuarter)}, {0, 0, 0}), x, 0, 1, 0, "z");
    expectPoint(bindLocalTransform({float(kQuarter), 0, 0}, {0, 0, 0}), x, 1, 0, 0, "x leaves x");
    expectPoint(bindLocalTransform({0, float(kQuarter), 0}, {0, 0, 0}), x, 0, 0, -1, "y");
    // z: x -> y; then x: y -> z; then y: z -> x. Moved by the position last.
    const RigidTransform all = bindLocalTransform({float(kQuarter), float(kQuarter), float(kQuarter)}, {1, 2, 3});
    const double close = 1e-6;  // the angles are f32
    const double q[3] = {all.r[0][0] + all.t[0], all.r[1][0] + all.t[1], all.r[2][0] + all.t[2]};
    EXPECT_NEAR(q[0], 2, close);
    EXPECT_NEAR(q[1], 2, close);
    EXPECT_NEAR(q[2], 3, close);
}

TEST(Posing, AKeyQuaternionStandsForTheInverseRotation)
{
    // (0, 0, sin 45°, cos 45°) is a quarter turn about z in the usual
    // reading; the key means the opposite turn: x goes to -y.
    const float s = std::sqrt(0.5f);
    double r[3][3];
    keyRotationMatrix(Quat{0, 0, s, s}, r);
    EXPECT_NEAR(r[0][0], 0, 1e-6);
    EXPECT_NEAR(r[1][0], -1, 1e-6);
    EXPECT_NEAR(r[0][1], 1, 1e-6);
}

TEST(Posing, ComposeAppliesTheRightHandFirstAndInverseUndoesIt)
{
    const RigidTransform a = bindLocalTransform({0.3f, -1.1f, 2.0f}, {1, 2, 3});
    const RigidTransform b = bindLocalTransform({-0.7f, 0.4f, 0.1f}, {-4, 0.5f, 2});
    const RigidTransform ab = compose(a, b);
    const double p[3] = {0.25, -2, 7};
    // B first: (A∘B)(p) = A(B(p)).
    const double bp[3] = {b.r[0][0] * p[0] + b.r[0][1] * p[1] + b.r[0][2] * p[2] + b.t[0],
                          b.r[1][0] * p[0] + b.r[1][1] * p[1] + b.r[1][2] * p[2] + b.t[1],
                          b.r[2][0] * p[0] + b.r[2][1] * p[1] + b.r[2][2] * p[2] + b.t[2]};
    const double abp[3] = {a.r[0][0] * bp[0] + a.r[0][1] * bp[1] + a.r[0][2] * bp[2] + a.t[0],
                           a.r[1][0] * bp[0] + a.r[1][1] * bp[1] + a.r[1][2] * bp[2] + a.t[1],
                           a.r[2][0] * bp[0] + a.r[2][1] * bp[1] + a.r[2][2] * bp[2] + a.t[2]};
    expectPoint(ab, p, abp[0], abp[1], abp[2], "compose");
    expectPoint(compose(inverse(ab), ab), p, p[0], p[1], p[2], "inverse");
}

// Two bones: a root at the origin and a child one metre up; a motion that
// turns the root a quarter about z (keys 0 and 1: none, then a quarter).
struct Rig {
    ModelContainer* model;
    ModelHandle handle;
    Skeleton* skeleton;
};

Rig twoBoneRig()
{
    Rig rig{nullptr, createModelContainer(), nullptr};
    rig.model = rig.handle.get();
    rig.skeleton = ensureSkeleton(*rig.model);
    Skeleton& s = *rig.skeleton;
    s.bones.resize(2);
    s.bones[0].name = "root";
    s.bones[1].name = "child";
    s.bones[1].parent = 0;
    s.bones[1].bindPosition = Vec3{0, 1, 0};
    for (Bone& bone : s.bones)
        bone.hasBindPose = true;
    s.parentsFirst = {0, 1};
    s.rootCount = 1;
    computeBindTransforms(s);
    MotionSource source;
    source.trackBones = {"root"};
    source.trackToBone = {0};
    source.applicable = true;
    s.sources.push_back(source);
    Motion turn;
    turn.name = "turn";
    turn.keyCount = 2;
    const float k = std::sqrt(0.5f);
    turn.rotations = {Quat{0, 0, 0, 1}, Quat{0, 0, -k, k}};  // the key of a positive quarter about z
    turn.translations = {Vec3{0, 0, 0}};
    turn.tracks = {TrackKeys{0, 2, 0, 1}};
    s.motions.push_back(turn);
    return rig;
}

// A record of vertices with links of one count, in container axes (y negated).
void addRecord(ModelContainer& model, uint32_t links, const std::vector<Vec3>& filePositions,
               const std::vector<uint16_t>& bones, const std::vector<float>& weights)
{
    MeshRecord& record = model.meshes[model.meshCount++];
    record.vertexCount = static_cast<uint32_t>(filePositions.size());
    allocateBlock(model, record.vertexCount, record.vertices);
    allocateBlock(model, record.vertexCount, record.normals);
    for (uint32_t v = 0; v < record.vertexCount; ++v) {
        record.vertices[v] = MeshVertex{filePositions[v].x, -filePositions[v].y, filePositions[v].z, 0, 0};
        record.normals[v] = Vec3{0, -1, 0};  // +y in the file
    }
    VertexLinks vertexLinks;
    vertexLinks.linksPerVertex = links;
    vertexLinks.bones = bones;
    vertexLinks.weights = weights;
    model.skeleton->meshLinks.push_back(vertexLinks);
}

std::vector<Vec3> skinned(const Rig& rig, uint32_t record, const Motion* motion, double key)
{
    std::vector<RigidTransform> worlds(rig.skeleton->bones.size());
    std::vector<BoneMatrix> matrices(boneMatrixCount(*rig.skeleton));
    poseSkinningMatrices(*rig.skeleton, motion, key, worlds.data(), matrices.data());
    std::vector<Vec3> positions(rig.model->meshes[record].vertexCount), normals(positions.size());
    skinMeshRecord(*rig.model, record, matrices.data(), positions.data(), normals.data());
    positions.insert(positions.end(), normals.begin(), normals.end());
    return positions;
}

TEST(Posing, ChildrenFollowTheirParentsAndSkinningSumsEveryLink)
{
    Rig rig = twoBoneRig();
    // The child's vertex sits at its bone, one up; a half-and-half vertex
    // on root and child; a vertex whose weights sum to 1.01 as stored; a
    // link to a bone past the list, which stays where it is.
    addRecord(*rig.model, 2, {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {1, 1, 0, 1, 0, 0, 0, 9},
              {0, 1, 0.5f, 0.5f, 0.51f, 0.5f, 0.5f, 0.5f});
    const Motion& turn = rig.skeleton->motions[0];
    const std::vector<Vec3> posed = skinned(rig, 0, &turn, 1);  // the root turned a quarter about z
    // Container axes: y negated. (0, 1, 0) in the file goes to (-1, 0, 0).
    EXPECT_NEAR(posed[0].x, -1, 1e-6);
    EXPECT_NEAR(posed[0].y, 0, 1e-6);
    // (1, 0, 0) goes to (0, 1, 0) with both bones.
    EXPECT_NEAR(posed[1].x, 0, 1e-6);
    EXPECT_NEAR(posed[1].y, -1, 1e-6);
    // Weights as stored: 1.01 times the turned point.
    EXPECT_NEAR(posed[2].y, -1.01, 1e-6);
    // Half turned, half at rest.
    EXPECT_NEAR(posed[3].x, 0.5, 1e-6);
    EXPECT_NEAR(posed[3].y, -0.5, 1e-6);
    // The normal (+y in the file) turns to -x, renormalised.
    EXPECT_NEAR(posed[4].x, -1, 1e-6);
    EXPECT_NEAR(posed[4].y, 0, 1e-6);
}

TEST(Posing, KeysBlendAlongTheShorterArcAndWrapPastTheLast)
{
    Rig rig = twoBoneRig();
    addRecord(*rig.model, 1, {{1, 0, 0}}, {0}, {1});
    Motion& turn = rig.skeleton->motions[0];
    struct Case {
        const char* what;
        double key;
        double angle;  // of the root about z
    };
    const Case cases[] = {
        {"first key", 0, 0}, {"halfway", 0.5, kQuarter / 2}, {"second key", 1, kQuarter},
        {"past the last, blending to the first", 1.5, kQuarter / 2}, {"a whole cycle on", 2.5, kQuarter / 2},
        {"before the start", -0.5, kQuarter / 2},
    };
    for (int flip = 0; flip < 2; ++flip) {
        if (flip) {  // the same rotation as the opposite quaternion
            Quat& q = turn.rotations[1];
            q = Quat{-q.x, -q.y, -q.z, -q.w};
        }
        for (const Case& c : cases) {
            const Vec3 p = skinned(rig, 0, &turn, c.key)[0];
            EXPECT_NEAR(p.x, std::cos(c.angle), 1e-5) << c.what << (flip ? " (opposite)" : "");
            EXPECT_NEAR(-p.y, std::sin(c.angle), 1e-5) << c.what << (flip ? " (opposite)" : "");
        }
    }
}

TEST(Posing, TheRestPoseCopiesTheStoredVerticesBitForBit)
{
    Rig rig = twoBoneRig();
    addRecord(*rig.model, 1, {{0.1f, 0.2f, 0.3f}, {1e-7f, -3, 1e9f}}, {0, 1}, {1, 1});
    std::vector<Vec3> positions(2), normals(2);
    skinMeshRecord(*rig.model, 0, nullptr, positions.data(), normals.data());
    for (uint32_t v = 0; v < 2; ++v) {
        EXPECT_EQ(std::memcmp(&positions[v], &rig.model->meshes[0].vertices[v], sizeof(Vec3)), 0);
        EXPECT_EQ(std::memcmp(&normals[v], &rig.model->meshes[0].normals[v], sizeof(Vec3)), 0);
    }
}

TEST(Posing, TheClockLoopsOrHoldsTheLastKey)
{
    Motion motion;
    motion.keyCount = 31;  // one second from the first key to the last at speed 1
    struct Case {
        const char* what;
        uint32_t flags;
        float speed;
        double seconds, key;
        bool ended;
    };
    const Case cases[] = {
        {"start", 0, 1, 0, 0, false},
        {"half a second", 0, 1, 0.5, 15, false},
        {"looping jumps back to key 0", 0, 1, 1.25, 7.5, false},
        {"twice as fast", 0, 2, 0.25, 15, false},
        {"stop at end holds the last key", kMotionStopAtEnd, 1, 5, 30, true},
        {"stop at end, before its end", kMotionStopAtEnd, 1, 0.5, 15, false},
    };
    for (const Case& c : cases) {
        motion.flags = c.flags;
        motion.speed = c.speed;
        EXPECT_NEAR(keyPositionAt(motion, c.seconds), c.key, 1e-9) << c.what;
        EXPECT_EQ(motionHasEnded(motion, c.seconds), c.ended) << c.what;
    }
    motion.keyCount = 1;
    EXPECT_EQ(keyPositionAt(motion, 3.7), 0) << "one key";
    motion.keyCount = 31;
    motion.speed = std::nanf("");
    EXPECT_EQ(keyPositionAt(motion, 1), 0) << "a speed that is no number";
}

}  // namespace
