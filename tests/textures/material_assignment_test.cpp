// Material assignment: the shader rule, and the pass over a real octree node
// of the engine's null driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/texture_fixtures.h"
#include "textures/material_assignment.h"
#include "textures/texture_pass.h"

using namespace irr;
using video::E_MATERIAL_TYPE;
using video::EMT_SOLID;
using video::EMT_TRANSPARENT_ADD_COLOR;
using video::EMT_TRANSPARENT_ALPHA_CHANNEL;
using video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;

namespace {

// The names are compared whole and case-sensitively: "Models\\Model", "DEFAULT" and "models\\model
// " with its trailing space all get the fallback EMT_TRANSPARENT_ALPHA_CHANNEL_REF, and so do
// empty and null names. In these rows the texture name changes the answer only for
// "models\\fence", which is solid on terrain\\terrain_ground and gets the fallback on x\\y.
TEST(ShaderRule, PicksTheMaterialTypeFromTheShaderName)
{
    struct Case {
        const char* shader;
        const char* texture;
        E_MATERIAL_TYPE expected;
    };
    const Case cases[] = {
        {"default", "ston\\ston_wall", EMT_SOLID},
        {"def_shaders\\def_vertex", "ston\\ston_wall", EMT_SOLID},
        {"models\\model", "x\\y", EMT_SOLID},
        {"model", "x\\y", EMT_SOLID},
        {"models\\model2", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
        {"models\\weapons_body", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"effects\\wallmarkblend", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"models\\transparent", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"def_shaders\\window", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"models\\selflight", "x\\y", EMT_TRANSPARENT_ADD_COLOR},
        {"effects\\lightplanes", "x\\y", EMT_TRANSPARENT_ADD_COLOR},
        {"effects\\water", "x\\y", EMT_TRANSPARENT_ADD_COLOR},
        {"default_light", "x\\y", EMT_TRANSPARENT_ADD_COLOR},
        {"models\\window_light", "x\\y", EMT_TRANSPARENT_ADD_COLOR},  // the later test wins
        {"models\\fence", "terrain\\terrain_ground", EMT_SOLID},
        {"models\\trans_terrain", "terrain\\terrain_ground", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"models\\fence", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
        {"Models\\Model", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL_REF},  // case-sensitive
        {"DEFAULT", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
        {"models\\model ", "x\\y", EMT_TRANSPARENT_ALPHA_CHANNEL_REF},  // equality, not containment
        {"", "", EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
        {nullptr, nullptr, EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
    };
    // The message prints "(null)" in place of a null name, since streaming a null char pointer is
    // undefined.
    for (const Case& c : cases)
        EXPECT_EQ(materialTypeForShader(c.shader, c.texture), c.expected)
            << (c.shader ? c.shader : "(null)") << " on " << (c.texture ? c.texture : "(null)");
}

// A model whose records point at texture entries; geometry plays no part.
struct Records {
    ModelHandle model = createModelContainer();
    void addEntry(const std::string& texture, const std::string& shader)
    {
        // ASSERT_TRUE inside a void helper returns only from the helper, so after a failed append
        // the test goes on and fails on its later expectations instead.
        ASSERT_TRUE(appendTextureEntry(*model, texture.data(), texture.size(), shader.data(), shader.size()));
    }
    // The index is stored as given, 99 included, so indices past the table reach the pass. Callers
    // must keep the record count within the capacity of meshes.
    void addRecord(uint32_t textureIndex) { model->meshes[model->meshCount++].textureIndex = textureIndex; }
};

// An octree node over a mesh of `buffers` one-triangle buffers, so it has
// that many materials.
class MaterialPass : public testing::Test {
protected:
    scene::ISceneManager& scenes = *nullDevice().getSceneManager();
    video::IVideoDriver& driver = *nullDevice().getVideoDriver();
    // TearDown removes whatever node is left here. A test that builds several nodes removes each
    // one itself and resets this to null.
    scene::ISceneNode* node = nullptr;
    TextureHandles handles{};

    void TearDown() override
    {
        if (node)
            node->remove();
    }

    // Each call overwrites node, so a test that calls it twice must remove the earlier node first.
    scene::ISceneNode& octreeNode(uint32_t buffers)
    {
        node = addTriangleOctreeNode(scenes, buffers);
        EXPECT_NE(node, nullptr);
        // Each one-triangle buffer gives the node one material, so material b exists for every b
        // below buffers.
        EXPECT_EQ(node->getMaterialCount(), buffers);
        return *node;
    }

    // A fresh engine texture; the names only need to differ.
    video::ITexture* texture(const char* name)
    {
        // The counter lives across every test in the process, so names never repeat even though
        // the driver is shared: "wall" becomes "wall1", then "wall2" on a later call.
        static int made = 0;
        const std::string unique = name + std::to_string(++made);
        return driver.addTexture(core::dimension2du(2, 2), unique.c_str(), video::ECF_A8R8G8B8);
    }

    std::string runPass(const Records& records, scene::ISceneNode& target)
    {
        // The capture wraps the pass alone, so the returned text is exactly what the pass printed
        // through printToStdout.
        testing::internal::CaptureStdout();
        assignMaterials(*records.model, handles, target, printToStdout);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(MaterialPass, GivesEveryRecordItsTextureAndType)
{
    Records records;
    records.addEntry("ston\\ston_wall", "default");
    records.addEntry("fx\\fx_water", "effects\\water");
    records.addEntry("ston\\missing", "models\\fence");
    records.addEntry("wood\\fence", "models\\fence");
    handles.slots[0] = texture("wall");
    handles.slots[1] = texture("water");
    handles.slots[2] = nullptr;
    handles.slots[3] = texture("fence");
    // Record b drives material b. Slot 2 is null and 99 is past the four entries, so materials 2
    // and 3 get no texture.
    for (uint32_t t : {0u, 1u, 2u, 99u, 3u, 0u})
        records.addRecord(t);
    scene::ISceneNode& target = octreeNode(6);

    EXPECT_EQ(runPass(records, target), "Loading materials ... OK\n");

    struct Expected {
        video::ITexture* texture;
        E_MATERIAL_TYPE type;
    };
    const Expected expected[] = {
        {handles.slots[0], EMT_SOLID},
        {handles.slots[1], EMT_TRANSPARENT_ADD_COLOR},
        {nullptr, EMT_TRANSPARENT_ADD_COLOR},  // untextured: the type of the record before
        {nullptr, EMT_TRANSPARENT_ADD_COLOR},  // an index past the table is untextured too
        {handles.slots[3], EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
        {handles.slots[0], EMT_SOLID},
    };
    for (uint32_t b = 0; b < 6; ++b) {
        const video::SMaterial& material = target.getMaterial(b);
        EXPECT_EQ(material.getTexture(0), expected[b].texture) << "material " << b;
        EXPECT_EQ(material.MaterialType, expected[b].type) << "material " << b;
        // Lighting and NormalizeNormals are checked on every material, textured or not.
        EXPECT_TRUE(material.Lighting) << "material " << b;
        EXPECT_TRUE(material.NormalizeNormals) << "material " << b;
    }
}

// With no textured record before them, untextured records are solid rather than taking the
// lightplanes shader's type. Layer 0 also keeps bilinear filtering on, because no textured record
// ever switched it off.
TEST_F(MaterialPass, UntexturedRecordsBeforeAnyTextureAreSolid)
{
    Records records;
    records.addEntry("ston\\missing", "effects\\lightplanes");
    records.addRecord(0);
    records.addRecord(0);
    scene::ISceneNode& target = octreeNode(2);
    runPass(records, target);
    for (uint32_t b = 0; b < 2; ++b) {
        EXPECT_EQ(target.getMaterial(b).getTexture(0), nullptr);
        EXPECT_EQ(target.getMaterial(b).MaterialType, EMT_SOLID);
        EXPECT_TRUE(target.getMaterial(b).TextureLayer[0].BilinearFilter);
    }
}

// The pass written out step by step: at every textured record the whole node
// gets bilinear filtering switched off, then material b becomes a copy of the
// template (bilinear on).
std::vector<bool> bilinearStepByStep(const std::vector<bool>& textured, uint32_t materials)
{
    // Every material starts with bilinear filtering on, which is the engine's default for a
    // material layer.
    std::vector<bool> bilinear(materials, true);
    // Tracing {true,false,true,false,false} over 5 materials: b=0 clears all and sets 0; b=1 sets
    // 1; b=2 clears all and sets 2; b=3 and b=4 set theirs. The result is
    // false,false,true,true,true.
    for (uint32_t b = 0; b < textured.size(); ++b) {
        if (textured[b])
            bilinear.assign(materials, false);
        // With 7 materials and 5 records, materials 5 and 6 are only ever cleared. They end false
        // once any record is textured, and true otherwise.
        if (b < materials)
            bilinear[b] = true;
    }
    return bilinear;
}

TEST_F(MaterialPass, BilinearFilteringEndsAsTheStepByStepPassLeavesIt)
{
    const std::vector<std::vector<bool>> patterns = {
        {true, false, true, false, false},
        {false, false, false, false, true},
        {true, true, true, true, true},
        {false, true, false, false, false},
        {true, false, false, false, false},
    };
    for (const std::vector<bool>& pattern : patterns)
        for (uint32_t materials : {5u, 7u}) {
            Records records;
            records.addEntry("ston\\wall", "default");
            records.addEntry("ston\\missing", "default");
            // handles is shared by every round, so both slots are set again each time. Slot 1
            // stays null, which makes entry 1 the untextured record.
            handles.slots[0] = texture("wall");
            handles.slots[1] = nullptr;
            for (bool textured : pattern)
                records.addRecord(textured ? 0 : 1);
            scene::ISceneNode& target = octreeNode(materials);
            runPass(records, target);
            const std::vector<bool> expected = bilinearStepByStep(pattern, materials);
            // Every layer is checked against the one flag the step-by-step model keeps for each
            // material.
            for (uint32_t k = 0; k < materials; ++k)
                for (uint32_t layer = 0; layer < video::MATERIAL_MAX_TEXTURES; ++layer)
                    EXPECT_EQ(target.getMaterial(k).TextureLayer[layer].BilinearFilter, expected[k])
                        << "pattern " << &pattern - patterns.data() << ", " << materials << " materials, material "
                        << k << " layer " << layer;
            // The node is removed and cleared here, so the next octreeNode call starts fresh and
            // TearDown finds nothing left to remove.
            node->remove();
            node = nullptr;
        }
}

TEST_F(MaterialPass, NoRecordsChangeNothing)
{
    Records records;
    scene::ISceneNode& target = octreeNode(1);
    // Wireframe and a type other than the default are set first, so any reset by the pass would
    // show.
    target.getMaterial(0).Wireframe = true;
    target.getMaterial(0).MaterialType = EMT_TRANSPARENT_ADD_COLOR;
    EXPECT_EQ(runPass(records, target), "Loading materials ... OK\n");
    EXPECT_TRUE(target.getMaterial(0).Wireframe);
    EXPECT_EQ(target.getMaterial(0).MaterialType, EMT_TRANSPARENT_ADD_COLOR);
}

// A node with fewer materials than records: the engine answers getMaterial
// past its materials with its one shared identity material, which every
// 2D drawing relies on.
TEST_F(MaterialPass, RecordsBeyondTheNodesMaterialsLeaveTheEngineAlone)
{
    Records records;
    records.addEntry("fx\\fx_water", "effects\\water");
    handles.slots[0] = texture("water");
    for (int i = 0; i < 3; ++i)
        records.addRecord(0);
    scene::ISceneNode& target = octreeNode(1);
    runPass(records, target);
    // The node has only material 0, so records 1 and 2 reach getMaterial past its end.
    // IdentityMaterial must still read solid, untextured and bilinear, or every 2D drawing would
    // inherit the water material.
    EXPECT_EQ(target.getMaterial(0).MaterialType, EMT_TRANSPARENT_ADD_COLOR);
    EXPECT_EQ(video::IdentityMaterial.MaterialType, EMT_SOLID);
    EXPECT_EQ(video::IdentityMaterial.getTexture(0), nullptr);
    EXPECT_TRUE(video::IdentityMaterial.TextureLayer[0].BilinearFilter);
}

}  // namespace
