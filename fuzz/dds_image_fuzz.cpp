// Fuzz target: a DDS texture on its way to a TGA file.
//
// The input is a whole DDS file. checkDdsImage (textures/dds_check.h) decides
// whether DevIL may see it; what it lets through DevIL decodes from memory
// with ilLoadL, as the texture conversion does, and writes as TGA, here into
// a stream in memory instead of a file (ilSaveL cannot be used: DevIL 1.7.8
// calls through a null pointer when it writes TGA that way). DevIL trusts DDS
// headers, so a crash in it means the check let through a file it should not
// have. A decoded image must have the size the checked header gives.
#include <IL/il.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "model/byte_reader.h"
#include "textures/dds_check.h"

namespace {

// Where the width and height sit in the checked header ("DDS " first).
constexpr size_t kHeightAt = 12;
constexpr size_t kWidthAt = 16;

// DevIL carries no coverage instrumentation, so libFuzzer cannot tell which
// of its paths an input took. It reads this section as extra coverage: one
// counter per outcome of DevIL (decoded or not, to which format, type and
// depth, with how many levels, written as TGA or not) lets it keep inputs
// that take DevIL somewhere new.
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t devilOutcomes[4096];

void noteOutcome(bool decoded, bool written)
{
    uint32_t outcome = 1;
    if (decoded) {
        const ILint format = ilGetInteger(IL_IMAGE_FORMAT) & 0xFF;
        const ILint type = ilGetInteger(IL_IMAGE_TYPE) & 0xF;
        const ILint depth = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) & 0xF;
        const ILint levels = ilGetInteger(IL_NUM_MIPMAPS) & 0xF;
        outcome = 2 + written + 2 * static_cast<uint32_t>(format ^ type << 4 ^ depth << 6 ^ levels << 8);
    }
    devilOutcomes[outcome % sizeof devilOutcomes]++;
}

void startImageLibraryOnce()
{
    static const bool started = [] {
        ilInit();
        return true;
    }();
    (void)started;
}

// A failed call leaves errors on DevIL's stack; the next input starts without.
void clearImageLibraryErrors()
{
    while (ilGetError() != IL_NO_ERROR) {
    }
}

bool writeTgaToMemory()
{
    char* bytes = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&bytes, &size);
    if (!stream)
        return false;
    const bool written = ilSaveF(IL_TGA, stream) != 0;
    std::fclose(stream);
    std::free(bytes);
    return written;
}

void decodeAndWriteTga(const std::vector<uint8_t>& dds)
{
    const uint32_t width = loadU32(dds.data() + kWidthAt);
    const uint32_t height = loadU32(dds.data() + kHeightAt);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (ilLoadL(IL_DDS, dds.data(), static_cast<ILuint>(dds.size()))) {
        if (static_cast<uint32_t>(ilGetInteger(IL_IMAGE_WIDTH)) != width ||
            static_cast<uint32_t>(ilGetInteger(IL_IMAGE_HEIGHT)) != height)
            fuzzFailure("dds_image", "DevIL decoded another size than the checked header gives");
        noteOutcome(true, writeTgaToMemory());
    } else {
        noteOutcome(false, false);
    }
    ilDeleteImages(1, &image);
    clearImageLibraryErrors();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFuzzInput)
        return 0;
    startImageLibraryOnce();
    std::vector<uint8_t> file(data, data + size);
    if (checkDdsImage(file).empty())
        decodeAndWriteTga(file);
    return 0;
}
