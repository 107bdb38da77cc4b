/*
 * Turns walk mode on and keeps its collision data in step with the model's node. enterWalkMode
 * builds an octree triangle selector over the node's mesh, gives it to the node, and adds a
 * collision response animator over it to the first-person camera. renewCollisionData gives that
 * animator a fresh selector after the node is remade, or removes the animator when there is no
 * node. Both build through buildCollisionData, which first prints a notice for large meshes, and
 * scene.walking gates both.
 */
#include "app/walk_mode.h"

#include <cstdio>

#include "app/info_panel.h"

using irr::core::vector3df;

namespace {

const irr::s32 kSelectorMinimalPolygons = 128;

irr::scene::ISceneNodeAnimatorCollisionResponse* collisionResponse(irr::scene::ICameraSceneNode& camera)
{
    return static_cast<irr::scene::ISceneNodeAnimatorCollisionResponse*>(
        animatorOfType(camera, irr::scene::ESNAT_COLLISION_RESPONSE));
}

// The node's new selector; the caller holds one reference, the node another.
irr::scene::ITriangleSelector* buildCollisionData(ViewerScene& scene)
{
    irr::scene::IMesh* mesh = scene.octreeNode->getMesh();
    const std::string notice = collisionDataNotice(meshTriangles(*mesh));
    if (!notice.empty())
        std::fprintf(stderr, "%s\n", notice.c_str());
    irr::scene::ITriangleSelector* selector =
        scene.sceneManager->createOctreeTriangleSelector(mesh, scene.octreeNode, kSelectorMinimalPolygons);
    scene.octreeNode->setTriangleSelector(selector);
    return selector;
}

}  // namespace

std::string collisionDataNotice(uint64_t triangles)
{
    if (triangles < kNoticedCollisionTriangles)
        return "";
    return "meshlark: building collision data for " + groupedDigits(triangles) + " triangles ...";
}

uint64_t meshTriangles(const irr::scene::IMesh& mesh)
{
    uint64_t triangles = 0;
    for (irr::u32 i = 0; i < mesh.getMeshBufferCount(); ++i)
        triangles += mesh.getMeshBuffer(i)->getIndexCount() / 3;
    return triangles;
}

void enterWalkMode(ViewerScene& scene)
{
    if (scene.walking || !scene.octreeNode)
        return;
    irr::scene::ITriangleSelector* selector = buildCollisionData(scene);
    if (!selector)
        return;
    // The camera's ellipsoid has radii 0.3, 0.9 and 0.3, gravity is 10 units per second down y,
    // and the ellipsoid is offset by 0.8 along y.
    irr::scene::ISceneNodeAnimator* collision = scene.sceneManager->createCollisionResponseAnimator(
        selector, scene.camera, vector3df(0.3f, 0.9f, 0.3f), vector3df(0.0f, -10.0f, 0.0f),
        vector3df(0.0f, 0.8f, 0.0f), 0.0005f);
    selector->drop();  // the node and the animator hold it
    scene.camera->addAnimator(collision);
    collision->drop();  // the camera holds it
    scene.walking = true;
}

void renewCollisionData(ViewerScene& scene)
{
    if (!scene.walking)
        return;
    irr::scene::ISceneNodeAnimatorCollisionResponse* collision = collisionResponse(*scene.camera);
    if (!collision)
        return;
    if (!scene.octreeNode) {
        // Nothing to collide with: the camera stops falling, and O may start
        // walk mode again on a later model.
        scene.camera->removeAnimator(collision);
        scene.walking = false;
        return;
    }
    irr::scene::ITriangleSelector* selector = buildCollisionData(scene);
    // The animator takes its own reference to the new selector, so the one from buildCollisionData
    // is dropped here.
    collision->setWorld(selector);
    if (selector)
        selector->drop();
}
