// F12's picture files: the name, the numbering that never overwrites, the PNG
// itself, and the one line on standard error when it cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/picture.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Each case pairs a model path and number with the expected name. The folder goes, whether split
// by / or \, and so does the last extension in any case: "a.b.msh" with 3 gives "a.b-3.png", and
// ".hidden" keeps its leading dot. Bytes outside ASCII pass through unchanged, and a path with no
// file name gives "model".
TEST(PictureName, IsTheModelFileNameNumbered)
{
    struct Case {
        const char* modelPath;
        unsigned number;
        const char* name;
    };
    const Case cases[] = {
        {"lark_camp.ogf", 1, "lark_camp-1.png"},
        {"meshes/weapons/wpn_ak74.OGF", 12, "wpn_ak74-12.png"},
        {"gamedata\\meshes\\lamp.object", 2, "lamp-2.png"},
        {"\xD0\xBC\xD0\xBE\xD0\xB4/\xD0\xBB\xD0\xB0\xD0\xB3.ogf", 1, "\xD0\xBB\xD0\xB0\xD0\xB3-1.png"},
        {"a.b.msh", 3, "a.b-3.png"},
        {"noext", 1, "noext-1.png"},
        {"dir.d/.hidden", 1, ".hidden-1.png"},
        {"folder/", 1, "model-1.png"},
        {"", 1, "model-1.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureName(c.modelPath, c.number), c.name) << c.modelPath;
}

// Reads the whole file in binary, so the bytes compare exactly with what was written; a missing
// file reads as an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only the first byte and the letters match a PNG signature; writePictureFile stores whatever
// bytes it is given, as the readback below checks.
const std::vector<uint8_t> kBytes = {0x89, 'P', 'N', 'G', 1, 2, 3};

// writePictureFile in the folder as working directory; its standard error in *err.
bool writeIn(const std::string& folder, const char* modelPath, unsigned& number, std::string* err,
             const std::vector<uint8_t>& bytes = kBytes)
{
    const InWorkingDirectory inside(folder);
    // The capture has to be read back before returning, so that the next capture starts empty.
    testing::internal::CaptureStderr();
    const bool written = writePictureFile(bytes, modelPath, number);
    *err = testing::internal::GetCapturedStderr();
    return written;
}

// m-1.png and M-2.png both count as taken, the second despite its case, so the write lands on
// m-3.png and leaves both older files as they were.
TEST(PictureFile, TakesTheFirstFreeNumberAndOverwritesNothing)
{
    TempDir dir;
    writeFile(dir.file("m-1.png"), std::string("older"));
    writeFile(dir.file("M-2.png"), std::string("older, another case"));
    unsigned number = 1;
    std::string err;
    EXPECT_TRUE(writeIn(dir.path, "models\\m.ogf", number, &err));
    EXPECT_EQ(err, "meshlark: picture m-3.png saved\n");
    // The number moves one past the name used, 3 to 4, so the next call begins its search there.
    EXPECT_EQ(number, 4u);
    EXPECT_EQ(readText(dir.file("m-3.png")), std::string(kBytes.begin(), kBytes.end()));
    EXPECT_EQ(readText(dir.file("m-1.png")), "older");
    EXPECT_EQ(readText(dir.file("M-2.png")), "older, another case");

    EXPECT_TRUE(writeIn(dir.path, "models\\m.ogf", number, &err));
    EXPECT_EQ(err, "meshlark: picture m-4.png saved\n");
    EXPECT_EQ(number, 5u);
}

TEST(PictureFile, AFolderThatIsGoneIsOneLineAndLeavesTheNumber)
{
    TempDir dir;
    const std::string gone = dir.file("gone");
    fs::create_directory(gone);
    // The folder is entered first and removed afterwards, so the process stands in a working
    // directory that no longer exists and the open fails.
    const InWorkingDirectory inside(gone);
    fs::remove(gone);
    unsigned number = 1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writePictureFile(kBytes, "m.ogf", number));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshlark: picture m-1.png: No such file or directory\n");
    // A failed write uses up no number: the next attempt tries m-1.png again.
    EXPECT_EQ(number, 1u);
}

// A file size limit makes the write fail as a full disk does. The limit
// leaves room for the captured line on standard error.
TEST(PictureFile, AWriteThatFailsIsOneLineAndLeavesNoFile)
{
    TempDir dir;
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
    // process.
    const sighandler_t previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // 1000 bytes is far below the 100000 bytes written below, yet leaves room for the captured
    // stderr line.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    unsigned number = 1;
    std::string err;
    const bool written = writeIn(dir.path, "m.ogf", number, &err, std::vector<uint8_t>(100000, 7));
    // Both limit and handler go back before any expectation runs, so the rest of the process
    // writes without the cap.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(err, "meshlark: picture m-1.png: File too large\n");
    // Nothing is left behind after the failure, not even a truncated file.
    EXPECT_FALSE(fs::exists(dir.file("m-1.png")));
    EXPECT_EQ(number, 1u);
}

class PictureImage : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(device, nullptr); }
    void TearDown() override { device->drop(); }
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
};

TEST_F(PictureImage, IsWrittenAsAPngOfTheSamePixels)
{
    Picture picture;
    picture.width = 3;
    picture.height = 2;
    // Row-major, three bytes a pixel: 3 × 2 pixels make 18 bytes.
    picture.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 255, 255, 255};
    const std::vector<uint8_t> png = encodePng(*device->getVideoDriver(), *device->getFileSystem(), picture);
    ASSERT_GT(png.size(), 8u);
    // Every PNG file opens with this fixed eight-byte signature.
    EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1A\n");

    // The false flag leaves png's buffer with the vector; dropping the read file does not free it.
    irr::io::IReadFile* file = device->getFileSystem()->createMemoryReadFile(
        const_cast<uint8_t*>(png.data()), static_cast<irr::s32>(png.size()), "back.png", false);
    irr::video::IImage* back = device->getVideoDriver()->createImageFromFile(file);
    file->drop();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getDimension(), irr::core::dimension2d<irr::u32>(3, 2));
    for (irr::u32 y = 0; y < 2; ++y)
        for (irr::u32 x = 0; x < 3; ++x) {
            const irr::video::SColor colour = back->getPixel(x, y);
            // Pixel (x, y) starts at byte (y·3 + x)·3; for (1, 1) that is byte 12, giving 40, 50,
            // 60.
            const uint8_t* expected = &picture.rgb[(y * 3 + x) * 3];
            EXPECT_EQ(colour.getRed(), expected[0]) << x << "," << y;
            EXPECT_EQ(colour.getGreen(), expected[1]) << x << "," << y;
            EXPECT_EQ(colour.getBlue(), expected[2]) << x << "," << y;
            // The picture has no alpha channel, so every decoded pixel must come back fully
            // opaque.
            EXPECT_EQ(colour.getAlpha(), 255u) << x << "," << y;
        }
    back->drop();
}

// The null driver draws nothing and has no frame to give.
TEST_F(PictureImage, ADriverWithoutAFrameIsOneLineAndNoFile)
{
    TempDir dir;
    const InWorkingDirectory inside(dir.path);
    unsigned number = 1;
    testing::internal::CaptureStderr();
    takePicture(*device->getVideoDriver(), *device->getFileSystem(), "m.ogf", number);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "meshlark: picture: the driver gives no picture of its frame\n");
    // The empty directory shows that no file was made, not even an empty one.
    EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace
