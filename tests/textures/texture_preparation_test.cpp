// Texture preparation: DDS files through the real DevIL into temp_tga, the
// converted files' names, the names refused, the cache across runs.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/texture_fixtures.h"
#include "textures/texture_preparation.h"
#include "textures/texture_root.h"
#include "textures/tga_check.h"
#include "writers/dds_writer.h"

using irr::video::SColor;

namespace {

const char* const kRoot = "gamedata\\textures\\";
const SColor kRed(255, 255, 0, 0);
const SColor kBlue(255, 0, 0, 255);

const char* const kWallDds = "gamedata/textures/ston/wall.dds";

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The pid of a process that has ended, as a run killed while converting has.
pid_t endedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// The entries of a folder whose names hold text.
std::vector<std::string> entriesHolding(const std::string& folder, const std::string& text)
{
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name).find(text) != std::string::npos)
                found.push_back(entry->d_name);
        closedir(dir);
    }
    return found;
}

class TexturePreparation : public testing::Test {
protected:
    void SetUp() override { startDevil(); }

    // ston\wall, converted from a red DDS file at kWallDds.
    PreparedTexture convertRedWall()
    {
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
    const Case cases[] = {
        {"ston\\ston_wall", "ston/ston_wall", "dxt1", "xc:#ff0000", kRed},
        {"ston\\ston_floor", "ston/ston_floor", "dxt5", "xc:#0000ff80", SColor(0x80, 0, 0, 255)},
        {"ston\\ston_plain", "ston/ston_plain", "none", "xc:#00ff00", SColor(255, 0, 255, 0)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(makeDds("gamedata/textures/" + std::string(c.file) + ".dds", c.fill, c.compression), "");
        const PreparedTexture prepared = prepareTexture(c.name, kRoot);
        EXPECT_EQ(prepared.outcome, TextureOutcome::Converted) << c.name << ": " << prepared.problem;
        EXPECT_EQ(prepared.convertedPath, "temp_tga/" + std::string(c.file) + ".tga");
        EXPECT_PRED2(isNear, pixelOf(prepared.convertedPath, 3, 5), c.expected) << c.name;
    }
}

// DDS keeps its rows from the top, and so must the TGA file: a texture upside
// down would put every u/v on the wrong texel.
TEST_F(TexturePreparation, KeepsTheImageUpright)
{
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
    ASSERT_TRUE(hasConvertedFile(x) && hasConvertedFile(y)) << x.problem << y.problem;
    EXPECT_NE(x.convertedPath, y.convertedPath);
    EXPECT_PRED2(isNear, pixelOf(x.convertedPath, 0, 0), kRed);
    EXPECT_PRED2(isNear, pixelOf(y.convertedPath, 0, 0), kBlue);
}

// Models name their textures without regard to case, and names may hold
// spaces, '$' and '#'.
TEST_F(TexturePreparation, FindsTheSourceWhateverTheCaseOfItsName)
{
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
    ASSERT_EQ(makeDds("secret.dds", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("gamedata/textures/a/b.dds", "xc:#ff0000", "dxt1"), "");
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
    EXPECT_FALSE(fileExists("temp_tga")) << "a refused name wrote a converted file";
    EXPECT_EQ(textureNameProblem(std::string(255, 'n').c_str()), "");
    EXPECT_EQ(textureNameProblem("..a\\b..\\.c"), "");
}

TEST_F(TexturePreparation, MissingSourceNamesThePathTried)
{
    const PreparedTexture prepared = prepareTexture("ston\\gone", kRoot);
    EXPECT_EQ(prepared.outcome, TextureOutcome::SourceMissing);
    EXPECT_EQ(prepared.problem, "no such file: gamedata/textures/ston/gone.dds");
    EXPECT_FALSE(fileExists(prepared.convertedPath));
}

TEST_F(TexturePreparation, ConvertedFileIsUsedWithoutItsSource)
{
    convertRedWall();
    ASSERT_EQ(std::remove(kWallDds), 0);
    const PreparedTexture again = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(again.outcome, TextureOutcome::Reused) << again.problem;
    EXPECT_PRED2(isNear, pixelOf(again.convertedPath, 0, 0), kRed);
}

// The converted file is reused while the DDS file found is the one it was
// made from: the same path, size and modification time. An edited DDS file,
// one replaced by an older file, or a converted file that remembers no source
// (an earlier version's) is converted again.
TEST_F(TexturePreparation, ConvertsAgainWhenTheSourceIsAnotherFile)
{
    const std::string dds = kWallDds;
    const PreparedTexture first = convertRedWall();
    EXPECT_EQ(tgaImageId(first.convertedPath), sourceStamp(dds));
    EXPECT_EQ(tgaImageId(first.convertedPath).rfind("meshlark source ", 0), 0u) << tgaImageId(first.convertedPath);
    EXPECT_EQ(prepareTexture("ston\\wall", kRoot).outcome, TextureOutcome::Reused);

    const time_t converted = std::time(nullptr);
    ASSERT_EQ(makeDds(dds, "xc:#0000ff", "dxt1"), "");
    setModificationTime(dds, converted - 3600);  // replaced by an older file
    const PreparedTexture replaced = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(replaced.outcome, TextureOutcome::Converted) << replaced.problem;
    EXPECT_EQ(replaced.notice, "");
    EXPECT_PRED2(isNear, pixelOf(replaced.convertedPath, 0, 0), kBlue);
    EXPECT_EQ(prepareTexture("ston\\wall", kRoot).outcome, TextureOutcome::Reused);

    ASSERT_EQ(makeDds(dds, "xc:#ff0000", "dxt1"), "");
    setModificationTime(dds, converted + 60);  // edited
    const PreparedTexture edited = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(edited.outcome, TextureOutcome::Converted) << edited.problem;
    EXPECT_PRED2(isNear, pixelOf(edited.convertedPath, 0, 0), kRed);

    writeFile(edited.convertedPath, contentsOf(edited.convertedPath).replace(0, 1, 1, '\0'));  // forgets its source
    EXPECT_EQ(tgaImageId(edited.convertedPath), "");
    EXPECT_EQ(prepareTexture("ston\\wall", kRoot).outcome, TextureOutcome::Converted);
}

// Textures are found in the textures folder beside the model's own gamedata
// folder first, and under the texture root where that lacks them: a modder's
// edited texture is the one shown. Two game folders' textures of the same
// name each get their own image.
TEST_F(TexturePreparation, FindsTexturesBesideTheModelsGamedataFolder)
{
    ASSERT_EQ(makeDds("mods/one/gamedata/textures/wpn/ak.dds", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("mods/two/GameData/Textures/wpn/ak.dds", "xc:#0000ff", "dxt1"), "");
    setModificationTime("mods/one/gamedata/textures/wpn/ak.dds", std::time(nullptr));
    setModificationTime("mods/two/GameData/Textures/wpn/ak.dds", std::time(nullptr) - 3600);  // the older one
    const TextureFolders one{kRoot, texturesBesideGamedata("mods/one/gamedata/meshes/wpn/ak.ogf")};
    const TextureFolders two{kRoot, texturesBesideGamedata("mods/two/GameData/meshes/ak.ogf")};
    EXPECT_EQ(one.besideModel, "mods/one/gamedata/textures/");

    const PreparedTexture first = prepareTexture("wpn\\ak", one);
    ASSERT_EQ(first.outcome, TextureOutcome::Converted) << first.problem;
    EXPECT_EQ(first.convertedPath, "temp_tga/wpn/ak.tga");
    EXPECT_PRED2(isNear, pixelOf(first.convertedPath, 0, 0), kRed);
    const PreparedTexture second = prepareTexture("wpn\\ak", two);
    ASSERT_EQ(second.outcome, TextureOutcome::Converted) << second.problem;
    EXPECT_PRED2(isNear, pixelOf(second.convertedPath, 0, 0), kBlue);
    EXPECT_EQ(prepareTexture("wpn\\ak", two).outcome, TextureOutcome::Reused);

    ASSERT_EQ(makeDds("gamedata/textures/wpn/ak.dds", "xc:#00ff00", "dxt1"), "");
    ASSERT_EQ(makeDds("gamedata/textures/wpn/ak_scope.dds", "xc:#00ff00", "dxt1"), "");
    const PreparedTexture own = prepareTexture("wpn\\ak", one);
    EXPECT_EQ(own.outcome, TextureOutcome::Converted) << own.problem;
    EXPECT_PRED2(isNear, pixelOf(own.convertedPath, 0, 0), kRed);
    EXPECT_EQ(own.layer, "");
    const PreparedTexture root = prepareTexture("wpn\\ak_scope", one);
    EXPECT_EQ(root.outcome, TextureOutcome::Converted) << root.problem;
    EXPECT_PRED2(isNear, pixelOf(root.convertedPath, 0, 0), SColor(255, 0, 255, 0));
    EXPECT_EQ(root.layer, "texture root gamedata\\textures\\");

    const PreparedTexture missing = prepareTexture("wpn\\gone", one);
    EXPECT_EQ(missing.problem,
              "no such file: mods/one/gamedata/textures/wpn/gone.dds, nor gamedata/textures/wpn/gone.dds");
}

// A mod over its base game: the mod's texture wins, the base fills the gaps,
// each converted file knows the layer it came from, and a texture found in
// another layer than before is converted again.
TEST_F(TexturePreparation, TheModsTextureWinsAndTheBaseFillsTheGaps)
{
    ASSERT_EQ(makeDds("mod/gamedata/textures/act/zombie.dds", "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds("base/gamedata/textures/act/zombie.dds", "xc:#0000ff", "dxt1"), "");
    ASSERT_EQ(makeDds("base/gamedata/textures/act/eyes.dds", "xc:#0000ff", "dxt1"), "");
    GameFolders folders = gameFoldersForModel("MOD\\GameData\\meshes\\zombie.ogf", {"base/gamedata"});
    folders.textureRoot = kRoot;
    folders.withTextureRoot = true;
    EXPECT_EQ(folders.ownGamedata, "mod/gamedata");

    const PreparedTexture edited = prepareTexture("act\\zombie", folders);
    ASSERT_EQ(edited.outcome, TextureOutcome::Converted) << edited.problem;
    EXPECT_PRED2(isNear, pixelOf(edited.convertedPath, 0, 0), kRed);
    EXPECT_EQ(edited.layer, "");
    const PreparedTexture gap = prepareTexture("act\\eyes", folders);
    ASSERT_EQ(gap.outcome, TextureOutcome::Converted) << gap.problem;
    EXPECT_EQ(gap.layer, "base game folder base/gamedata");
    EXPECT_EQ(prepareTexture("act\\eyes", folders).layer, "base game folder base/gamedata");  // reused

    // Opened alone, the mod's model shows the base's texture once the mod's is gone.
    std::remove("mod/gamedata/textures/act/zombie.dds");
    const PreparedTexture fallen = prepareTexture("act\\zombie", folders);
    ASSERT_EQ(fallen.outcome, TextureOutcome::Converted) << fallen.problem;
    EXPECT_PRED2(isNear, pixelOf(fallen.convertedPath, 0, 0), kBlue);

    const TextureSource checked = checkTextureSource("act\\zombie", folders);
    EXPECT_EQ(checked.state, TextureSourceState::Found);
    EXPECT_EQ(checked.layer, "base game folder base/gamedata");
}

// An edited DDS that cannot be decoded must not leave the old image standing
// as if it were the new one.
TEST_F(TexturePreparation, UndecodableNewerSourceRemovesTheStaleFile)
{
    const std::string dds = kWallDds;
    const PreparedTexture first = convertRedWall();
    writeFile(dds, std::string("not a texture at all"));
    setModificationTime(dds, std::time(nullptr) + 60);

    const PreparedTexture broken = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(broken.outcome, TextureOutcome::ConversionFailed);
    EXPECT_EQ(broken.problem, "gamedata/textures/ston/wall.dds is no DDS file (it does not start with \"DDS \" "
                              "and a 124-byte header)");
    EXPECT_FALSE(fileExists(first.convertedPath));
}

// DevIL 1.7.8 lists DXT4 among the formats it reads, but fails on it
// without a reason, so the check refuses it and says why. Grey with alpha is
// read, but DevIL's TGA writer refuses it; it is written as RGBA.
TEST_F(TexturePreparation, PixelFormatsDevilCannotReadOrWriteAsTheyAre)
{
    dds::DdsFields fields = dds::compressedFields(8, 8, 1, dds::Compression::Dxt5);
    fields.fourCC = dds::fourCC("DXT4");
    writeFile("gamedata/textures/ston/premultiplied.dds",
              dds::ddsHeader(fields) + dds::compressLevel(dds::solidImage(8, 8, {255, 0, 0, 255}), dds::Compression::Dxt5));
    const PreparedTexture premultiplied = prepareTexture("ston\\premultiplied", kRoot);
    EXPECT_EQ(premultiplied.outcome, TextureOutcome::ConversionFailed);
    EXPECT_EQ(premultiplied.problem,
              "gamedata/textures/ston/premultiplied.dds uses the pixel format DXT4, which cannot be decoded");
    EXPECT_FALSE(fileExists(premultiplied.convertedPath));

    dds::DdsFields grey;
    grey.width = grey.height = 2;
    grey.formatFlags = 0x20001;  // luminance and alpha
    grey.bitCount = 16;
    grey.masks[0] = 0xFF;
    grey.masks[3] = 0xFF00;
    // Grey 200 and alpha 255 in every pixel.
    const Bytes pixels = {200, 255, 200, 255, 200, 255, 200, 255};
    writeFile("gamedata/textures/ston/grey.dds", dds::ddsHeader(grey) + pixels);
    const PreparedTexture converted = prepareTexture("ston\\grey", kRoot);
    ASSERT_EQ(converted.outcome, TextureOutcome::Converted) << converted.problem;
    EXPECT_PRED2(isNear, pixelOf(converted.convertedPath, 1, 1), irr::video::SColor(255, 200, 200, 200));
}

TEST_F(TexturePreparation, UnwritableTempTgaIsReported)
{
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

// A run killed while converting leaves its temporary file and, before
// conversions went through a temporary file, a target cut short that is newer
// than its DDS. The next run converts again, says so, and clears the
// temporary file of the ended run.
TEST_F(TexturePreparation, ATargetCutShortIsConvertedAgain)
{
    const PreparedTexture first = convertRedWall();
    const std::string whole = contentsOf(first.convertedPath);
    ASSERT_GT(whole.size(), 18u);
    // DevIL writes an uncompressed image: header, image ID, 8 x 8 pixels.
    const size_t pixelsEnd = 18 + uint8_t(whole[0]) + 8 * 8 * (uint8_t(whole[16]) / 8);
    ASSERT_LE(pixelsEnd, whole.size());
    const std::string abandoned = first.convertedPath + ".part-" + std::to_string(endedProcess()) + "-1";
    for (size_t cut : {size_t{0}, size_t{17}, pixelsEnd / 2, pixelsEnd - 1}) {
        writeFile(abandoned, whole.substr(0, 100));
        writeFile(first.convertedPath, whole.substr(0, cut));
        setModificationTime(kWallDds, std::time(nullptr) - 60);

        const PreparedTexture again = prepareTexture("ston\\wall", kRoot);
        EXPECT_EQ(again.outcome, TextureOutcome::Converted) << cut << ": " << again.problem;
        EXPECT_EQ(again.notice.rfind("temp_tga/ston/wall.tga is cut short (" + std::to_string(cut) + " bytes", 0), 0u)
            << again.notice;
        EXPECT_NE(again.notice.find("; converting it again"), std::string::npos) << again.notice;
        EXPECT_EQ(tgaFileProblem(first.convertedPath), "") << cut;
        EXPECT_PRED2(isNear, pixelOf(first.convertedPath, 7, 7), kRed) << cut;
        EXPECT_FALSE(fileExists(abandoned)) << cut;
    }
    const PreparedTexture sound = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(sound.outcome, TextureOutcome::Reused);
    EXPECT_EQ(sound.notice, "");
}

TEST_F(TexturePreparation, ADamagedTargetWithoutItsSourceIsNoTexture)
{
    const PreparedTexture first = convertRedWall();
    writeFile(first.convertedPath, contentsOf(first.convertedPath).substr(0, 40));
    ASSERT_EQ(std::remove(kWallDds), 0);
    const PreparedTexture again = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(again.outcome, TextureOutcome::SourceMissing);
    EXPECT_EQ(again.problem.rfind("temp_tga/ston/wall.tga is cut short (40 bytes, its header needs ", 0), 0u)
        << again.problem;
    EXPECT_NE(again.problem.find("there is no gamedata/textures/ston/wall.dds"), std::string::npos) << again.problem;
}

// Two viewers converting the same texture at once: every time either looks,
// the target is a whole image, and no temporary file stays behind.
TEST_F(TexturePreparation, TwoProcessesConvertingAtOnceEachSeeAWholeFile)
{
    convertRedWall();
    const auto convertAndLook = [] {
        int broken = 0;
        for (int round = 0; round < 40; ++round) {
            const PreparedTexture prepared = prepareTexture("ston\\wall", kRoot, true);
            if (prepared.outcome != TextureOutcome::Converted || tgaFileProblem(prepared.convertedPath) != "" ||
                !isNear(pixelOf(prepared.convertedPath, 1, 1), kRed))
                ++broken;
        }
        return broken;
    };
    const pid_t other = fork();
    if (other == 0)
        _exit(std::min(convertAndLook(), 100));
    const int brokenHere = convertAndLook();
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process saw a broken file";
    EXPECT_EQ(brokenHere, 0);
    EXPECT_EQ(entriesHolding("temp_tga/ston", ".part-"), std::vector<std::string>{});
}

// A write that cannot end in the target removes its temporary file and
// leaves nothing at the target.
TEST_F(TexturePreparation, AFailedReplaceLeavesNoTemporaryFile)
{
    ASSERT_EQ(makeDds(kWallDds, "xc:#ff0000", "dxt1"), "");
    writeFile("temp_tga/ston/wall.tga/inside", std::string("a folder where the file should be"));
    const PreparedTexture wall = prepareTexture("ston\\wall", kRoot);
    EXPECT_EQ(wall.outcome, TextureOutcome::ConversionFailed);
    EXPECT_EQ(wall.problem.rfind("cannot replace temp_tga/ston/wall.tga: ", 0), 0u) << wall.problem;
    EXPECT_EQ(entriesHolding("temp_tga/ston", ".part-"), std::vector<std::string>{});
}

// The 18-byte header of a TGA file: ID length, colour map type, image type,
// colour map (first, length, entry bits), origin, size, pixel bits, descriptor.
Bytes tgaHeader(uint8_t idLength, uint8_t colourMapType, uint8_t imageType, uint16_t mapLength, uint8_t mapBits,
                uint16_t width, uint16_t height, uint8_t pixelBits)
{
    using namespace writer;
    return u8(idLength) + u8(colourMapType) + u8(imageType) + u16(0) + u16(mapLength) + u8(mapBits) + u16(0) +
           u16(0) + u16(width) + u16(height) + u8(pixelBits) + u8(0x20);
}

TEST(TgaCheck, HeaderAgainstFileSize)
{
    using writer::zeros;
    struct Case {
        const char* what;
        Bytes file;
        const char* problem;  // a part of it; "" for none
    };
    const Case cases[] = {
        {"true colour, whole", tgaHeader(0, 0, 2, 0, 0, 4, 2, 24) + zeros(24), ""},
        {"with ID, map and a footer", tgaHeader(3, 1, 1, 2, 24, 2, 2, 8) + zeros(3 + 6 + 4 + 26), ""},
        {"grey, one byte short", tgaHeader(0, 0, 3, 0, 0, 4, 4, 8) + zeros(15), "(33 bytes, its header needs 34)"},
        {"colour map short", tgaHeader(0, 1, 1, 256, 32, 1, 1, 8) + zeros(1000), "its header needs 1043"},
        {"run-length, header only", tgaHeader(0, 0, 10, 0, 0, 64, 64, 32) + zeros(4), ""},
        {"cut inside the header", Bytes(10, 2), "(10 bytes, less than a TGA header)"},
        {"no image type", tgaHeader(0, 0, 0, 0, 0, 4, 2, 24) + zeros(24), "is no TGA image"},
        {"no pixels", tgaHeader(0, 0, 2, 0, 0, 0, 2, 24), "without pixels"},
        {"odd pixel size", tgaHeader(0, 0, 2, 0, 0, 1, 1, 64) + zeros(8), "pixels of 64 bits"},
    };
    WorkingFolder folder;
    for (const Case& c : cases) {
        writeFile("case.tga", c.file);
        const std::string problem = tgaFileProblem("case.tga");
        if (std::string(c.problem).empty())
            EXPECT_EQ(problem, "") << c.what;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
    EXPECT_EQ(tgaFileProblem("gone.tga").rfind("cannot be opened: ", 0), 0u);
    EXPECT_EQ(tgaFileProblem("."), "is not a regular file: it is a directory");
}

}  // namespace
