// The look of the model's meshes: the plain look of textured ones, the grey
// shaded look of those without a texture, L, and the head light.
#include <gtest/gtest.h>

#include "app/render_loop.h"
#include "app/shading.h"
#include "tests/support/box_model.h"
#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"
#include "textures/material_assignment.h"

using namespace writer;
using irr::video::SColor;
using irr::video::SMaterial;

namespace {

// Three boxes, only the first with a texture; SetUp gives material 0 a small texture of its own
// and makes material 2 alpha-blended.
class Shading : public testing::Test {
protected:
    void SetUp() override
    {
        // Mesh 0 gets a texture, as if its file had been found; 1 and 2 stay
        // without, mesh 2 alpha-blended by its shader.
        texture = null.scene.driver->addTexture(irr::core::dimension2d<irr::u32>(4, 4), "found");
        // Without a texture from the null driver, the textured case cannot be built, so the test
        // stops here.
        ASSERT_NE(texture, nullptr);
        node().getMaterial(0).setTexture(0, texture);
        node().getMaterial(2).MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    }
    irr::scene::IMeshSceneNode& node() { return *null.scene.octreeNode; }
    irr::scene::ISceneManager& sceneManager() { return *null.scene.sceneManager; }
    SMaterial& material(irr::u32 i) { return node().getMaterial(i); }

    // Each box names its texture; the names are only labels here, because SetUp sets the texture
    // by hand.
    ModelHandle model = mustLoad(boxModel({boxMesh({0, 0, 0}, {1, 1, 1}, "t\\found"),
                                           boxMesh({2, 0, 0}, {3, 1, 1}, "t\\gone"),
                                           boxMesh({4, 0, 0}, {5, 1, 1}, "t\\gone2")}));
    NullScene null{*model};
    irr::video::ITexture* texture = nullptr;
};

// Compares with materialTemplate except for the emissive colour, which the caller passes, because
// the full-ambient case uses white there.
void expectPlain(const SMaterial& material, SColor emissive, const char* what)
{
    const SMaterial plain = materialTemplate();
    EXPECT_EQ(material.AmbientColor, plain.AmbientColor) << what;
    EXPECT_EQ(material.DiffuseColor, plain.DiffuseColor) << what;
    EXPECT_EQ(material.ColorMaterial, plain.ColorMaterial) << what;
    EXPECT_EQ(material.EmissiveColor, emissive) << what;
}

// A shaded material has black ambient, no colour tracking and lighting on, with emissive and
// diffuse from shadedColours for its kind.
void expectShaded(const SMaterial& material, bool textured, const char* what)
{
    const ShadedColours colours = shadedColours(textured);
    EXPECT_EQ(material.AmbientColor, SColor(255, 0, 0, 0)) << what;
    EXPECT_EQ(material.EmissiveColor, colours.emissive) << what;
    EXPECT_EQ(material.DiffuseColor, colours.diffuse) << what;
    EXPECT_EQ(material.ColorMaterial, irr::video::ECM_NONE) << what;
    EXPECT_TRUE(material.Lighting) << what;
}

bool isWhite(const irr::video::SColorf& c) { return c.r == 1 && c.g == 1 && c.b == 1; }
bool isBlack(const irr::video::SColorf& c) { return c.r == 0 && c.g == 0 && c.b == 0; }

TEST(ShadedColours, GreyWithoutTextureAndFullWithIt)
{
    // A face turned to the light: emissive and diffuse together; edge-on: the
    // emissive share alone.
    const ShadedColours grey = shadedColours(false);
    const ShadedColours textured = shadedColours(true);
    // A face turned to the light gets emissive plus diffuse: 204 for grey, 255 with a texture.
    EXPECT_EQ(grey.emissive.getRed() + grey.diffuse.getRed(), 204u);
    EXPECT_EQ(textured.emissive.getRed() + textured.diffuse.getRed(), 255u);
    // Edge-on faces keep the emissive share alone, about 35 percent in both kinds: 71 of 204 and
    // 89 of 255.
    EXPECT_NEAR(grey.emissive.getRed(), 71, 1);
    EXPECT_NEAR(textured.emissive.getRed(), 89, 1);
    // Every colour is a neutral grey and fully opaque.
    for (const ShadedColours& c : {grey, textured}) {
        for (SColor colour : {c.emissive, c.diffuse}) {
            EXPECT_EQ(colour.getRed(), colour.getGreen());  // neutral
            EXPECT_EQ(colour.getRed(), colour.getBlue());
            EXPECT_EQ(colour.getAlpha(), 255u);
        }
    }
}

TEST_F(Shading, MeshesWithoutTexturesAreShadedAndTexturedOnesKeepThePlainLook)
{
    // With the third and fourth arguments false, only materials without a texture are shaded, and
    // the scene's ambient light is white.
    applyShading(node(), sceneManager(), false, false);
    expectPlain(material(0), materialTemplate().EmissiveColor, "textured");
    expectShaded(material(1), false, "untextured");
    expectShaded(material(2), false, "untextured, blended");
    // The shader's blending stays.
    EXPECT_EQ(material(2).MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    EXPECT_TRUE(isWhite(sceneManager().getAmbientLight()));
}

TEST_F(Shading, LShadesEveryMeshAndGivesThePlainLookBack)
{
    applyShading(node(), sceneManager(), false, false);
    // A copy, so the plain look can be compared after shading on and off.
    const SMaterial before = material(0);
    // With the third argument true, every material is shaded, textured ones with the textured
    // colours, and the texture stays bound.
    applyShading(node(), sceneManager(), true, false);
    expectShaded(material(0), true, "textured");
    expectShaded(material(1), false, "untextured");
    EXPECT_EQ(material(0).getTexture(0), texture);

    applyShading(node(), sceneManager(), false, false);
    // Turning it off gives material 0 back exactly as it was.
    EXPECT_EQ(material(0), before);
    expectShaded(material(1), false, "untextured");
}

// With a driver that adds the ambient light in full, the ambient light is
// black while anything is shaded, and the plain look is white by its own
// emissive colour; with nothing shaded, it is as specified.
TEST_F(Shading, WhereAmbientLightAddsInFullTheSceneAmbientIsBlackWhileAnythingIsShaded)
{
    // The fourth argument true stands for a driver that adds ambient light in full: ambient turns
    // black, and plain materials get white emissive in its place.
    applyShading(node(), sceneManager(), false, true);
    EXPECT_TRUE(isBlack(sceneManager().getAmbientLight()));
    expectPlain(material(0), SColor(255, 255, 255, 255), "textured");
    expectShaded(material(1), false, "untextured");

    // Giving every material a texture leaves nothing shaded, so ambient is white again and plain
    // emissive returns to the template's.
    for (irr::u32 i = 1; i < 3; ++i)
        material(i).setTexture(0, texture);
    applyShading(node(), sceneManager(), false, true);
    EXPECT_TRUE(isWhite(sceneManager().getAmbientLight()));
    for (irr::u32 i = 0; i < 3; ++i)
        expectPlain(material(i), materialTemplate().EmissiveColor, "all textured");

    // Shading everything makes ambient black once more.
    applyShading(node(), sceneManager(), true, true);
    EXPECT_TRUE(isBlack(sceneManager().getAmbientLight()));
    expectShaded(material(2), true, "textured under L");
}

TEST(AmbientLight, OnlyBurningsVideoAddsItInFull)
{
    // Of the four driver types checked, only the engine's Burning's Video adds ambient light in
    // full.
    EXPECT_TRUE(addsAmbientInFull(irr::video::EDT_BURNINGSVIDEO));
    for (irr::video::E_DRIVER_TYPE type : {irr::video::EDT_OPENGL, irr::video::EDT_SOFTWARE, irr::video::EDT_NULL})
        EXPECT_FALSE(addsAmbientInFull(type)) << type;
}

// The scene set-up shades the model as its textures came out: here none was
// found.
TEST(SceneShading, AModelWithoutItsTexturesIsShaded)
{
    // A single box whose texture is not found, so the scene set-up leaves it untextured.
    const ModelHandle model = mustLoad(boxModel({boxMesh({0, 0, 0}, {1, 1, 1}, "t\\gone")}));
    NullScene null(*model);
    ASSERT_EQ(null.scene.octreeNode->getMaterialCount(), 1u);
    EXPECT_EQ(null.scene.octreeNode->getMaterial(0).getTexture(0), nullptr);
    // NullScene's own set-up has already shaded it.
    expectShaded(null.scene.octreeNode->getMaterial(0), false, "untextured");
    // L goes through the scene's own toggle.
    toggleShading(null.scene);
    EXPECT_TRUE(null.scene.shadeEverything);
    expectShaded(null.scene.octreeNode->getMaterial(0), false, "untextured under L");
}

TEST(HeadLight, ShinesAlongTheActiveCamerasView)
{
    const ModelHandle model = createModelContainer();
    NullScene null(*model);
    irr::scene::ILightSceneNode* light = null.scene.headLight;
    ASSERT_NE(light, nullptr);
    // The head light is directional, with white diffuse and no ambient or specular share.
    EXPECT_EQ(light->getLightType(), irr::video::ELT_DIRECTIONAL);
    const irr::video::SLight& data = light->getLightData();
    EXPECT_TRUE(isWhite(data.DiffuseColor));
    EXPECT_TRUE(isBlack(data.AmbientColor));
    EXPECT_TRUE(isBlack(data.SpecularColor));

    struct Case {
        irr::core::vector3df position, target;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{5, 5, 5}, {0, 0, 0}},
        {{1, 2, 3}, {1, -8, 3.5f}},  // nearly straight down
        {{-4, 1, 9}, {-9, 1, 9}},
    };
    for (const Case& c : cases) {
        placeCamera(*null.scene.camera, c.position, c.target);
        // followCamera runs after each placement so the light takes up the new view.
        followCamera(*light, *null.scene.camera);
        irr::core::vector3df shines(0, 0, 1);
        // The light's local +Z, turned by its absolute transformation, is the direction it shines,
        // compared with the normalised view direction within 1e-4.
        light->getAbsoluteTransformation().rotateVect(shines);
        const irr::core::vector3df view = (c.target - c.position).normalize();
        EXPECT_LE(shines.normalize().getDistanceFrom(view), 1e-4f)
            << "(" << shines.X << ", " << shines.Y << ", " << shines.Z << ")";
    }
}

}  // namespace
