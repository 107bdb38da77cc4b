// The texture pass: one engine texture per texture entry through the real
// DevIL and the engine's null driver, equal names loaded once, one line on
// standard error for every texture left without one.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/model_checks.h"
#include "tests/support/texture_fixtures.h"
#include "textures/texture_pass.h"

using namespace writer;

namespace {

OgfMesh triangle(const std::string& texture, const std::string& shader)
{
    // This is one textured triangle naming texture and shader; its geometry only has to load.
    return OgfMesh{texture, shader, 0x112, {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 1}},
                   {0, 1, 2}, {0, 0, 0}, {1, 1, 0}, 1};
}

// A model with one triangle per (texture, shader) pair, in this order.
ModelHandle modelUsing(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<Bytes> meshes;
    // Each pair becomes one mesh, so the texture table gets one entry per pair in order, repeated
    // names included, as the count of 5 below shows.
    for (const auto& [texture, shader] : pairs)
        meshes.push_back(ogfMeshV4(triangle(texture, shader)));
    return mustLoad(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, meshes));
}

struct PassOutput {
    std::string out, err;
};

class TexturePass : public testing::Test {
protected:
    void SetUp() override
    {
        startDevil();
        nullDevice();  // its banner lines go out now, not into a captured run
    }

    PassOutput run(const ModelContainer& model)
    {
        // Console lines go to stdout and missing-texture reports go to stderr, so each stream is
        // captured and checked on its own.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loadModelTextures(model, *nullDevice().getVideoDriver(), handles, folders, printToStdout);
        PassOutput output;
        output.out = testing::internal::GetCapturedStdout();
        output.err = testing::internal::GetCapturedStderr();
        return output;
    }

    WorkingFolder folder;
    TextureHandles handles{};
    // besideModel is empty, so only the texture root is tried, as the single path in each "no such
    // file" line shows.
    TextureFolders folders{"gamedata\\textures\\", ""};
};

// These two lines are printed however many textures load, and the START line ends in a space.
const char* const kConsoleLines = "Loading textures START ... \nLoading textures END ... OK\n";

// Five entries use three names. Red at 0 and 3 shares one engine texture, and missing at 2 and 4
// is reported in one stderr line. The driver gains exactly two textures.
TEST_F(TexturePass, LoadsEachNameOnceAndReportsEveryMissingTexture)
{
    ASSERT_EQ(makeDds("gamedata/textures/a/red.dds", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("gamedata/textures/a/blue.dds", "xc:#0000ff", "dxt5"), "");
    const ModelHandle model = modelUsing({{"a\\red", "default"},
                                          {"a\\blue", "default"},
                                          {"a\\missing", "default"},
                                          {"a\\red", "models\\model"},
                                          {"a\\missing", "effects\\water"}});
    ASSERT_EQ(model->textureCount, 5u);
    // The count is taken before the run, so textures left in the shared driver by earlier tests do
    // not upset the +2 check.
    const irr::u32 texturesBefore = nullDevice().getVideoDriver()->getTextureCount();

    const PassOutput output = run(*model);

    EXPECT_EQ(output.out, kConsoleLines);
    EXPECT_EQ(output.err, "meshlark: texture a\\missing: no such file: gamedata/textures/a/missing.dds\n");
    ASSERT_NE(handles.slots[0], nullptr);
    ASSERT_NE(handles.slots[1], nullptr);
    EXPECT_NE(handles.slots[0], handles.slots[1]);
    EXPECT_EQ(handles.slots[2], nullptr);
    EXPECT_EQ(handles.slots[3], handles.slots[0]);
    EXPECT_EQ(handles.slots[4], nullptr);
    EXPECT_EQ(nullDevice().getVideoDriver()->getTextureCount(), texturesBefore + 2);
    // The engine loads from the converted TGA under temp_tga, not from the DDS. 19 is the length
    // of "/temp_tga/a/red.tga".
    const std::string loadedFrom = handles.slots[0]->getName().getPath().c_str();
    EXPECT_EQ(loadedFrom.substr(loadedFrom.size() - 19), "/temp_tga/a/red.tga");
    EXPECT_TRUE(fileExists("temp_tga/a/blue.tga"));
}

// Each slot knows the layer of game folders its texture came from: "" for
// the model's own, else the layer's name, which the information panel shows.
TEST_F(TexturePass, EachSlotKnowsTheLayerItsTextureCameFrom)
{
    ASSERT_EQ(makeDds("mod/gamedata/textures/a/red.dds", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("base/gamedata/textures/a/blue.dds", "xc:#0000ff", "dxt1"), "");
    const ModelHandle model = modelUsing({{"a\\red", "default"},
                                          {"a\\blue", "default"},
                                          {"a\\missing", "default"},
                                          {"a\\blue", "models\\model"}});
    // The model sits in mod/gamedata, so that folder's textures come first and base/gamedata fills
    // the gaps. The missing line names both paths and no texture root.
    GameFolders layers = gameFoldersForModel("mod/gamedata/meshes/m.ogf", {"base/gamedata"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // run() uses the fixture's folders, so this test calls the pass with the layers directly.
    loadModelTextures(*model, *nullDevice().getVideoDriver(), handles, layers, printToStdout);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "meshlark: texture a\\missing: no such file: mod/gamedata/textures/a/missing.dds, nor "
              "base/gamedata/textures/a/missing.dds\n");
    EXPECT_NE(handles.slots[1], nullptr);
    // layers[i] runs parallel to slots[i]. A texture from the model's own folder and a slot left
    // empty both read "".
    EXPECT_EQ(handles.layers[0], "");
    EXPECT_EQ(handles.layers[1], "base game folder base/gamedata");
    EXPECT_EQ(handles.layers[2], "");
    EXPECT_EQ(handles.layers[3], "base game folder base/gamedata");
}

TEST_F(TexturePass, EmptyTablePrintsOnlyTheTwoLines)
{
    const ModelHandle model = modelUsing({});
    // This is a pointer that is not a texture, checked afterwards only for being null. The pass
    // must reset the slot even when the table is empty.
    handles.slots[0] = reinterpret_cast<irr::video::ITexture*>(&handles);  // left over from elsewhere
    const PassOutput output = run(*model);
    EXPECT_EQ(output.out, kConsoleLines);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(handles.slots[0], nullptr);
    // With nothing to convert, no temp_tga folder is created.
    EXPECT_FALSE(fileExists("temp_tga"));
}

TEST_F(TexturePass, EveryWayOfEndingWithoutATextureIsOneLine)
{
    // The four names each fail a different way: a cached TGA cut short with no DDS to redo it, a
    // name with ".." components, a DDS whose header size is wrong, and a name holding a newline.
    // The report prints the newline as '?', so each one stays on a single line.
    writeFile("temp_tga/a/garbled.tga", std::string("no image"));
    writeFile("gamedata/textures/a/broken.dds", std::string("DDS but not really"));
    const ModelHandle model = modelUsing({{"a\\garbled", "default"},
                                          {"a\\..\\..\\x", "default"},
                                          {"a\\broken", "default"},
                                          {"a\\two\nlines", "default"}});
    const PassOutput output = run(*model);
    EXPECT_EQ(output.out, kConsoleLines);
    EXPECT_EQ(output.err,
              "meshlark: texture a\\garbled: temp_tga/a/garbled.tga is cut short (8 bytes, less than a TGA "
              "header), and there is no gamedata/textures/a/garbled.dds to convert again\n"
              "meshlark: texture a\\..\\..\\x: refused: the name has a \".\" or \"..\" component\n"
              "meshlark: texture a\\broken: gamedata/textures/a/broken.dds starts with \"DDS \" but its header "
              "size field is 544503138, not 124\n"
              "meshlark: texture a\\two?lines: no such file: gamedata/textures/a/two?lines.dds\n");
    // None of the four failures leaves a texture in its slot.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(handles.slots[i], nullptr) << "slot " << i;
}

// A converted file from an earlier run, made from the DDS file there, that is
// whole by its header but that the engine cannot load (15-bit pixels) is
// converted again once, with one line; without its DDS it stays one line of
// its own.
TEST_F(TexturePass, AConvertedFileTheEngineRefusesIsConvertedAgainOnce)
{
    using namespace writer;
    ASSERT_EQ(makeDds("gamedata/textures/a/odd.dds", "xc:#ff0000", "dxt1"), "");
    // The DDS is dated a minute back before its stamp is taken, because the stamp covers path,
    // size and modification time. A stamp taken before the change would not match, and odd would
    // be converted again for that reason instead.
    setModificationTime("gamedata/textures/a/odd.dds", std::time(nullptr) - 60);
    const std::string stamp = sourceStamp("gamedata/textures/a/odd.dds");
    const auto oddImage = [](const std::string& id) {
        // The TGA is 2 by 2 with 15-bit pixels, and 8 bytes of pixels follow the ID, so the header
        // check passes while the engine refuses to load it.
        return u8(static_cast<uint8_t>(id.size())) + u8(0) + u8(2) + zeros(5) + u16(0) + u16(0) + u16(2) + u16(2) +
               u8(15) + u8(0x20) + Bytes(id.begin(), id.end()) + zeros(8);
    };
    writeFile("temp_tga/a/odd.tga", oddImage(stamp));
    // An empty ID matches no source, and with no lone.dds the second conversion fails.
    writeFile("temp_tga/a/lone.tga", oddImage(""));
    const ModelHandle model = modelUsing({{"a\\odd", "default"}, {"a\\lone", "default"}});

    const PassOutput output = run(*model);

    EXPECT_EQ(output.err,
              "meshlark: texture a\\odd: the engine cannot load temp_tga/a/odd.tga; converted it again\n"
              "meshlark: texture a\\lone: the engine cannot load temp_tga/a/lone.tga, and converting it again "
              "failed: no such file: gamedata/textures/a/lone.dds\n");
    ASSERT_NE(handles.slots[0], nullptr);
    EXPECT_EQ(handles.slots[1], nullptr);
    // odd was converted again from its red DDS, so its first pixel is now red.
    EXPECT_PRED2(isNear, pixelOf("temp_tga/a/odd.tga", 0, 0), irr::video::SColor(255, 255, 0, 0));
}

}  // namespace
