// Vertex normals: the normal of one triangle per vertex, the last in index order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/vertex_normals.h"

namespace {

// A container of one record with these vertices and indices; normals start at (0, 0, 0).
ModelHandle oneRecord(const std::vector<Vec3>& positions, const std::vector<uint16_t>& indices)
{
    ModelHandle model = createModelContainer();
    MeshRecord& record = model->meshes[0];
    const uint32_t count = static_cast<uint32_t>(positions.size());
    EXPECT_TRUE(allocateBlock(*model, count, record.vertices));
    EXPECT_TRUE(allocateBlock(*model, count, record.normals));
    EXPECT_TRUE(allocateBlock(*model, static_cast<uint32_t>(indices.size()), record.indices));
    for (uint32_t k = 0; k < count; ++k)
        record.vertices[k] = MeshVertex{positions[k].x, positions[k].y, positions[k].z, 0, 0};
    for (size_t i = 0; i < indices.size(); ++i)
        record.indices[i] = indices[i];
    record.vertexCount = count;
    record.indexCount = static_cast<uint32_t>(indices.size());
    model->meshCount = 1;
    return model;
}

void expectNormal(const Vec3& actual, const Vec3& expected, const std::string& what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
}

TEST(VertexNormals, SingleTriangleGivesEveryCornerTheNegatedRightHandNormal)
{
    const ModelHandle model = oneRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    generateVertexNormals(*model);
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3& n = model->meshes[0].normals[k];
        // Exactly (0, 0, -1): the single triangle's normal needs no rounding.
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, -1.0f);
    }
}

TEST(VertexNormals, FaceNormalIsTheUnitCrossProduct)
{
    struct Case {
        Vec3 p1, p2, p3;
        Vec3 expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
        {{1, 1, 1}, {1, 1, 4}, {5, 1, 1}, {0, 1, 0}},  // long sides: still length 1
        {{0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {0.57735026f, -0.57735026f, 0.57735026f}},
    };
    for (const Case& c : cases) {
        Vec3 n{9, 9, 9};
        ASSERT_TRUE(faceNormal(c.p1, c.p2, c.p3, n));
        expectNormal(n, c.expected, "");
    }
}

TEST(VertexNormals, TriangleWithoutDirectionGivesNoNormal)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 cases[][3] = {
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},      // one point
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},      // on a line
        {{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}},    // damaged position
        {{0, 0, 0}, {3e20f, 0, 0}, {0, 3e20f, 0}},  // cross product beyond f32
    };
    for (const auto& c : cases) {
        Vec3 n{7, 8, 9};
        EXPECT_FALSE(faceNormal(c[0], c[1], c[2], n));
        expectNormal(n, {7, 8, 9}, "left alone");
    }
}

TEST(VertexNormals, SharedVertexTakesTheLaterTriangleAndZeroAreaChangesNothing)
{
    // Vertex 0 is shared by a triangle facing -z, then one facing -y (container
    // axes), then a zero-area one. Vertex 5 is used by no triangle.
    const ModelHandle model = oneRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {4, 4, 4}},
                                        {0, 1, 2, 0, 3, 1, 0, 1, 4});
    generateVertexNormals(*model);
    const MeshRecord& record = model->meshes[0];
    // normalise((V3 - V1) x (V0 - V1)) for the second triangle 0, 3, 1.
    expectNormal(record.normals[0], {0, -1, 0}, "shared vertex 0");
    expectNormal(record.normals[1], {0, -1, 0}, "shared vertex 1");
    expectNormal(record.normals[3], {0, -1, 0}, "vertex 3");
    expectNormal(record.normals[2], {0, 0, -1}, "vertex 2 of the first triangle only");
    expectNormal(record.normals[4], {0, 0, 0}, "vertex 4 of the zero-area triangle only");
    expectNormal(record.normals[5], {0, 0, 0}, "unused vertex");
}

TEST(VertexNormals, EveryRecordOfTheModelIsDone)
{
    ModelHandle model = oneRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const ModelHandle second = oneRecord({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2});
    std::swap(model->meshes[1], second->meshes[0]);
    model->meshCount = 2;
    generateVertexNormals(*model);
    expectNormal(model->meshes[0].normals[0], {0, 0, -1}, "record 0");
    expectNormal(model->meshes[1].normals[0], {0, 0, 1}, "record 1");
}

}  // namespace
