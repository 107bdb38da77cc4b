// The motions of a skeleton model, played in the window, and its bones.
//
//   K      plays and pauses the current motion (the first one at first)
//   ] [    select the next and the previous motion of all the model's motions,
//          in reference order, and play it
//   . ,    step one key forward and back while paused
//   B      shows and hides the bones: a line from each bone to its parent,
//          drawn over the model so that it never hides them
//   = -    double and halve the playback speed, from 1/16 to 16 times
//   R      the current motion loops if its file has it stop at its end, or
//          stops at its end if it loops; R again gives back the file's way
//
// The model opens in its rest pose, still. The first of these keys reads the
// motion files the model names, which are read only when first needed. From
// the first selection on the model shows through a node of its own, whose
// copy of the mesh is skinned on the CPU whenever the pose changes (the
// normals turn with the surface). The octree node keeps the rest pose: F
// frames it, walk mode collides with it, and its materials are the ones the
// posed node copies. Every selection prints one console line with the
// motion's name, its key count and the file it came from.
//
// Time runs at 30 keys a second times the motion's speed and the playback
// speed; a looping motion jumps back to its first key, a motion with the
// stop-at-end flag holds its last one.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/model_container.h"
#include "model/posing.h"
#include "model/skeleton.h"

struct ViewerScene;

struct MotionPlayback {
    bool motionsRead = false;
    int32_t motion = -1;     // index into the skeleton's motions; -1 until one is selected
    bool playing = false;
    double keyPosition = 0;  // the pose shown: keys from the motion's start
    double seconds = 0;      // playback time of the motion, at speed 1
    irr::u32 lastTime = 0;   // device time of the last frame played
    bool poseChanged = false;
    bool bonesShown = false;
    double skinningMilliseconds = 0;  // posing and skinning the last pose took
    int speedPower = 0;        // = and -: played 2^speedPower times as fast; kept across motions
    bool loopingFlipped = false;  // R: the current motion loops or stops otherwise than its file says
    // Scratch, sized for the model once.
    std::vector<RigidTransform> worlds;  // posed world transforms of the bones
    std::vector<BoneMatrix> matrices;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    irr::scene::SMesh* posedMesh = nullptr;  // the playback's own reference
};

// The keys, acting once per press.
constexpr irr::EKEY_CODE kPlayKey = irr::KEY_KEY_K;
constexpr irr::EKEY_CODE kNextMotionKey = irr::KEY_OEM_6;      // ]
constexpr irr::EKEY_CODE kPreviousMotionKey = irr::KEY_OEM_4;  // [
constexpr irr::EKEY_CODE kStepForwardKey = irr::KEY_PERIOD;
constexpr irr::EKEY_CODE kStepBackKey = irr::KEY_COMMA;
constexpr irr::EKEY_CODE kBonesKey = irr::KEY_KEY_B;
constexpr irr::EKEY_CODE kFasterKey = irr::KEY_PLUS;  // the = key, + with Shift
constexpr irr::EKEY_CODE kSlowerKey = irr::KEY_MINUS;
constexpr irr::EKEY_CODE kLoopingKey = irr::KEY_KEY_R;

// The playback speed's bounds: 1/16 to 16 times.
constexpr int kSlowestSpeedPower = -4;
constexpr int kFastestSpeedPower = 4;

// K: plays or pauses; the first press selects the first motion. A motion with
// the stop-at-end flag that has ended starts again from its first key.
void playOrPause(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, irr::u32 now);

// ] and [: the next or previous motion (step 1 or -1, wrapping), played from
// its first key.
void selectMotion(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, int step, irr::u32 now);

// . and ,: one key forward or back (step 1 or -1) while paused; the first
// press selects the first motion, paused at its first key.
void stepKey(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, int step);

// Plays the motion from its first key, with its selection line.
void playMotion(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, uint32_t motion, irr::u32 now);

// Plays the first motion of that name (any ASCII case, in reference order);
// false, with one line on standard error naming it, when the model has none.
bool playMotionNamed(MotionPlayback& playback, ViewerScene& scene, ModelContainer& model, const std::string& name,
                     irr::u32 now);

// = and -: the playback speed doubled (step 1) or halved (step -1), within its
// bounds, with a console line. The pose shown stays where it is.
void changeSpeed(MotionPlayback& playback, int step);

// R: the current motion loops or stops at its end, the other way than its
// file says, or as its file says again; with a console line. One that stood
// at its end and now loops plays on.
void toggleLooping(MotionPlayback& playback, const ModelContainer& model, irr::u32 now);

// "1x", "4x", "1/16x".
std::string speedText(int speedPower);

// B.
void toggleBones(MotionPlayback& playback, const ModelContainer& model);

// Every frame before drawing: advances the clock while playing and skins the
// posed mesh when the pose changed.
void advancePlayback(MotionPlayback& playback, const ModelContainer& model, irr::u32 now);

// Every frame after the scene is drawn, while the bones are shown: lines
// from each bone to its parent and a small cross at each bone, sized by the
// model's size (the length of its rest pose's box diagonal).
void drawBones(const MotionPlayback& playback, irr::video::IVideoDriver& driver, const ModelContainer& model,
               float modelSize);

// Back to the rest pose through the octree node, the posed node gone; for a
// model that replaces the one shown.
void stopPlayback(MotionPlayback& playback, ViewerScene& scene);

// The console line of a selection: "Motion 2 of 8: f1_draw, 30 keys, from
// PATH" (or ", embedded in the model"; ", which drives none of the model's
// bones" when no track finds its bone).
std::string selectionLine(const Skeleton& skeleton, uint32_t motion);

// The panel's line about playback: the motion's name, the key shown, of how
// many, and whether it plays; empty before the first selection.
std::wstring playbackPanelLine(const MotionPlayback& playback, const ModelContainer& model);

// The panel's line about the playback speed and, while a motion is
// selected, whether it loops: "speed: 2x, loops (R)"; empty at speed 1
// before the first selection.
std::wstring playbackSpeedPanelLine(const MotionPlayback& playback, const ModelContainer& model);

// One key forward or back from a key position, over the keys of the motion:
// a looping motion wraps around, one that stops at its end stays within them.
double steppedKeyPosition(const Motion& motion, double keyPosition, int step);

// The playback time at which the motion stands at a key position (speed taken
// into account); 0 where the speed gives none.
double secondsAtKey(const Motion& motion, double keyPosition);

// A mesh of its own with the same buffers (vertices, indices, bounding box).
irr::scene::SMesh* copyOfMesh(const irr::scene::IMesh& mesh);
