// Texture preparation: DDS files through the real DevIL into temp_tga, the
// converted files' names, the names refused, the cache across runs.
#include <gtest/gtest.h>

#include "tests/support/texture_fixtures.h"
#include "textures/texture_preparation.h"
#include "tools/dds_writer.h"

using irr::video::SColor;

namespace {

const char* const kRoot = "gamedata\\textures\\";
// Irrlicht's SColor takes alpha first, then red, green and blue, so both colours are fully opaque.
const SColor kRed(255, 255, 0, 0);
const SColor kBlue(255, 0, 0, 255);

// The slash path on disk that the name "ston\\wall" under kRoot resolves to; the cache tests
// rewrite, re-date or delete it.
const char* const kWallDds = "gamedata/textures/ston/wall.dds";

// Every test writes relative paths (gamedata/..., temp_tga/...), and the folder member is built
// before SetUp runs; CreatesTempTgaWhenItIsMissing expects no temp_tga at its start.
class TexturePreparation : public testing::Test {
protected:
    // prepareTexture decodes through DevIL, so DevIL is started before every test body.
    void SetUp() override { startDevil(); }

    // ston\wall, converted from a red DDS file at kWallDds.
    PreparedTexture convertRedWall()
    {
        // EXPECT rather than ASSERT because gtest's ASSERT macros work only in functions returning
        // void. makeDds gives an empty string on success, and "xc:#ff0000" is an ImageMagick solid
        // fill.
        EXPECT_EQ(makeDds(kWallDds, "xc:#ff0000", "dxt1"), "");
        const PreparedTexture wall = prepareTexture("ston\\wall", kRoot);
        EXPECT_EQ(wall.outcome, TextureOutcome::Converted) << wall.problem;
        return wall;
    }

    WorkingFolder folder;
};

TEST_F(TexturePreparation, ConvertsDxt1AndDxt5ToTgaThroughDevil)
{
    struct Case {
        const char* name;
        const char* file;
        const char* compression;
        const char* fill;
        SColor expected;
    };
    // The three cases cover DXT1, DXT5 with half alpha (fill alpha 80 shows up as SColor alpha
    // 0x80) and uncompressed pixels ("none").
    const Case cases[] = {
        {"ston\\ston_wall", "ston/ston_wall", "dxt1", "xc:#ff0000", kRed},
        {"ston\\ston_floor", "ston/ston_floor", "dxt5", "xc:#0000ff80", SColor(0x80, 0, 0, 255)},
        {"ston\\ston_plain", "ston/ston_plain", "none", "xc:#00ff00", SColor(255, 0, 255, 0)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(makeDds("gamedata/textures/" + std::string(c.file) + ".dds", c.fill, c.compression), "");
        const PreparedTexture prepared = prepareTexture(c.name, kRoot);
        EXPECT_EQ(prepared.outcome, TextureOutcome::Converted) << c.name << ": " << prepared.problem;
        // The converted path mirrors the name under temp_tga, with '/' for '\\' and .tga for .dds.
        EXPECT_EQ(prepared.convertedPath, "temp_tga/" + std::string(c.file) + ".tga");
        EXPECT_PRED2(isNear, pixelOf(prepared.convertedPath, 3, 5), c.expected) << c.name;
    }
}

// DDS keeps its rows from the top, and so must the TGA file: a texture upside
// down would put every u/v on the wrong texel.
TEST_F(TexturePreparation, KeepsTheImageUpright)
{
    // Red with a blue rectangle over rows 4 to 7, so the top row is red and the bottom row is
    // blue; a flipped TGA would swap the pixels read at y 0 and y 7.
    ASSERT_EQ(makeDds("gamedata/textures/sign/top_red.dds", "xc:#ff0000", "dxt1",
                      {"-fill", "#0000ff", "-draw", "rectangle 0,4 7,7"}),
              "");
    const PreparedTexture prepared = prepareTexture("sign\\top_red", kRoot);
    ASSERT_EQ(prepared.outcome, TextureOutcome::Converted) << prepared.problem;
    EXPECT_PRED2(isNear, pixelOf(prepared.convertedPath, 2, 0), kRed);
    EXPECT_PRED2(isNear, pixelOf(prepared.convertedPath, 2, 7), kBlue);
}

TEST_F(TexturePreparation, ConvertedFileIsNamedAfterTheWholeName)
{
    // Each backslash becomes a folder, and nothing in a component is dropped or escaped, including
    // spaces, '$' and '#'.
    const std::pair<const char*, const char*> cases[] = {
        {"ston\\ston_wall", "temp_tga/ston/ston_wall.tga"},
        {"a\\b\\c", "temp_tga/a/b/c.tga"},
        {"plain", "temp_tga/plain.tga"},
        {"act\\act $lamp #1", "temp_tga/act/act $lamp #1.tga"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(convertedTexturePath(name), path);
}

// x\wall and y\wall end in the same file name; each keeps its own image.
TEST_F(TexturePreparation, TexturesWithTheSameFileNameStayApart)
{
    ASSERT_EQ(makeDds("gamedata/textures/x/wall.dds", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("gamedata/textures/y/wall.dds", "xc:#0000ff", "dxt1"), "");
    const PreparedTexture x = prepareTexture("x\\wall", kRoot);
    const PreparedTexture y = prepareTexture("y\\wall", kRoot);
    // Both are checked before comparing paths, so that a failed conversion reports its problem and
    // not a colour mismatch.
    ASSERT_TRUE(hasConvertedFile(x) && hasConvertedFile(y)) << x.problem << y.problem;
    EXPECT_NE(x.convertedPath, y.convertedPath);
    EXPECT_PRED2(isNear, pixelOf(x.convertedPath, 0, 0), kRed);
    EXPECT_PRED2(isNear, pixelOf(y.convertedPath, 0, 0), kBlue);
}

// Models name their textures without regard to case, and names may hold
// spaces, '$' and '#'.
TEST_F(TexturePreparation, FindsTheSourceWhateverTheCaseOfItsName)
{
    // The files on disk differ in case from the names asked for, and the second lookup also gives
    // the root in capitals, so matching is case-insensitive on every component.
    ASSERT_EQ(makeDds("GameData/Textures/Prop/prop_lampa_g.DDS", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("GameData/Textures/act/act $lamp #1.dds", "xc:#0000ff", "dxt1"), "");
    const PreparedTexture lamp = prepareTexture("prop\\prop_Lampa_G", kRoot);
    EXPECT_EQ(lamp.outcome, TextureOutcome::Converted) << lamp.problem;
    EXPECT_PRED2(isNear, pixelOf(lamp.convertedPath, 0, 0), kRed);
    const PreparedTexture act = prepareTexture("act\\act $lamp #1", "GAMEDATA\\textures\\");
    EXPECT_EQ(act.outcome, TextureOutcome::Converted) << act.problem;
    EXPECT_PRED2(isNear, pixelOf(act.convertedPath, 0, 0), kBlue);
}

TEST_F(TexturePreparation, CreatesTempTgaWhenItIsMissing)
{
    ASSERT_FALSE(fileExists("temp_tga"));
    ASSERT_EQ(makeDds("gamedata/textures/deep/er/still.dds", "xc:#ff0000", "dxt1"), "");
    const PreparedTexture prepared = prepareTexture("deep\\er\\still", kRoot);
    EXPECT_EQ(prepared.outcome, TextureOutcome::Converted) << prepared.problem;
    EXPECT_TRUE(fileExists("temp_tga/deep/er/still.tga"));
}

// A name from a model file must never lead outside the texture root or
// temp_tga, whatever files stand there.
TEST_F(TexturePreparation, RefusesNamesThatCouldLeaveTheirFolders)
{
    // secret.dds stands two levels above gamedata/textures, where "..\\..\\secret" would reach it.
    // a/b.dds exists so that "a\\.\\b" would find a real file if "." were followed.
    ASSERT_EQ(makeDds("secret.dds", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("gamedata/textures/a/b.dds", "xc:#ff0000", "dxt1"), "");
    // Each reason only has to appear somewhere in the problem text. '/' is refused as a character
    // of its own, so "a/../../../secret" is caught by that rule before any ".." check.
    const std::pair<std::string, const char*> cases[] = {
        {"..\\..\\secret", "\".\" or \"..\""},
        {"a\\..\\..\\..\\secret", "\".\" or \"..\""},
        {"a\\.\\b", "\".\" or \"..\""},
        {"a/../../../secret", "'/'"},
        {"a\\..", "\".\" or \"..\""},
        {"\\secret", "empty component"},
        {"a\\\\b", "empty component"},
        {"a\\b\\", "empty component"},
        {"", "empty component"},
        {"/tmp/secret", "'/'"},
        {"c:\\secret", "drive letter"},
        {std::string(256, 'n'), "longer than 255 bytes"},
    };
    for (const auto& [name, reason] : cases) {
        const PreparedTexture prepared = prepareTexture(name.c_str(), kRoot);
        EXPECT_EQ(prepared.outcome, TextureOutcome::Refused) << name;
        EXPECT_NE(prepared.problem.find(reason), std::string::npos) << name << ": " << prepared.problem;
        EXPECT_EQ(prepared.convertedPath, "") << name;
    }
    // A refused name must not even create temp_tga.
    EXPECT_FALSE(fileExists("temp_tga")) << "a refused name wrote a converted file";
    // The length limit is inclusive: 256 bytes is refused and 255 passes. Dots are refused only as
    // whole components, so "..a", "b.." and ".c" are accepted.
    EXPECT_EQ(textureNameProblem(std::string(255, 'n').c_str()), "");
    EXPECT_EQ(textureNameProblem("..a\\b..\\.c"), "");
}

TEST_F(TexturePreparation, MissingSourceNamesThePathTried)
{
    const PreparedTexture prepared = prepareTexture("ston\\gone", kRoot);
    EXPECT_EQ(prepared.outcome, TextureOutcome::SourceMissing);
    // The problem names the slash path that was tried.
    EXPECT_EQ(prepared.problem, "no such file: gamedata/textures/ston/gone.dds");
    EXPECT_FALSE(fileExists(prepared.convertedPath));
}

TEST_F(TexturePreparation, ConvertedFileIsUsedWithoutItsSource)
{
    // Once the TGA exists, the DDS is no longer needed: deleting it still gives Reused with the
    // old pixels.
    convertRedWall();
    ASSERT_EQ(std::remove(kWallDds), 0);
    const PreparedTexture again = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(again.outcome, TextureOutcome::Reused) << again.problem;
    EXPECT_PRED2(isNear, pixelOf(again.convertedPath, 0, 0), kRed);
}

// The converted file is reused while its DDS is not newer; an edited DDS is
// converted again.
TEST_F(TexturePreparation, ConvertsAgainOnlyWhenTheSourceIsNewer)
{
    const std::string dds = kWallDds;
    const PreparedTexture first = convertRedWall();
    const time_t converted = std::time(nullptr);
    // The TGA's time is set explicitly to T, so the checks below do not depend on how long the
    // conversion took.
    setModificationTime(first.convertedPath, converted);

    // The DDS is rewritten in blue but dated 60 s before T, so a reuse leaves the TGA red. Red at
    // 378 proves that no reconversion happened.
    ASSERT_EQ(makeDds(dds, "xc:#0000ff", "dxt1"), "");
    setModificationTime(dds, converted - 60);
    EXPECT_EQ(prepareTexture("ston\\wall", kRoot).outcome, TextureOutcome::Reused);
    EXPECT_PRED2(isNear, pixelOf(first.convertedPath, 0, 0), kRed);

    // A DDS dated exactly T is not newer than the TGA at T, so the cache still wins. Only T + 60
    // triggers a fresh blue conversion.
    setModificationTime(dds, converted);
    EXPECT_EQ(prepareTexture("ston\\wall", kRoot).outcome, TextureOutcome::Reused) << "same time is not newer";

    setModificationTime(dds, converted + 60);
    const PreparedTexture edited = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(edited.outcome, TextureOutcome::Converted) << edited.problem;
    EXPECT_PRED2(isNear, pixelOf(edited.convertedPath, 0, 0), kBlue);
}

// An edited DDS that cannot be decoded must not leave the old image standing
// as if it were the new one.
TEST_F(TexturePreparation, UndecodableNewerSourceRemovesTheStaleFile)
{
    const std::string dds = kWallDds;
    const PreparedTexture first = convertRedWall();
    writeFile(dds, std::string("not a texture at all"));
    // The garbage file is dated a minute ahead so that it counts as newer than the TGA just
    // written.
    setModificationTime(dds, std::time(nullptr) + 60);

    const PreparedTexture broken = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(broken.outcome, TextureOutcome::ConversionFailed);
    EXPECT_EQ(broken.problem, "gamedata/textures/ston/wall.dds is no DDS file (it does not start with \"DDS \" "
                              "and a 124-byte header)");
    // Failing to convert a newer source deletes the old TGA rather than keeping it as if it were
    // current.
    EXPECT_FALSE(fileExists(first.convertedPath));
}

// DevIL 1.7.8 lists DXT4 among the formats it reads, but fails on it.
TEST_F(TexturePreparation, DevilFailuresAreReported)
{
    // The header and blocks are sized for DXT5 but labelled DXT4, so only DevIL's own decoding can
    // fail.
    dds::DdsFields fields = dds::compressedFields(8, 8, 1, dds::Compression::Dxt5);
    fields.fourCC = dds::fourCC("DXT4");
    writeFile("gamedata/textures/ston/premultiplied.dds",
              dds::ddsHeader(fields) + dds::compressLevel(dds::solidImage(8, 8, {255, 0, 0, 255}), dds::Compression::Dxt5));

    const PreparedTexture prepared = prepareTexture("ston\\premultiplied", kRoot);
    EXPECT_EQ(prepared.outcome, TextureOutcome::ConversionFailed);
    // rfind with position 0 tests whether the text starts with the prefix; DevIL's own reason
    // follows it.
    EXPECT_EQ(prepared.problem.rfind("DevIL cannot read gamedata/textures/ston/premultiplied.dds: ", 0), 0u)
        << prepared.problem;
    EXPECT_FALSE(fileExists(prepared.convertedPath));
}

TEST_F(TexturePreparation, UnwritableTempTgaIsReported)
{
    // A plain file named temp_tga blocks the folder, and the two names fail at different steps.
    // "plain" needs no subfolder, so it fails when DevIL writes temp_tga/plain.tga. "ston\\wall"
    // fails earlier, when creating temp_tga/ston.
    writeFile("temp_tga", std::string("a file where the folder should be"));
    ASSERT_EQ(makeDds("gamedata/textures/plain.dds", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("gamedata/textures/ston/wall.dds", "xc:#ff0000", "dxt1"), "");
    const PreparedTexture plain = prepareTexture("plain", kRoot);
    EXPECT_EQ(plain.outcome, TextureOutcome::ConversionFailed);
    EXPECT_EQ(plain.problem.rfind("DevIL cannot write temp_tga/plain.tga: ", 0), 0u) << plain.problem;
    const PreparedTexture wall = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(wall.outcome, TextureOutcome::ConversionFailed);
    EXPECT_EQ(wall.problem.rfind("cannot create the folder temp_tga/ston: ", 0), 0u) << wall.problem;
}

}  // namespace
