// The checked copy of a DDS file that DevIL decodes: DevIL crashes on headers
// that declare more than the file holds or contradict themselves, so it only
// ever sees headers written from checked values.
#include <gtest/gtest.h>

#include "tests/support/texture_fixtures.h"
#include "textures/dds_check.h"
#include "textures/texture_preparation.h"
#include "writers/dds_writer.h"

using dds::Compression;
using dds::DdsFields;

namespace {

// An 8 x 8 DXT1 file with its four mipmap levels: 32 + 8 + 8 + 8 bytes of blocks.
DdsFields goodFields() { return dds::compressedFields(8, 8, 4, Compression::Dxt1); }
constexpr size_t kGoodData = 56;

std::string problemOf(Bytes file) { return checkDdsImage(file); }

TEST(DdsCheck, SoundFilesPass)
{
    EXPECT_EQ(problemOf(dds::ddsFile(dds::solidImage(8, 8, {255, 0, 0, 255}), Compression::Dxt1, 4)), "");
    EXPECT_EQ(problemOf(dds::ddsFile(dds::solidImage(5, 3, {255, 0, 0, 9}), Compression::Dxt5, 3)), "");
    DdsFields rgb = goodFields();
    rgb.formatFlags = 0x41;  // RGB with alpha
    rgb.bitCount = 32;
    rgb.flags = 0x100f;  // a pitch instead of a linear size, no mipmap count
    EXPECT_EQ(problemOf(dds::ddsHeader(rgb) + writer::zeros(8 * 8 * 4)), "");
}

TEST(DdsCheck, RefusesWhatItCannotOrNeedNotHandOn)
{
    struct Case {
        const char* what;
        void (*damage)(DdsFields&);
        const char* reason;
    };
    const Case cases[] = {
        {"wrong header size", [](DdsFields& f) { f.headerSize = 24; },
         "starts with \"DDS \" but its header size field is 24, not 124"},
        {"wrong magic", [](DdsFields& f) { f.magic = dds::fourCC("DDX "); }, "is no DDS file (it does not start"},
        {"no pixels", [](DdsFields& f) { f.width = 0; }, "without pixels"},
        {"huge sides", [](DdsFields& f) { f.width = f.height = 65535; }, "65535 x 65535 pixels, more than 16384"},
        {"cube map", [](DdsFields& f) { f.caps2 = 0xfe00; }, "is a cube map"},
        {"volume", [](DdsFields& f) { f.flags |= 0x800000; f.depth = 4; }, "is a volume texture"},
        {"more levels than sides", [](DdsFields& f) { f.mipMapCount = 255; }, "declares 255 mipmap levels, its size allows 4"},
        {"larger image", [](DdsFields& f) { f.width = 64; }, "holds 56 bytes of image data, its header declares 368"},
        {"unknown code", [](DdsFields& f) { f.fourCC = dds::fourCC("DX10"); }, "pixel format code 0x30315844"},
        {"pixel format size", [](DdsFields& f) { f.formatSize = 0; }, "pixel format of 0 bytes"},
        {"no format flags", [](DdsFields& f) { f.formatFlags = 0; f.bitCount = 0x11000000; }, "declares no pixel format"},
        {"odd pixel bits", [](DdsFields& f) { f.formatFlags = 0x40; f.bitCount = 0x80000018; }, "pixels of 2147483672 bits"},
        {"uncompressed without its data", [](DdsFields& f) { f.formatFlags = 0x40; f.bitCount = 32; }, "its header declares 340"},
        {"too much data", [](DdsFields& f) { f.width = f.height = 16384; f.formatFlags = 0x40; f.bitCount = 32; f.mipMapCount = 2; }, "more than 1 GiB"},
    };
    for (const Case& c : cases) {
        DdsFields fields = goodFields();
        c.damage(fields);
        const std::string problem = problemOf(dds::ddsHeader(fields) + writer::zeros(kGoodData));
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
    }
}

// Fields that DevIL would follow into allocations and reads the data cannot
// back are not handed on: the header DevIL sees is written from the checked
// values, and the bytes after the last level stay behind.
TEST(DdsCheck, DevilSeesAHeaderWrittenFromTheCheckedValues)
{
    DdsFields damaged = goodFields();
    damaged.linearSize = 0x7fffffff;
    damaged.depth = 0x20000000;  // without the depth flag: no volume
    damaged.bitCount = 0x00ff0000;
    damaged.flags |= 0x8;        // a pitch as well as a linear size
    damaged.caps2 = 0x400;       // a face bit without the cube map bit
    Bytes file = dds::ddsHeader(damaged) + writer::zeros(kGoodData) + writer::u32(0xdeadbeef);
    ASSERT_EQ(checkDdsImage(file), "");

    DdsFields expected = goodFields();
    expected.linearSize = 32;
    expected.mipMapCount = 4;
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), dds::ddsHeader(expected));
    EXPECT_EQ(file.size(), 128 + kGoodData);

    DdsFields single = goodFields();
    single.flags = 0x1007;  // no mipmap count: one level, whatever the count says
    single.mipMapCount = 200;
    Bytes one = dds::ddsHeader(single) + writer::zeros(32);
    EXPECT_EQ(checkDdsImage(one), "");
    EXPECT_EQ(one.size(), 128u + 32);
}

TEST(DdsCheck, EveryShorterFileIsRefused)
{
    const Bytes file = dds::ddsFile(dds::solidImage(8, 8, {0, 0, 255, 255}), Compression::Dxt5, 4);
    ASSERT_EQ(problemOf(file), "");
    for (size_t size = 0; size < file.size(); ++size)
        EXPECT_NE(problemOf(Bytes(file.begin(), file.begin() + static_cast<long>(size))), "") << size << " bytes";
}

// Headers that crashed DevIL, or had it allocate half a gigabyte, end in a
// reason or in the picture the data holds.
TEST(DdsCheck, HeadersThatCrashedDevilEndInAReasonOrAPicture)
{
    startDevil();
    WorkingFolder folder;
    const Bytes blocks = dds::compressLevel(dds::solidImage(8, 8, {255, 0, 0, 255}), Compression::Dxt1);
    DdsFields huge = dds::compressedFields(8, 8, 1, Compression::Dxt1);
    huge.width = huge.height = 0xffff;
    writeFile("gamedata/textures/bad/huge.dds", dds::ddsHeader(huge) + blocks);
    DdsFields deep = dds::compressedFields(8, 8, 1, Compression::Dxt1);
    deep.depth = 0x20000000;
    writeFile("gamedata/textures/bad/deep.dds", dds::ddsHeader(deep) + blocks);
    DdsFields pitched = dds::compressedFields(8, 8, 1, Compression::Dxt1);
    pitched.flags = 0x100f;  // a pitch, no linear size
    pitched.bitCount = 0x00ff0000;
    writeFile("gamedata/textures/bad/pitched.dds", dds::ddsHeader(pitched) + blocks);

    const PreparedTexture refused = prepareTexture("bad\\huge", "gamedata\\textures\\");
    EXPECT_EQ(refused.outcome, TextureOutcome::ConversionFailed);
    EXPECT_NE(refused.problem.find("more than 16384 on a side"), std::string::npos) << refused.problem;
    for (const char* name : {"bad\\deep", "bad\\pitched"}) {
        const PreparedTexture prepared = prepareTexture(name, "gamedata\\textures\\");
        EXPECT_EQ(prepared.outcome, TextureOutcome::Converted) << name << ": " << prepared.problem;
        EXPECT_PRED2(isNear, pixelOf(prepared.convertedPath, 7, 7), irr::video::SColor(255, 255, 0, 0)) << name;
    }
}

// Every header field set to values that damaged and hostile files hold, one
// at a time, in a file with room to spare: each either converts or ends in a
// reason, and DevIL never sees a header it would crash on.
TEST(DdsCheck, NoSingleDamagedFieldCrashesDevil)
{
    startDevil();
    WorkingFolder folder;
    const Bytes good = dds::ddsFile(dds::solidImage(8, 8, {255, 0, 0, 255}), Compression::Dxt1, 4);
    const size_t fieldOffsets[] = {4, 8, 12, 16, 20, 24, 28, 76, 80, 84, 88, 92, 104, 108, 112};
    const uint32_t values[] = {0, 1, 2, 3, 4, 5, 8, 16, 24, 32, 64, 255, 0x200, 0xfe00, 0x1000, 0x20000,
                               0x80000, 0x800000, 0x40, 0x41, 0x4, 0x20000000, 0x7fffffff, 0x80000000,
                               0xffffffff, 16384, 16385, dds::fourCC("DXT5"), dds::fourCC("ATI2"),
                               dds::fourCC("DX10")};
    int converted = 0;
    for (size_t offset : fieldOffsets)
        for (uint32_t value : values) {
            Bytes file = good + writer::zeros(4096);
            const Bytes field = writer::u32(value);
            std::copy(field.begin(), field.end(), file.begin() + static_cast<long>(offset));
            writeFile("gamedata/textures/case.dds", file);
            std::remove("temp_tga/case.tga");
            const PreparedTexture prepared = prepareTexture("case", "gamedata\\textures\\");
            if (prepared.outcome == TextureOutcome::Converted)
                ++converted;
            else
                EXPECT_EQ(prepared.outcome, TextureOutcome::ConversionFailed) << offset << ": " << value;
            EXPECT_EQ(prepared.outcome == TextureOutcome::Converted, prepared.problem.empty())
                << offset << ": " << value << ": " << prepared.problem;
        }
    EXPECT_GT(converted, 0) << "every case was refused: the test no longer reaches DevIL";
}

}  // namespace
