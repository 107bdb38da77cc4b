// The viewer's scene set up on the engine's null device, for tests that look
// at the scene and drive the render loop's keys and the cameras without a
// window; and the engine's vectors printed readably in test messages.
#pragma once

#include <ostream>

#include "app/key_state_receiver.h"
#include "app/viewer_scene.h"
#include "tests/support/run_program.h"

struct NullScene {
    // Sets up the scene of the model in a scratch working directory, so that
    // nothing the set-up writes lands in the test's folder.
    explicit NullScene(const ModelContainer& model);
    // Drops the device; the builder's mesh goes last.
    ~NullScene();
    NullScene(const NullScene&) = delete;
    NullScene& operator=(const NullScene&) = delete;

    TempDir workDir;
    KeyStateReceiver keys;
    SceneMeshBuilder builder;
    ViewerScene scene;
};


namespace irr::core {
inline void PrintTo(const vector3df& v, std::ostream* out)
{
    *out << '(' << v.X << ", " << v.Y << ", " << v.Z << ')';
}
inline void PrintTo(const vector2df& v, std::ostream* out)
{
    *out << '(' << v.X << ", " << v.Y << ')';
}
}  // namespace irr::core
