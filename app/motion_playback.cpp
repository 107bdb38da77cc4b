/*
 * Plays a skeleton's motions on the shown model. Selecting a motion resets time to its first key
 * and sizes scratch arrays for bone worlds, skinning matrices and vertices. On the first selection
 * it also copies the scene mesh into a posed node that replaces the octree node on screen. Each
 * frame advancePlayback turns elapsed milliseconds, scaled by a power-of-two speed, into seconds
 * and a key position, and re-skins only when the pose changed, writing positions and normals into
 * the posed copy. R flips the stop-at-end flag only in the timing copy used for play, and
 * stopPlayback removes the posed node and resets everything except the bone display and the speed.
 */
#include "app/motion_playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/run_context.h"
#include "app/viewer_scene.h"
#include "formats/skeleton/motion_references.h"
#include "textures/texture_preparation.h"

using irr::core::vector3df;

namespace {

// ARGB, fully opaque.
const irr::video::SColor kBoneColour(0xFFFFE040);  // a warm yellow, seen on grey and on the sky
// Every bone gets a small cross, its arms this share of the model's size (a
// root's twice that), so that bones at one place, or a lone root, show too.
const float kJointMarkShare = 0.015f;

bool hasMotions(const ModelContainer& model) { return model.skeleton && !model.skeleton->motions.empty(); }

// Indexes without a check, so playback.motion must be a valid index into the model's motions, as
// showMotion leaves it.
const Motion& currentMotion(const MotionPlayback& playback, const ModelContainer& model)
{
    return model.skeleton->motions[static_cast<size_t>(playback.motion)];
}

// The motion as it is played: its flags with R's change. Only what times the
// motion is copied, not its keys.
Motion playedTiming(const MotionPlayback& playback, const Motion& motion)
{
    // Only the key count, speed, keys per second and flags are set, so the copy serves the timing
    // calls but is never posed; posing takes the file's own motion.
    Motion timing;
    timing.keyCount = motion.keyCount;
    timing.speed = motion.speed;
    timing.keysPerSecond = motion.keysPerSecond;
    // XOR flips that one bit: a motion whose file says it loops plays as stopping at its end and
    // the other way round, with the other flags kept.
    timing.flags = playback.loopingFlipped ? motion.flags ^ kMotionStopAtEnd : motion.flags;
    return timing;
}

bool playedLooping(const MotionPlayback& playback, const Motion& motion)
{
    return !(playedTiming(playback, motion).flags & kMotionStopAtEnd);
}

// Two to the power speedPower: -2 gives a quarter of the speed, 3 eight times it.
double speedFactor(const MotionPlayback& playback) { return std::ldexp(1.0, playback.speedPower); }

uint32_t mostVertices(const ModelContainer& model)
{
    uint32_t most = 0;
    for (uint32_t r = 0; r < model.meshCount; ++r)
        most = std::max(most, model.meshes[r].vertexCount);
    return most;
}

// Vertex scratch is as long as the largest record so any record can be skinned into it; worlds
// match the bone count, which advancePlayback and drawBones test to know bone worlds are ready.
void sizeScratch(MotionPlayback& playback, const ModelContainer& model)
{
    const Skeleton& skeleton = *model.skeleton;
    playback.worlds.resize(skeleton.bones.size());
    playback.matrices.resize(boneMatrixCount(skeleton));
    playback.positions.resize(mostVertices(model));
    playback.normals.resize(mostVertices(model));
}

// The model shows through a node of its own from the first selection on,
// with the octree node's materials; the octree node keeps the rest pose.
void showPosedNode(MotionPlayback& playback, ViewerScene& scene)
{
    // Runs once per model: later selections find the posed node already there.
    if (scene.posedNode || !scene.octreeNode || !scene.octreeNode->getMesh())
        return;
    playback.posedMesh = copyOfMesh(*scene.octreeNode->getMesh());
    scene.posedNode = scene.sceneManager->addMeshSceneNode(playback.posedMesh);
    if (!scene.posedNode)
        return;
    // Materials are copied by index up to the shorter count, so textures and shading match the
    // octree node's.
    const irr::u32 shared = std::min(scene.posedNode->getMaterialCount(), scene.octreeNode->getMaterialCount());
    for (irr::u32 i = 0; i < shared; ++i)
        scene.posedNode->getMaterial(i) = scene.octreeNode->getMaterial(i);
    // Motions move parts far out of the rest pose's box (HUD motions park
    // hidden parts metres away): the node is never culled by it.
    scene.posedNode->setAutomaticCulling(irr::scene::EAC_OFF);
    // Hiding the octree node leaves only the posed copy on screen.
    scene.octreeNode->setVisible(false);
}

// A selection: the motion from its first key, playing or paused, and its
// console line.
void showMotion(MotionPlayback& playback, ViewerScene& scene, const ModelContainer& model, int32_t motion,
                bool play, irr::u32 now)
{
    // Each selection starts from the file's own looping, with R's flip undone, and poseChanged
    // makes the next advance skin the first key even while paused.
    playback.motion = motion;
    playback.keyPosition = 0;
    playback.seconds = 0;
    playback.playing = play;
    playback.lastTime = now;
    playback.poseChanged = true;
    playback.loopingFlipped = false;
    sizeScratch(playback, model);
    showPosedNode(playback, scene);
    say("%s\n", selectionLine(*model.skeleton, static_cast<uint32_t>(motion)).c_str());
}

bool sayWhenNothingToPlay(const ModelContainer& model)
{
    if (hasMotions(model))
        return false;
    std::fprintf(stderr, "meshlark: no motion to play: %s\n",
                 model.skeleton ? "the model names none that could be read" : "the model has no skeleton");
    return true;
}

// The skinned positions and normals of one record into its buffer, y back to
// the file's axes as the engine sees them.
void fillBuffer(irr::scene::IMeshBuffer& buffer, const Vec3* positions, const Vec3* normals, uint32_t count)
{
    // The cast holds because the posed buffers come from copyOfMesh, whose SMeshBuffer holds
    // S3DVertex; only as many vertices as both the record and the buffer have are written.
    auto* vertices = static_cast<irr::video::S3DVertex*>(buffer.getVertices());
    const uint32_t shared = std::min(count, buffer.getVertexCount());
    for (uint32_t k = 0; k < shared; ++k) {
        vertices[k].Pos.set(positions[k].x, -positions[k].y, positions[k].z);
        vertices[k].Normal.set(normals[k].x, -normals[k].y, normals[k].z);
    }
    // Marking the vertices dirty has the driver upload them anew where it keeps them in hardware
    // buffers.
    buffer.setDirty(irr::scene::EBT_VERTEX);
}

// Poses the bones and skins every record that has bone links; the others
// keep the rest pose they were copied with.
void skinPosedMesh(MotionPlayback& playback, const ModelContainer& model)
{
    // The time taken is kept for the panel line.
    const auto started = std::chrono::steady_clock::now();
    const Skeleton& skeleton = *model.skeleton;
    // Matrices for every bone at the fractional key position, from the file's motion, since the
    // timing copy has no keys.
    poseSkinningMatrices(skeleton, &currentMotion(playback, model), playback.keyPosition, playback.worlds.data(),
                         playback.matrices.data());
    if (playback.posedMesh) {
        const uint32_t records = std::min<uint32_t>(model.meshCount, playback.posedMesh->getMeshBufferCount());
        for (uint32_t r = 0; r < records; ++r) {
            // A record past the link list, or with no links per vertex, is skipped and keeps the
            // rest pose it was copied with.
            if (r >= skeleton.meshLinks.size() || skeleton.meshLinks[r].linksPerVertex == 0)
                continue;
            skinMeshRecord(model, r, playback.matrices.data(), playback.positions.data(), playback.normals.data());
            fillBuffer(*playback.posedMesh->getMeshBuffer(r), playback.positions.data(), playback.normals.data(),
                       model.meshes[r].vertexCount);
        }
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    playback.skinningMilliseconds = took.count();
}

vector3df positionOf(const RigidTransform& world)
{
    return vector3df(static_cast<float>(world.t[0]), static_cast<float>(world.t[1]), static_cast<float>(world.t[2]));
}

void drawJointMark(irr::video::IVideoDriver& driver, const vector3df& at, float size)
{
    driver.draw3DLine(at - vector3df(size, 0, 0), at + vector3df(size, 0, 0), kBoneColour);
    driver.draw3DLine(at - vector3df(0, size, 0), at + vector3df(0, size, 0), kBoneColour);
    driver.draw3DLine(at - vector3df(0, 0, size), at + vector3df(0, 0, size), kBoneColour);
}

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string keyText(double key)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", key);
    return text;
}

}  // namespace

void playOrPause(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, irr::u32 now)
{
    if (sayWhenNothingToPlay(model))
        return;
    // Play with nothing selected starts motion 0 playing.
    if (playback.motion < 0) {
        showMotion(playback, scene, model, 0, true, now);
        return;
    }
    const Motion motion = playedTiming(playback, currentMotion(playback, model));
    playback.playing = !playback.playing;
    playback.lastTime = now;
    // Resuming a motion that stood at its end starts it over from key 0 instead of staying on its
    // last key.
    if (playback.playing && motionHasEnded(motion, playback.seconds)) {
        playback.seconds = 0;
        playback.keyPosition = 0;
        playback.poseChanged = true;
    }
}

void selectMotion(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, int step, irr::u32 now)
{
    if (sayWhenNothingToPlay(model))
        return;
    const int32_t count = static_cast<int32_t>(model.skeleton->motions.size());
    // With nothing selected, next starts at the first motion and previous at the last; otherwise
    // the index wraps both ways: -1 among 5 motions becomes ((-1 % 5) + 5) % 5 = 4.
    int32_t next = playback.motion < 0 ? (step > 0 ? 0 : count - 1) : playback.motion + step;
    next = ((next % count) + count) % count;
    showMotion(playback, scene, model, next, true, now);
}

void stepKey(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, int step)
{
    if (sayWhenNothingToPlay(model))
        return;
    if (playback.motion < 0) {
        // A time of 0 does no harm: the motion shows paused, and playOrPause sets lastTime when
        // play begins.
        showMotion(playback, scene, model, 0, false, 0);
        return;
    }
    const Motion motion = playedTiming(playback, currentMotion(playback, model));
    // Stepping pauses, and seconds follow the new key, so a later play goes on from it.
    playback.playing = false;
    playback.keyPosition = steppedKeyPosition(motion, playback.keyPosition, step);
    playback.seconds = secondsAtKey(motion, playback.keyPosition);
    playback.poseChanged = true;
}

void playMotion(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, uint32_t motion, irr::u32 now)
{
    // An index out of range is ignored without a message.
    if (hasMotions(model) && motion < model.skeleton->motions.size())
        showMotion(playback, scene, model, static_cast<int32_t>(motion), true, now);
}

bool playMotionNamed(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, const std::string& name,
                     irr::u32 now)
{
    const Motion* found = model.skeleton ? findMotion(*model.skeleton, name.c_str()) : nullptr;
    if (!found) {
        std::fprintf(stderr, "meshlark: no motion named %s: %s\n", oneLineText(name).c_str(),
                     !model.skeleton                       ? "the model has no skeleton"
                     : model.skeleton->motions.empty() ? "the model names none that could be read"
                                                           : "none of the model's motions has that name");
        return false;
    }
    // The index is the found motion's distance from the start of the motions array.
    playMotion(playback, scene, model, static_cast<uint32_t>(found - model.skeleton->motions.data()), now);
    return true;
}

void changeSpeed(MotionPlayback& playback, int step)
{
    // Clamped to the slowest and fastest powers, with the console line saying when a bound is
    // reached.
    playback.speedPower = std::min(std::max(playback.speedPower + step, kSlowestSpeedPower), kFastestSpeedPower);
    const bool bound = playback.speedPower == kSlowestSpeedPower || playback.speedPower == kFastestSpeedPower;
    say("Playback speed: %s%s\n", speedText(playback.speedPower).c_str(),
        !bound ? "" : playback.speedPower < 0 ? " (the slowest)" : " (the fastest)");
}

void toggleLooping(MotionPlayback& playback, const ModelContainer& model, irr::u32 now)
{
    if (sayWhenNothingToPlay(model))
        return;
    if (playback.motion < 0) {
        std::fprintf(stderr, "meshlark: no motion to loop: none is selected yet\n");
        return;
    }
    const Motion& motion = currentMotion(playback, model);
    // Whether the motion had ended is judged with the timing as it was before the flip.
    const bool ended = motionHasEnded(playedTiming(playback, motion), playback.seconds);
    playback.loopingFlipped = !playback.loopingFlipped;
    // The pose stays; time goes on from it the new way, and a motion that
    // stood at its end plays on when it now loops.
    playback.seconds = secondsAtKey(motion, playback.keyPosition);
    if (ended && playedLooping(playback, motion)) {
        playback.playing = true;
        playback.lastTime = now;
    }
    const bool fileLoops = !(motion.flags & kMotionStopAtEnd);
    say("Motion %s: %s\n", oneLineText(motion.name).c_str(),
        !playback.loopingFlipped ? (fileLoops ? "loops, as its file says" : "stops at its end, as its file says")
        : fileLoops              ? "stops at its end (its file says it loops)"
                                 : "loops (its file says it stops at its end)");
}

std::string speedText(int speedPower)
{
    // -3 gives "1/8x", 0 gives "1x" and 2 gives "4x".
    const std::string times = std::to_string(1L << std::abs(speedPower));
    return (speedPower < 0 ? "1/" + times : times) + "x";
}

void toggleBones(MotionPlayback& playback, const ModelContainer& model)
{
    if (!model.skeleton || model.skeleton->bones.empty()) {
        std::fprintf(stderr, "meshlark: no bones to show: the model has no skeleton\n");
        return;
    }
    playback.bonesShown = !playback.bonesShown;
}

void advancePlayback(MotionPlayback& playback, const ModelContainer& model, irr::u32 now)
{
    if (!model.skeleton)
        return;
    if (playback.motion < 0) {
        // The bones of the rest pose, for B.
        if (playback.bonesShown && playback.worlds.size() != model.skeleton->bones.size()) {
            sizeScratch(playback, model);
            poseBoneWorlds(*model.skeleton, nullptr, 0, playback.worlds.data());
        }
        return;
    }
    const Motion motion = playedTiming(playback, currentMotion(playback, model));
    if (playback.playing) {
        // Wall time since the last frame times the speed factor: 40 ms at speed power 1 adds 0.08
        // seconds.
        playback.seconds += (now - playback.lastTime) / 1000.0 * speedFactor(playback);
        playback.lastTime = now;
        const double key = keyPositionAt(motion, playback.seconds);
        // poseChanged accumulates, so a change set by a selection or a step is not lost here.
        playback.poseChanged = playback.poseChanged || key != playback.keyPosition;
        playback.keyPosition = key;
        // A motion that stops at its end holds its last key.
        if (motionHasEnded(motion, playback.seconds))
            playback.playing = false;
    }
    if (playback.poseChanged)
        skinPosedMesh(playback, model);
    playback.poseChanged = false;
}

void drawBones(const MotionPlayback& playback, irr::video::IVideoDriver& driver, const ModelContainer& model,
               float modelSize)
{
    if (!playback.bonesShown || !model.skeleton || playback.worlds.size() != model.skeleton->bones.size())
        return;
    const std::vector<Bone>& bones = model.skeleton->bones;
    // Over the model, never hidden by it.
    driver.clearZBuffer();
    // Identity world transform: bone positions are drawn as they are.
    driver.setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    irr::video::SMaterial lines;
    lines.Lighting = false;
    lines.Thickness = 2.0f;
    driver.setMaterial(lines);
    // Marks scale with the model: a model size of 2 gives arms of 0.03, and 0.06 for roots.
    const float mark = modelSize * kJointMarkShare;
    for (size_t b = 0; b < bones.size(); ++b) {
        const vector3df at = positionOf(playback.worlds[b]);
        const int32_t parent = bones[b].parent;
        // A parent index outside the bones counts as a root, so no line is drawn to a bone that
        // does not exist.
        const bool root = parent < 0 || static_cast<size_t>(parent) >= bones.size();
        if (!root)
            driver.draw3DLine(positionOf(playback.worlds[static_cast<size_t>(parent)]), at, kBoneColour);
        drawJointMark(driver, at, root ? 2 * mark : mark);
    }
}

void stopPlayback(MotionPlayback& playback, ViewerScene& scene)
{
    // The node holds its own reference to the posed mesh, so removing it and dropping this one
    // lets the copy go.
    if (scene.posedNode) {
        scene.posedNode->remove();
        scene.posedNode = nullptr;
    }
    if (playback.posedMesh)
        playback.posedMesh->drop();
    if (scene.octreeNode)
        scene.octreeNode->setVisible(true);
    const bool bonesShown = playback.bonesShown;
    const int speedPower = playback.speedPower;
    // A fresh MotionPlayback clears the selection and the scratch; only B's bone display and the
    // speed carry over.
    playback = MotionPlayback{};
    playback.bonesShown = bonesShown;
    playback.speedPower = speedPower;
}

std::string selectionLine(const Skeleton& skeleton, uint32_t motion)
{
    const Motion& shown = skeleton.motions[motion];
    std::string line = "Motion " + std::to_string(motion + 1) + " of " + std::to_string(skeleton.motions.size()) +
                       ": " + oneLineText(shown.name) + ", " + std::to_string(shown.keyCount) +
                       (shown.keyCount == 1 ? " key" : " keys");
    // A source index past the source list counts as embedded, like an empty path.
    const std::string& file = shown.source < skeleton.sources.size() ? skeleton.sources[shown.source].path : "";
    line += file.empty() ? ", embedded in the model" : ", from " + oneLineText(file);
    if (!motionApplies(skeleton, shown))
        line += ", which drives none of the model's bones";
    return line;
}

std::wstring playbackPanelLine(const MotionPlayback& playback, const ModelContainer& model)
{
    if (playback.motion < 0 || !hasMotions(model))
        return L"";
    const Motion& motion = currentMotion(playback, model);
    const bool ended = motionHasEnded(playedTiming(playback, motion), playback.seconds);
    // A motion that is not playing reads "at its end" once its timing has ended, else "paused".
    const char* state = playback.playing ? "playing" : ended ? "at its end" : "paused";
    return L"motion: " + wide(oneLineText(motion.name)) + L", key " + wide(keyText(playback.keyPosition)) +
           L" of " + std::to_wstring(motion.keyCount) + L", " + wide(state) + L", skinned in " +
           wide(keyText(playback.skinningMilliseconds)) + L" ms";
}

std::wstring playbackSpeedPanelLine(const MotionPlayback& playback, const ModelContainer& model)
{
    const bool selected = playback.motion >= 0 && hasMotions(model);
    // Without a selection the speed line shows only when the speed is not 1x.
    if (!selected && playback.speedPower == 0)
        return L"";
    std::wstring line = L"speed: " + wide(speedText(playback.speedPower));
    if (selected) {
        line += playedLooping(playback, currentMotion(playback, model)) ? L", loops" : L", stops at its end";
        if (playback.loopingFlipped)
            line += L" (R)";
    }
    return line;
}

// From a fractional key the step goes to a whole key: from 3.4, forward gives 4 and back 3; from
// exactly 3, 4 and 2. A motion stopping at its end clamps at keys 0 and keyCount-1; a looping one
// wraps from the last to 0 and back.
double steppedKeyPosition(const Motion& motion, double keyPosition, int step)
{
    if (motion.keyCount <= 1)
        return 0;
    const double last = motion.keyCount - 1.0;
    double key = step > 0 ? std::floor(keyPosition) + 1 : std::ceil(keyPosition) - 1;
    if (motion.flags & kMotionStopAtEnd)
        return std::min(std::max(key, 0.0), last);
    if (key > last)
        key = 0;
    if (key < 0)
        key = last;
    return key;
}

// The rate is keys per second times the motion's speed; a zero or non-finite rate gives 0 seconds
// rather than dividing by it. At 30 keys per second and speed 1, key 15 is 0.5 seconds.
double secondsAtKey(const Motion& motion, double keyPosition)
{
    const double keysPerSecond = double{motion.speed} * motion.keysPerSecond;
    if (!std::isfinite(keysPerSecond) || keysPerSecond == 0)
        return 0;
    return keyPosition / keysPerSecond;
}

// Each buffer's vertices and indices are appended into a new SMeshBuffer; the mesh takes its own
// reference in addMeshBuffer, so the local one is dropped, and the caller owns the returned mesh's
// single reference.
irr::scene::SMesh* copyOfMesh(const irr::scene::IMesh& mesh)
{
    irr::scene::SMesh* copy = new irr::scene::SMesh;
    for (irr::u32 i = 0; i < mesh.getMeshBufferCount(); ++i) {
        const irr::scene::IMeshBuffer& source = *mesh.getMeshBuffer(i);
        irr::scene::SMeshBuffer* buffer = new irr::scene::SMeshBuffer;
        buffer->append(source.getVertices(), source.getVertexCount(), source.getIndices(), source.getIndexCount());
        buffer->setBoundingBox(source.getBoundingBox());
        copy->addMeshBuffer(buffer);
        buffer->drop();
    }
    copy->setBoundingBox(mesh.getBoundingBox());
    return copy;
}
