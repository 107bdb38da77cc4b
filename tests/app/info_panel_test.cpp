// I: the facts the panel shows and its lines.
#include <gtest/gtest.h>

#include "app/info_panel.h"
#include "tests/support/model_checks.h"

using namespace writer;

namespace {

// The cases sit on each side of the first comma (999, 1000) and run up to the largest 64-bit
// value, whose 20 digits take six commas.
TEST(InfoPanel, GroupsDigitsByThree)
{
    struct Case {
        uint64_t number;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},         {7, "7"},           {999, "999"},           {1000, "1,000"},
        {65536, "65,536"}, {3920400, "3,920,400"}, {100000000, "100,000,000"},
        {18446744073709551615ull, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupedDigits(c.number), c.text) << c.number;
}

// Each triangle gets three vertices of its own, with indices 3t, 3t+1 and 3t+2, so a mesh of n
// triangles has 3n vertices; triangle t lies at x = t.
OgfMesh mesh(const std::string& texture, const std::string& shader, uint16_t triangles)
{
    OgfMesh m{texture, shader, 0x112, {}, {}, {0, 0, 0}, {1, 1, 1}, 1};
    for (uint16_t t = 0; t < triangles; ++t) {
        const float x = t;
        for (V3 p : {V3{x, 0, 0}, V3{x, 1, 0}, V3{x + 1, 0, 0}})
            m.vertices.push_back(Vertex{p, {0, 0, -1}, 0, 0});
        for (uint16_t corner = 0; corner < 3; ++corner)
            m.indices.push_back(static_cast<uint16_t>(3 * t + corner));
    }
    return m;
}

// Entries that differ by shader alone name one texture: it counts once,
// shown or missing.
TEST(InfoPanel, CountsTexturesByNameShownAndMissing)
{
    // Triangle counts 1, 2, 3, 1 and 1 give 8 triangles and 24 vertices. textureCount counts the
    // five entries, but only three texture names occur.
    const ModelHandle model =
        mustLoad(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) +
                 children(9, {ogfMeshV4(mesh("act\\face", "default", 1)), ogfMeshV4(mesh("act\\face", "models\\model", 2)),
                              ogfMeshV4(mesh("act\\body", "default", 3)), ogfMeshV4(mesh("wpn\\ak", "default", 1)),
                              ogfMeshV4(mesh("act\\body", "models\\skin", 1))}));
    ASSERT_EQ(model->textureCount, 5u);
    // The null device gives a driver that can create textures without opening a window.
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    TextureHandles handles{};
    // Slot 3 is the fourth entry, so only wpn\ak has a texture.
    handles.slots[3] = device->getVideoDriver()->addTexture(irr::core::dimension2d<irr::u32>(4, 4), "ak");
    ASSERT_NE(handles.slots[3], nullptr);  // wpn\ak, the only one found

    // The textures belong to the device's driver, so the facts are taken before device->drop().
    const ModelFacts facts = modelFacts(*model, handles);
    device->drop();
    EXPECT_EQ(facts.formatTag, kFormatOgfV4);
    EXPECT_EQ(facts.meshes, 5u);
    EXPECT_EQ(facts.vertices, 24u);
    EXPECT_EQ(facts.triangles, 8u);
    EXPECT_EQ(facts.texturesShown, 1u);
    // Each missing name is listed once, in the order it first appears: act\face comes from entries
    // 0 and 1, and act\body from entries 2 and 4.
    EXPECT_EQ(facts.missingTextures, (std::vector<std::string>{"act\\face", "act\\body"}));
}

// Textures found in another layer than the model's own are counted by layer,
// each name once; the panel names the layer, cut from the left.
TEST(InfoPanel, NamesTheLayersFilesCameFromWhenNotTheModelsOwn)
{
    const ModelHandle model =
        mustLoad(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) +
                 children(9, {ogfMeshV4(mesh("act\\face", "default", 1)), ogfMeshV4(mesh("act\\face", "models\\model", 1)),
                              ogfMeshV4(mesh("act\\body", "default", 1)), ogfMeshV4(mesh("wpn\\ak", "default", 1))}));
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    TextureHandles handles{};
    // Every slot gets a texture, so nothing is missing and only the layer names decide what is
    // counted.
    for (uint32_t i = 0; i < 4; ++i)
        handles.slots[i] = device->getVideoDriver()->addTexture(irr::core::dimension2d<irr::u32>(4, 4), "t");
    const std::string base = "base game folder /home/modder/games/stalker/shadow_of_chernobyl/gamedata";
    // Slots 0 and 1 are both act\face, so the base layer holds one texture, not two.
    handles.layers[0] = handles.layers[1] = base;
    handles.layers[3] = "texture root gamedata\\textures\\";
    const ModelFacts facts = modelFacts(*model, handles);
    device->drop();
    ASSERT_EQ(facts.otherLayers.size(), 2u);
    EXPECT_EQ(facts.otherLayers[0].layer, base);
    EXPECT_EQ(facts.otherLayers[0].textures, 1u);
    EXPECT_EQ(facts.otherLayers[1].textures, 1u);

    ModelFacts shown = facts;
    // Motion files are set by hand so the line shows both counts.
    shown.otherLayers[0].motionFiles = 2;
    const std::vector<std::wstring> lines = infoPanelLines(shown, L"OpenGL", 60);
    ASSERT_EQ(lines.size(), 9u);
    // The 72-character layer name is cut from the left: its last 61 characters follow "...", 64 in
    // all.
    EXPECT_EQ(lines[5], L"from ...older /home/modder/games/stalker/shadow_of_chernobyl/gamedata: 1 texture, 2 motion files");
    EXPECT_EQ(lines[6], L"from texture root gamedata\\textures\\: 1 texture");
    EXPECT_EQ(lines[7], L"driver: OpenGL");
}

TEST(InfoPanel, ListsTheFirstMissingNamesAndCountsTheRest)
{
    ModelFacts facts;
    facts.formatTag = kFormatObject;
    facts.meshes = 12;
    facts.vertices = 2000000;
    facts.triangles = 3920400;
    facts.texturesShown = 2;
    facts.missingTextures = {"act\\act_face", std::string(60, 'x'), "\xD0\xBC\xD0\xBE\xD0\xB4\\wall", "four", "five"};
    // The 60-character name is cut to 45 characters plus "...". Only the first three missing names
    // are listed, and the remaining two are counted in "and 2 more".
    const std::vector<std::wstring> lines = infoPanelLines(facts, L"Burning's Video 0.47 beautiful", 446);
    const std::vector<std::wstring> expected = {
        L"kind: object",
        L"meshes: 12",
        L"vertices: 2,000,000",
        L"triangles: 3,920,400",
        L"textures: 2 shown, 5 missing",
        L"  act\\act_face",
        L"  " + std::wstring(45, L'x') + L"...",
        L"  \u043C\u043E\u0434\\wall",
        L"  and 2 more",
        L"driver: Burning's Video 0.47 beautiful",
        L"frames per second: 446",
    };
    EXPECT_EQ(lines, expected);

    facts.missingTextures.clear();
    const std::vector<std::wstring> none = infoPanelLines(facts, L"OpenGL 4.5", 60);
    EXPECT_EQ(none[4], L"textures: 2 shown, 0 missing");
    // With nothing missing, neither name lines nor a count line appear, leaving five fact lines,
    // the driver and frames per second.
    EXPECT_EQ(none.size(), 7u);
}

}  // namespace
