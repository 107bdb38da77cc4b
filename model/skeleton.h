// The skeleton of a skinned model: bones and their bind pose, the bone links
// of every vertex, the motion references the model names and the motions
// read for it.
//
// A model container holds at most one skeleton (ModelContainer::skeleton),
// made by the skeleton reader for models with a bone list and released with
// the container. Everything is kept as the files store it: bind angles and
// positions as read, link weights as stored (the derived weight of the last
// link is 1 minus the stored ones, never clamped or renormalised), motion
// keys decoded but not resampled. Positions here are in the file's
// coordinates (y not negated), unlike the container's vertices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model_container.h"

// A rotation key: the quaternion (x, y, z, w) as stored (see posing.h for
// how it is read as a matrix).
struct Quat {
    float x, y, z, w;
};

// p' = r·p + t, with column vectors.
struct RigidTransform {
    double r[3][3];
    double t[3];
};

struct Bone {
    std::string name;
    int32_t parent = -1;      // index into Skeleton::bones, -1 for a root
    Vec3 bindRotation{};      // rx, ry, rz in radians, as read
    Vec3 bindPosition{};      // in the parent's space, as read
    bool hasBindPose = false; // false when the IK data holds no record for the bone
    RigidTransform bindLocal{};         // L: bone space to parent space
    RigidTransform bindWorld{};         // W: bone space to model space
    RigidTransform bindWorldInverse{};  // W⁻¹
};

// The bone links of one mesh record's vertices: linksPerVertex entries per
// vertex, vertex after vertex.
struct VertexLinks {
    uint32_t linksPerVertex = 0;  // 1 to 4; 0 when the record has no links
    std::vector<uint16_t> bones;  // as stored; may name no bone of the list
    std::vector<float> weights;   // stored weights, the last one derived
    uint32_t verticesPastBones = 0;  // vertices with a link past the bone list
};

// One motion file, or the model's own embedded motions.
struct MotionSource {
    std::string path;                     // the file; empty for embedded motions
    std::string layer;                    // the game folder layer it was found in: "" for the model's own
    std::vector<std::string> trackBones;  // bone name of each track, in track order
    std::vector<int32_t> trackToBone;     // the model bone each track drives, or -1
    bool read = false;        // tried already: a later loadMotions passes it over
    bool readable = false;    // its motions were read
    bool applicable = false;  // some track drives a bone of the model
};

// A motion reference as the model stores it, and the files it named.
struct MotionReference {
    std::string stored;
    std::vector<uint32_t> sources;  // indices into Skeleton::sources; empty when unresolved
};

// The keys of one track: keyCount entries, or one for a constant.
struct TrackKeys {
    uint32_t firstRotation = 0;
    uint32_t rotationCount = 0;
    uint32_t firstTranslation = 0;
    uint32_t translationCount = 0;  // a constant replaces the bind position
};

// Motion definition flags.
constexpr uint32_t kMotionFx = 1u << 0;
constexpr uint32_t kMotionStopAtEnd = 1u << 1;

// Editor motions (.skl, .skls) keep their channels as the editor stores
// them: curves of keys in seconds, evaluated at each frame's time
// (model/posing.h). Key shapes and the behaviours outside the keys:
enum : uint8_t {
    kShapeTcb = 0,
    kShapeHermite = 1,
    kShapeBezier = 2,
    kShapeLinear = 3,
    kShapeStepped = 4,
    kShapeBezier2d = 5,
};
enum : uint8_t {
    kBehaviourReset = 0,
    kBehaviourConstant = 1,
    kBehaviourRepeat = 2,
    kBehaviourOscillate = 3,
    kBehaviourOffsetRepeat = 4,
    kBehaviourLinear = 5,
};

struct EnvelopeKey {
    float value = 0;  // metres or radians
    float time = 0;   // seconds
    uint8_t shape = kShapeStepped;
    float tension = 0, continuity = 0, bias = 0;
    float p[4] = {};  // slopes or handles, by shape
};

// One channel of a track: keys [firstKey, firstKey + keyCount) of Motion::envelopeKeys.
struct Envelope {
    uint8_t pre = kBehaviourConstant, post = kBehaviourConstant;
    uint32_t firstKey = 0, keyCount = 0;
};

// The channels of an editor track, in the file's order.
constexpr uint32_t kEnvelopesPerTrack = 6;  // offset x, y, z, angle y, angle x, angle z
constexpr uint8_t kTrackWorldOrientation = 1u << 0;

struct Motion {
    std::string name;  // the definition's name, the one to show and look up
    uint32_t keyCount = 0;
    float speed = 1;
    double keysPerSecond = 30;  // the motion's clock at speed 1: 30 for OMF motions, an editor motion's own rate
    uint32_t flags = 0;
    uint32_t source = 0;  // index into Skeleton::sources
    std::vector<TrackKeys> tracks;  // in track order
    std::vector<Quat> rotations;
    std::vector<Vec3> translations;

    // An editor motion: keyCount frames from firstFrame at keysPerSecond,
    // kEnvelopesPerTrack envelopes per track of the source, no OMF keys.
    bool editor = false;
    std::string alias;  // the name stored in an .skl, which shows the file's name
    uint16_t version = 0;
    uint32_t firstFrame = 0;
    std::vector<uint8_t> trackFlags;  // per track
    std::vector<Envelope> envelopes;
    std::vector<EnvelopeKey> envelopeKeys;
};

struct Skeleton {
    std::vector<Bone> bones;
    std::vector<uint32_t> parentsFirst;  // every bone index, each parent before its children
    uint32_t rootCount = 0;
    std::vector<VertexLinks> meshLinks;  // by mesh record index
    bool hasReferences = false;          // the model names its motions (chunk 19 or 24)
    std::vector<MotionReference> references;
    std::vector<MotionSource> sources;
    std::vector<Motion> motions;  // in reference order
};

// The container's skeleton, made empty when it has none yet; null when
// memory is short.
Skeleton* ensureSkeleton(ModelContainer& model);

// Releases the container's skeleton, if any.
void dropSkeleton(ModelContainer& model);

// True when the motion's source maps some track to a bone of the model.
bool motionApplies(const Skeleton& skeleton, const Motion& motion);

// The first motion whose name equals name but for ASCII case, in reference
// order; failing that, the first editor motion whose stored name does; or null.
const Motion* findMotion(const Skeleton& skeleton, const char* name);

// The same among the motions from index first on (those of files added
// after the model's own), or null.
const Motion* findMotionFrom(const Skeleton& skeleton, const char* name, size_t first);
