// Where F puts the camera: the box around what the model draws, the direction
// it is seen from, and the distance, near and far values and move speed.
#include <gtest/gtest.h>

#include <cmath>

#include "app/framing.h"
#include "tests/support/null_scene.h"

using irr::core::aabbox3df;
using irr::core::vector3df;

namespace {

const float kAspect = 640.0f / 480.0f;

// The box's corners as the engine's own matrices project them for a camera
// at the framing: the largest |x| and |y| in the window's -1 to 1 range.
irr::core::vector2df engineProjectedReach(const aabbox3df& box, const Framing& framing)
{
    irr::core::matrix4 view, projection;
    view.buildCameraLookAtMatrixLH(framing.position, framing.target, vector3df(0, 1, 0));
    projection.buildProjectionMatrixPerspectiveFovLH(irr::core::PI / 2.0f, kAspect, framing.nearValue,
                                                     framing.farValue);
    const irr::core::matrix4 both = projection * view;
    vector3df corners[8];
    box.getEdges(corners);
    irr::core::vector2df reach(0, 0);
    for (const vector3df& corner : corners) {
        float out[4];
        both.transformVect(out, corner);
        reach.X = std::max(reach.X, std::fabs(out[0] / out[3]));
        reach.Y = std::max(reach.Y, std::fabs(out[1] / out[3]));
    }
    return reach;
}

// Every shape a mod folder holds: F sees it from the same turned and raised
// direction, whole and filling the middle 80 % of the window on its tighter
// side, whatever its size and proportions.
TEST(Framing, FillsTheWindowWithEveryShapeSeenFromAboveAtAnAngle)
{
    struct Case {
        const char* shape;
        aabbox3df box;
    };
    const Case cases[] = {
        {"a 3 cm item", aabbox3df(5, 1, 2, 5.03f, 1.03f, 2.03f)},
        {"a 2 m cube", aabbox3df(2, 1, 19, 4, 3, 21)},
        {"a car's floor panel", aabbox3df(-1, 0.2f, -2, 1, 0.21f, 2)},
        {"a silencer along z", aabbox3df(0.1f, 1.0f, 0.3f, 0.13f, 1.03f, 0.7f)},
        {"a silencer along x", aabbox3df(-0.2f, 0, 0, 0.2f, 0.03f, 0.03f)},
        {"a pole", aabbox3df(0, 0, 0, 0.1f, 12, 0.1f)},
        {"a 600 m level", aabbox3df(-300, -20, -300, 300, 40, 300)},
        {"hands far from the origin", aabbox3df(1000, -300, 2000, 1000.4f, -299.8f, 2000.6f)},
    };
    const vector3df direction = framingDirection();
    // From the -z side, turned 30 degrees towards -x, raised 25 degrees.
    EXPECT_NEAR(direction.getLength(), 1.0f, 1e-6f);
    EXPECT_NEAR(direction.Y, std::sin(25 * irr::core::DEGTORAD), 1e-6f);
    EXPECT_NEAR(std::atan2(-direction.X, -direction.Z) * irr::core::RADTODEG, 30.0f, 1e-4f);

    for (const Case& c : cases) {
        const Framing framing = frameBox(c.box, kAspect);
        EXPECT_EQ(framing.target, c.box.getCenter()) << c.shape;
        EXPECT_LE(framing.position.getDistanceFrom(framing.target + direction * framing.distance),
                  framing.distance * 1e-5f)
            << c.shape;

        const irr::core::vector2df reach = engineProjectedReach(c.box, framing);
        EXPECT_NEAR(std::max(reach.X, reach.Y), 0.8f, 0.002f) << c.shape << ": " << reach.X << ", " << reach.Y;
        const irr::core::vector2df share = projectedShare(c.box, framing.position, framing.target, kAspect);
        EXPECT_NEAR(share.X, reach.X, 0.001f) << c.shape;
        EXPECT_NEAR(share.Y, reach.Y, 0.001f) << c.shape;
    }
}

TEST(Framing, NearAndFarValuesLeaveTheModelWholeFromEverySide)
{
    // Near: the starting 0.1 unless half the way to the sphere around the box
    // is shorter, but never below a thousandth of the distance. Far: the
    // starting 1500 unless twice the way to the sphere's far side is longer.
    // Orbit far: four times far, at most a million times near, at least far.
    // Speed: the box's diagonal in 2000 ms.
    const aabbox3df boxes[] = {
        aabbox3df(0, 0, 0, 0.01f, 0.01f, 0.01f),      // a 1 cm button
        aabbox3df(-0.2f, 0, 0, 0.2f, 0.03f, 0.03f),   // a silencer
        aabbox3df(-1, 0, -2, 1, 1.5f, 2),             // a car
        aabbox3df(-1, 0.2f, -2, 1, 0.21f, 2),         // its floor panel
        aabbox3df(-300, -20, -300, 300, 40, 300),     // a level
        aabbox3df(-4000, 0, -4000, 4000, 200, 4000),  // a whole map
        aabbox3df(3, 3, 3, 3, 3, 3),                  // a point
    };
    for (const aabbox3df& box : boxes) {
        const Framing framing = frameBox(box, kAspect);
        const float radius = std::max(box.getExtent().getLength() / 2, 0.001f);
        const float nearest = framing.distance - radius;
        const std::string shape = std::to_string(box.getExtent().X) + " x " + std::to_string(box.getExtent().Y) +
                                  " x " + std::to_string(box.getExtent().Z);
        if (nearest / 2 >= 0.1f)
            EXPECT_EQ(framing.nearValue, 0.1f) << shape;
        else
            EXPECT_NEAR(framing.nearValue, std::max(nearest / 2, framing.distance / 1000), 1e-6f) << shape;
        EXPECT_LE(framing.nearValue, 0.1f) << shape;
        if (nearest > 0) {
            EXPECT_LT(framing.nearValue, nearest) << shape;
        }
        EXPECT_GE(framing.farValue, std::max(1500.0f, 2 * (framing.distance + radius)) * 0.99999f) << shape;
        EXPECT_GE(framing.orbitFarValue, framing.farValue) << shape;
        EXPECT_LE(framing.orbitFarValue, 4 * framing.farValue) << shape;
        EXPECT_LE(framing.orbitFarValue, std::max(framing.farValue, 1e6f * framing.nearValue)) << shape;
        EXPECT_NEAR(framing.moveSpeed, 2 * radius / 2000, radius * 1e-6f) << shape;
    }
}

TEST(Framing, ASmallerWindowShareNeedsAFartherCamera)
{
    const aabbox3df car(-1, 0, -2, 1, 1.5f, 2);
    const Framing framing = frameBox(car, kAspect);
    // Backing away shrinks the picture, and coming closer enlarges it.
    for (float factor : {1.2f, 2.0f, 10.0f}) {
        const vector3df further = framing.target + framingDirection() * (framing.distance * factor);
        const irr::core::vector2df share = projectedShare(car, further, framing.target, kAspect);
        EXPECT_LT(std::max(share.X, share.Y), 0.8f / factor * 1.2f) << factor;
        EXPECT_LT(std::max(share.X, share.Y), 0.8f) << factor;
    }
    const vector3df closer = framing.target + framingDirection() * (framing.distance * 0.9f);
    const irr::core::vector2df share = projectedShare(car, closer, framing.target, kAspect);
    EXPECT_GT(std::max(share.X, share.Y), 0.8f);
}

irr::scene::SMeshBuffer* addBuffer(irr::scene::SMesh& mesh, const std::vector<vector3df>& corners,
                                   bool withTriangle)
{
    auto* buffer = new irr::scene::SMeshBuffer;
    for (const vector3df& corner : corners)
        buffer->Vertices.push_back(irr::video::S3DVertex(corner, vector3df(0, 0, -1), 0xFFFFFFFF, {0, 0}));
    if (withTriangle)
        for (irr::u16 index : {0, 1, 2})
            buffer->Indices.push_back(index);
    buffer->recalculateBoundingBox();
    mesh.addMeshBuffer(buffer);
    buffer->drop();
    return buffer;
}

TEST(Framing, TheBoxHoldsOnlyBuffersThatDrawTriangles)
{
    irr::scene::SMesh mesh;
    aabbox3df box;
    EXPECT_FALSE(drawnBoundingBox(mesh, box));

    // The engine gives an empty buffer a box at the origin, and a buffer of
    // vertices without indices draws nothing: neither widens the box.
    addBuffer(mesh, {}, false);
    addBuffer(mesh, {{-50, -50, -50}, {-49, -50, -50}, {-50, -49, -50}}, false);
    EXPECT_FALSE(drawnBoundingBox(mesh, box));
    addBuffer(mesh, {{10, 20, 30}, {12, 20, 30}, {10, 20, 32}}, true);
    addBuffer(mesh, {{10, 21, 30}, {11, 21, 30}, {10, 22, 30}}, true);
    mesh.recalculateBoundingBox();
    ASSERT_TRUE(mesh.getBoundingBox().isPointInside(vector3df(0, 0, 0)));

    ASSERT_TRUE(drawnBoundingBox(mesh, box));
    EXPECT_EQ(box.MinEdge, vector3df(10, 20, 30));
    EXPECT_EQ(box.MaxEdge, vector3df(12, 22, 32));
}

}  // namespace
