// Where F puts the camera: the box around what the model draws, the direction
// it is seen from, and the distance, near and far values and move speed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/effect_meshes.h"
#include "app/framing.h"
#include "app/info_panel.h"
#include "app/main_body.h"
#include "formats/model_loader.h"
#include "tests/support/box_model.h"
#include "tests/support/null_scene.h"

using irr::core::aabbox3df;
using irr::core::vector3df;

namespace {

const float kAspect = 640.0f / 480.0f;

void expectNear(const vector3df& actual, const vector3df& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance) << what;
    EXPECT_NEAR(actual.Y, expected.Y, tolerance) << what;
    EXPECT_NEAR(actual.Z, expected.Z, tolerance) << what;
}

// Where the points land in the window, as the engine's own matrices project
// them for a camera at the framing: -1 to 1 both ways.
ImageSpan engineSpan(const std::vector<vector3df>& points, const Framing& framing, float aspect)
{
    irr::core::matrix4 view, projection;
    view.buildCameraLookAtMatrixLH(framing.position, framing.target, vector3df(0, 1, 0));
    projection.buildProjectionMatrixPerspectiveFovLH(framing.fieldOfView, aspect, framing.nearValue,
                                                     framing.farValue);
    const irr::core::matrix4 both = projection * view;
    ImageSpan span;
    span.minX = span.minY = 1e30;
    span.maxX = span.maxY = -1e30;
    for (const vector3df& p : points) {
        float out[4];
        both.transformVect(out, p);
        span.inFront = span.inFront && out[3] > 0;
        span.minX = std::min(span.minX, double{out[0] / out[3]});
        span.maxX = std::max(span.maxX, double{out[0] / out[3]});
        span.minY = std::min(span.minY, double{out[1] / out[3]});
        span.maxY = std::max(span.maxY, double{out[1] / out[3]});
    }
    return span;
}

std::vector<vector3df> cornersOf(const aabbox3df& box)
{
    vector3df corners[8];
    box.getEdges(corners);
    return std::vector<vector3df>(corners, corners + 8);
}

// Every shape a mod folder holds, from every side the keys look from, in a
// wide and a tall window: whole, filling 85 % of the window's width or
// height, whichever it reaches first, around the middle of the window.
TEST(Framing, FillsTheWindowWithEveryShapeFromEverySide)
{
    const struct {
        const char* name;
        aabbox3df box;
    } shapes[] = {
        {"cube", aabbox3df(2, 1, 19, 4, 3, 21)},
        {"floor panel", aabbox3df(-1, 0.2f, -2, 1, 0.21f, 2)},
        {"pole", aabbox3df(5, 0, 5, 5.1f, 12, 5.1f)},
        {"silencer", aabbox3df(0.1f, 1, 0.3f, 0.13f, 1.03f, 0.7f)},
        {"level", aabbox3df(-300, -20, -300, 300, 40, 300)},
        {"button", aabbox3df(0, 0, 0, 0.01f, 0.01f, 0.01f)},
    };
    const vector3df sides[] = {framingDirection(), frontDirection(), rightSideDirection(), topDirection(),
                               -framingDirection(), -topDirection()};
    for (float aspect : {kAspect, 2.0f, 0.6f})
        for (const auto& shape : shapes)
            for (const vector3df& side : sides) {
                const std::vector<vector3df> points = cornersOf(shape.box);
                const Framing framing = framePoints(points, side, aspect);
                const std::string what = std::string(shape.name) + " from " + std::to_string(side.X) + " " +
                                         std::to_string(side.Y) + " " + std::to_string(side.Z) + ", aspect " +
                                         std::to_string(aspect);
                expectNear(framing.position - framing.target, side * framing.distance, framing.distance * 1e-4f,
                           what);
                const ImageSpan span = engineSpan(points, framing, aspect);
                ASSERT_TRUE(span.inFront) << what;
                EXPECT_NEAR(span.largerShare(), 0.85, 0.002) << what;
                EXPECT_NEAR(span.minX + span.maxX, 0.0, 0.01) << what;
                EXPECT_NEAR(span.minY + span.maxY, 0.0, 0.01) << what;
                const ImageSpan own = imageSpan(points, framing.position, framing.target, aspect);
                EXPECT_NEAR(own.largerShare(), span.largerShare(), 1e-4) << what;
            }
}

// F's direction: from the front (+z), turned 30 degrees towards +x and raised
// 25 degrees.
TEST(Framing, FLooksFromTheFrontTurnedAndRaised)
{
    const vector3df side = framingDirection();
    EXPECT_NEAR(side.getLength(), 1.0f, 1e-6f);
    EXPECT_NEAR(std::asin(side.Y) * 180 / irr::core::PI, 25.0f, 1e-3f);
    EXPECT_NEAR(std::atan2(side.X, side.Z) * 180 / irr::core::PI, 30.0f, 1e-3f);
    EXPECT_NEAR(std::asin(topDirection().Y) * 180 / irr::core::PI, 88.0f, 1e-3f);
    EXPECT_GT(topDirection().Z, 0.0f);  // the front at the bottom of the window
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
        const float toCentre = framing.position.getDistanceFrom(box.getCenter());
        const float nearest = toCentre - radius;
        const std::string shape = std::to_string(box.getExtent().X) + " x " + std::to_string(box.getExtent().Y) +
                                  " x " + std::to_string(box.getExtent().Z);
        if (nearest / 2 >= 0.1f)
            EXPECT_EQ(framing.nearValue, 0.1f) << shape;
        else
            EXPECT_NEAR(framing.nearValue, std::max(nearest / 2, toCentre / 1000), 1e-6f) << shape;
        EXPECT_LE(framing.nearValue, 0.1f) << shape;
        if (nearest > 0) {
            EXPECT_LT(framing.nearValue, nearest) << shape;
        }
        EXPECT_GE(framing.farValue, std::max(1500.0f, 2 * (toCentre + radius)) * 0.99999f) << shape;
        EXPECT_GE(framing.orbitFarValue, framing.farValue) << shape;
        EXPECT_LE(framing.orbitFarValue, 4 * framing.farValue) << shape;
        EXPECT_LE(framing.orbitFarValue, std::max(framing.farValue, 1e6f * framing.nearValue)) << shape;
        EXPECT_NEAR(framing.moveSpeed, 2 * radius / 2000, radius * 1e-6f) << shape;
    }
}

TEST(Framing, ASmallerWindowShareNeedsAFartherCamera)
{
    const std::vector<vector3df> car = cornersOf(aabbox3df(-1, 0, -2, 1, 1.5f, 2));
    const Framing framing = framePoints(car, framingDirection(), kAspect);
    // Backing away shrinks the picture, and coming closer enlarges it.
    for (float factor : {1.2f, 2.0f, 10.0f}) {
        const vector3df further = framing.target + framingDirection() * (framing.distance * factor);
        const double share = imageSpan(car, further, framing.target, kAspect).largerShare();
        EXPECT_LT(share, 0.85 / factor * 1.2) << factor;
        EXPECT_LT(share, 0.85) << factor;
    }
    const vector3df closer = framing.target + framingDirection() * (framing.distance * 0.9f);
    EXPECT_GT(imageSpan(car, closer, framing.target, kAspect).largerShare(), 0.85);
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

// Boxes as the builder makes them: twelve triangles each, one buffer each.
void addBox(irr::scene::SMesh& mesh, const aabbox3df& box)
{
    auto* buffer = new irr::scene::SMeshBuffer;
    vector3df corners[8];
    box.getEdges(corners);
    for (const vector3df& corner : corners)
        buffer->Vertices.push_back(irr::video::S3DVertex(corner, vector3df(0, 1, 0), 0xFFFFFFFF, {0, 0}));
    // Corner i has x from bit 2, y from bit 1, z from bit 0 of i.
    const irr::u16 faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& face : faces)
        for (int k : {0, 1, 2, 0, 2, 3})
            buffer->Indices.push_back(face[k]);
    buffer->recalculateBoundingBox();
    mesh.addMeshBuffer(buffer);
    buffer->drop();
}

aabbox3df boxAround(const std::vector<vector3df>& points)
{
    aabbox3df box(points.front());
    for (const vector3df& p : points)
        box.addInternalPoint(p);
    return box;
}

// The main body: parts parked far away and buffers left out (effects) do not
// count; parts near the body and every shape of one piece do.
TEST(MainBody, LeavesOutPartsFarAwayAndEffects)
{
    const aabbox3df gun(-0.3f, 0, 0, 0.3f, 0.2f, 0.05f);
    const struct {
        const char* name;
        std::vector<aabbox3df> parts;
        std::vector<bool> leftOut;
        aabbox3df expected;
    } cases[] = {
        {"gun", {gun}, {}, gun},
        {"pole", {aabbox3df(5, 0, 5, 5.1f, 12, 5.1f)}, {}, aabbox3df(5, 0, 5, 5.1f, 12, 5.1f)},
        {"parked magazine", {gun, aabbox3df(3, -2, 1, 3.05f, -1.9f, 1.02f)}, {}, gun},
        {"parked hand up and away", {aabbox3df(9, 9, 9, 9.1f, 9.1f, 9.1f), gun}, {}, gun},
        {"scope just above", {gun, aabbox3df(-0.1f, 0.25f, 0, 0.1f, 0.3f, 0.05f)}, {},
         aabbox3df(-0.3f, 0, 0, 0.3f, 0.3f, 0.05f)},
        {"light cone left out", {gun, aabbox3df(-0.05f, 0, 0, 0.05f, 0.1f, 20)}, {false, true}, gun},
    };
    for (const auto& c : cases) {
        irr::scene::SMesh mesh;
        for (const aabbox3df& part : c.parts)
            addBox(mesh, part);
        const std::vector<vector3df> points = mainBodyPoints(mesh, c.leftOut);
        ASSERT_FALSE(points.empty()) << c.name;
        const aabbox3df box = boxAround(points);
        expectNear(box.MinEdge, c.expected.MinEdge, 1e-5f, c.name);
        expectNear(box.MaxEdge, c.expected.MaxEdge, 1e-5f, c.name);
    }
    irr::scene::SMesh nothing;
    EXPECT_TRUE(mainBodyPoints(nothing, {}).empty());
}

// Effects are the shaders that add their colour or speak of emission, glows
// and flares.
TEST(EffectMeshes, AreTheAdditiveAndEmissiveShaders)
{
    for (const char* shader : {"effects\\lightplanes", "models\\selflight", "effects\\light", "effects\\glow",
                               "effects\\emissive_model", "effects\\flare"})
        EXPECT_TRUE(isEffectShader(shader, "fx\\fx_glow")) << shader;
    for (const char* shader : {"default", "models\\model", "models\\window", "effects\\wallmarkblend", "models\\model_aref", ""})
        EXPECT_FALSE(isEffectShader(shader, "wpn\\wpn_ak74")) << shader;
    EXPECT_FALSE(isEffectShader(nullptr, nullptr));
    // Through an alpha-tested shader, the texture's name tells.
    EXPECT_TRUE(isEffectShader("models\\model_aref", "glow\\glow_ghost"));
    EXPECT_TRUE(isEffectShader("models\\model_aref", "artifact\\artifact_fire_light"));
    EXPECT_FALSE(isEffectShader("models\\model_aref", "artifact\\artifact_fire"));
    EXPECT_FALSE(isEffectShader("models\\model", "lights\\lights_lamp_glow"));
}

// A lamp whose glow has no texture: the glow alone is an effect mesh drawn
// faint, and the panel counts it; with its texture it is no such mesh.
TEST(EffectMeshes, AreCountedOnlyWithoutTheirTexture)
{
    writer::OgfMesh glow = boxMesh({0, 0, 0}, {1, 1, 1}, "fx\\glow");
    glow.shader = "effects\\lightplanes";
    const Bytes file = boxModel({boxMesh({0, 0, 0}, {1, 1, 1}, "prop\\lamp"), glow});
    const LoadResult loaded = loadModelFromBytes(file.data(), file.size());
    ASSERT_TRUE(loaded.model) << loaded.failure;
    TextureHandles none{};
    EXPECT_EQ(untexturedEffectMeshes(*loaded.model, none), (std::vector<bool>{false, true}));
    EXPECT_EQ(modelFacts(*loaded.model, none).faintEffects, 1u);

    TextureHandles shown{};
    shown.slots[1] = reinterpret_cast<irr::video::ITexture*>(&shown);  // any texture: it is only compared
    EXPECT_EQ(countOf(untexturedEffectMeshes(*loaded.model, shown)), 0u);
}

}  // namespace
