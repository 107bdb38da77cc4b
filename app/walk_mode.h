// Walk mode (O): the first-person camera collides with the model's triangles
// and falls under gravity, for the rest of the run.
//
// The collision data, the engine's octree triangle selector over the model's
// node, is built only when walk mode is first turned on: most looks at a model
// never walk, and for a model of millions of triangles building it takes
// seconds. A model shown later in the same run (N, P) gets its own while walk
// mode is on.
#pragma once

#include <cstdint>
#include <string>

#include "app/viewer_scene.h"

// From this many triangles on building the collision data takes long enough
// (about a fifth of a second) to say so first.
constexpr uint64_t kNoticedCollisionTriangles = 200000;

// The line said on standard error before building collision data of that many
// triangles ("meshlark: building collision data for 3,920,400 triangles ...");
// empty below kNoticedCollisionTriangles.
std::string collisionDataNotice(uint64_t triangles);

// The triangles of the node's mesh, as the selector takes them.
uint64_t meshTriangles(const irr::scene::IMesh& mesh);

// Walk mode on: the node gets its selector, and the camera a collision
// response animator over it. Nothing happens without a node or when walk mode
// is on already.
void enterWalkMode(ViewerScene& scene);

// After the model's node was made anew: while walk mode is on, the new node
// gets its selector and the camera collides with it.
void renewCollisionData(ViewerScene& scene);
