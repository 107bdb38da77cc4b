// Where F puts the camera: the sphere around what the model draws, and the
// distance, near and far values and move speed for it.
#include <gtest/gtest.h>

#include <cmath>

#include "app/framing.h"
#include "tests/support/null_scene.h"

using irr::core::vector3df;

namespace {

TEST(Framing, FitsTheSphereIntoTheViewAtEverySize)
{
    // Distance: the sphere's radius over sin 45 degrees, with a margin of a
    // tenth. Near: the starting 0.1 unless half the way to the sphere's near
    // side is shorter. Far: the starting 1500 unless twice the way to its far
    // side is longer. Orbit far: four times far, at most a million times near,
    // at least far. Speed: the diameter in 2000 ms.
    struct Case {
        const char* size;
        float radius;
        float distance, nearValue, farValue, orbitFarValue, moveSpeed;
    };
    const Case cases[] = {
        {"a 1 cm button", 0.0087f, 0.013534f, 0.002417f, 1500.0f, 2417.0f, 0.0000087f},
        {"a 3 cm item", 0.026f, 0.040447f, 0.0072233f, 1500.0f, 6000.0f, 0.000026f},
        {"a 30 cm weapon", 0.26f, 0.40447f, 0.072233f, 1500.0f, 6000.0f, 0.00026f},
        {"a 4 m vehicle", 2.0f, 3.1113f, 0.1f, 1500.0f, 6000.0f, 0.002f},
        {"a 600 m level", 300.0f, 466.69f, 0.1f, 1533.38f, 6133.52f, 0.3f},
        {"a point", 0.0f, 0.0015556f, 0.00027782f, 1500.0f, 1500.0f, 0.000001f},  // 1 mm at least
    };
    for (const Case& c : cases) {
        const BoundingSphere sphere{vector3df(1, -2, 3), c.radius};
        const Framing framing = frameSphere(sphere);
        EXPECT_NEAR(framing.distance, c.distance, c.distance * 1e-4) << c.size;
        EXPECT_NEAR(framing.nearValue, c.nearValue, c.nearValue * 1e-4) << c.size;
        EXPECT_NEAR(framing.farValue, c.farValue, c.farValue * 1e-4) << c.size;
        EXPECT_NEAR(framing.orbitFarValue, c.orbitFarValue, c.orbitFarValue * 1e-4) << c.size;
        EXPECT_NEAR(framing.moveSpeed, c.moveSpeed, c.moveSpeed * 1e-4) << c.size;
        // On the -z side, looking along +z at the centre.
        EXPECT_EQ(framing.target, sphere.centre) << c.size;
        EXPECT_EQ(framing.position, sphere.centre - vector3df(0, 0, framing.distance)) << c.size;
        // Nothing of the sphere is cut by the near plane, none by the far one.
        const float radius = std::max(c.radius, 0.001f);
        EXPECT_LT(framing.nearValue, framing.distance - radius) << c.size;
        if (framing.nearValue < 0.1f) {
            EXPECT_GE(framing.nearValue, framing.distance / 1000) << c.size;
        }
        EXPECT_GT(framing.farValue, framing.distance + radius) << c.size;
    }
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

TEST(Framing, TheSphereHoldsOnlyBuffersThatDrawTriangles)
{
    irr::scene::SMesh mesh;
    BoundingSphere sphere;
    EXPECT_FALSE(drawnBoundingSphere(mesh, sphere));

    // The engine gives an empty buffer a box at the origin, and a buffer of
    // vertices without indices draws nothing: neither widens the sphere.
    addBuffer(mesh, {}, false);
    addBuffer(mesh, {{-50, -50, -50}, {-49, -50, -50}, {-50, -49, -50}}, false);
    EXPECT_FALSE(drawnBoundingSphere(mesh, sphere));
    addBuffer(mesh, {{10, 20, 30}, {12, 20, 30}, {10, 20, 32}}, true);
    addBuffer(mesh, {{10, 21, 30}, {11, 21, 30}, {10, 22, 30}}, true);
    mesh.recalculateBoundingBox();
    ASSERT_TRUE(mesh.getBoundingBox().isPointInside(vector3df(0, 0, 0)));

    ASSERT_TRUE(drawnBoundingSphere(mesh, sphere));
    EXPECT_EQ(sphere.centre, vector3df(11, 21, 31));
    EXPECT_FLOAT_EQ(sphere.radius, std::sqrt(3.0f));
}

}  // namespace
