// Damaged files: every prefix, flipped chunk-header bytes and random byte
// flips either load with sound invariants or fail with a reason. Loads run on
// exact-size buffers, so the sanitizer build catches any read past the end.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/model_checks.h"
#include "writers/lzhuf_writer.h"
#include "writers/msh_writer.h"
#include "writers/object_writer.h"

using namespace writer;

namespace {

OgfMesh quad(const std::string& texture, uint32_t layout)
{
    return OgfMesh{texture,
                   "models\\model",
                   layout,
                   {{{0, 0, 0}, {0, 1, 0}, 0, 0}, {{1, 0, 0}, {0, 1, 0}, 1, 0}, {{1, 0, 1}, {0, 1, 0}, 1, 1},
                    {{0, 0, 1}, {0, 1, 0}, 0, 1}},
                   {0, 1, 2, 0, 2, 3},
                   {0, 0, 0},
                   {1, 0, 1},
                   0.7f};
}

Bytes versionFourModel()
{
    return ogfHeaderV4({-1, -1, -1}, {1, 1, 1}, 2) +
           children(9, {ogfMeshV4(quad("a\\one", 0x112)), ogfMeshV4(quad("a\\two", 3)) + ogfIndexWindow(3, 1, 1),
                        ogfMeshV4(quad("a\\one", 0x12071980))});
}

Bytes versionThreeModel()
{
    return ogfHeaderV3() + children(17, {ogfMeshV3(quad("b\\one", 0x112)), ogfMeshV3(quad("b\\two", 0x240E3300))});
}

Bytes singleMeshModel()
{
    const OgfMesh mesh = quad("c\\one", 4);
    return ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + ogfTexture(mesh.texture, mesh.shader) +
           ogfVerticesV4(mesh.layout, mesh.vertices) + ogfIndicesV4(mesh.indices);
}

// Two meshes, the first of two surfaces, with vertex maps of both kinds of
// entry and a surfaces chunk with an unused surface.
Bytes objectModel()
{
    const std::vector<CornerVertex> triangle = {{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, -1, 0}, 0, 1}};
    ObjectMesh first = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{"wood", triangle}, {"stone", triangle}});
    // A weight map before the texture map, and a seam map after it.
    first.maps.insert(first.maps.begin(), VertexMap{"weights", 1, false, {}, {0.5f, 0.5f}});
    first.maps.push_back(VertexMap{"Texture", 0, true, {{0.5f, 0.5f}}, {}});
    for (std::vector<MapPair>& entry : first.references)
        entry[0].map = 1;
    first.references[4] = {{2, 0}, {1, 4}};
    ObjectMesh second = objectMeshOfCorners({-1, -1, -1}, {0, 0, 0}, {{"wood", triangle}});
    second.mapsChunk = 0x1011;
    return objectFile({objectMesh(first), objectMesh(second)},
                      objectSurfaces(0x907, {{"wood", "models\\model", "ston\\wood"},
                                             {"unused", "default", "ston\\none"},
                                             {"stone", "default", "ston\\stone"}}));
}

Bytes fixedLayoutMesh(const std::string& texture)
{
    const OgfMesh mesh = quad(texture, 0x112);
    return ogfTexture(mesh.texture, mesh.shader) + ogfVerticesV4(0x112, mesh.vertices) + ogfIndicesV4(mesh.indices);
}

Bytes fixedLayoutWithHeader()
{
    return chunk(1, zeros(64)) + children(9, {fixedLayoutMesh("d\\one"), fixedLayoutMesh("d\\two")});
}

Bytes fixedLayoutChildrenFirst()
{
    return children(9, {fixedLayoutMesh("e\\one"), fixedLayoutMesh("e\\two")});
}

MshMesh mshQuad()
{
    const OgfMesh mesh = quad("", 0x112);
    return MshMesh{mesh.vertices, mesh.indices};
}

struct Fixture {
    const char* name;
    Bytes file;
    bool chunked = true;
};

std::vector<Fixture> fixtures()
{
    return {{"version 4", versionFourModel()},
            {"version 3", versionThreeModel()},
            {"single mesh", singleMeshModel()},
            {"object", objectModel()},
            // Every byte of the stream matters: its bytes are flipped like an msh file's.
            {"compressed object", compressedObjectFile(objectModel()), false},
            {"fixed layout with header", fixedLayoutWithHeader()},
            {"fixed layout children first", fixedLayoutChildrenFirst()},
            {"msh counted strings", mshStringHeaderFile("default", "textures\\wood\\plank.dds", mshQuad()), false},
            {"msh fixed header", mshFixedHeaderFile(mshQuad(), zeros(1) + cstr("wood\\plank.dds") + zeros(3)), false}};
}

// Loads the file; a container must hold the invariants, a refusal must say why.
void expectSoundOutcome(const Bytes& file, const std::string& what)
{
    const LoadResult result = loadBytes(file);
    if (result.model) {
        SCOPED_TRACE(what);
        expectInvariants(*result.model);
    } else {
        EXPECT_FALSE(result.failure.empty()) << what;
    }
}

// Offsets of every 8-byte run that reads as a chunk header of a well-formed
// chunk sequence, found by parsing data recursively as chunks where it fits.
uint32_t sizeAt(const Bytes& file, size_t header)
{
    return file[header + 4] | file[header + 5] << 8 | file[header + 6] << 16 | uint32_t(file[header + 7]) << 24;
}

void collectHeaders(const Bytes& file, size_t begin, size_t end, std::vector<size_t>& out)
{
    std::vector<size_t> found;
    size_t pos = begin;
    while (end - pos >= 8) {
        const uint32_t size = sizeAt(file, pos);
        if (size > end - pos - 8)
            return;
        found.push_back(pos);
        pos += 8 + size;
    }
    if (pos != end)
        return;
    for (size_t header : found) {
        out.push_back(header);
        collectHeaders(file, header + 8, header + 8 + sizeAt(file, header), out);
    }
}

TEST(DamagedFiles, EveryPrefixLoadsSoundlyOrFailsWithAReason)
{
    for (const Fixture& fixture : fixtures()) {
        ASSERT_TRUE(loadBytes(fixture.file).model) << fixture.name;
        for (size_t length = 0; length < fixture.file.size(); ++length)
            expectSoundOutcome(Bytes(fixture.file.begin(), fixture.file.begin() + length),
                               std::string(fixture.name) + " cut at " + std::to_string(length));
    }
}

// The bytes a header flip damages: the eight of every chunk header, or, in an
// msh file, which has no chunks, every byte (its counts and strings included).
std::vector<size_t> headerBytes(const Fixture& fixture)
{
    std::vector<size_t> bytes;
    if (!fixture.chunked) {
        for (size_t at = 0; at < fixture.file.size(); ++at)
            bytes.push_back(at);
        return bytes;
    }
    std::vector<size_t> headers;
    collectHeaders(fixture.file, 0, fixture.file.size(), headers);
    EXPECT_GE(headers.size(), 4u) << fixture.name;
    for (size_t header : headers)
        for (size_t byte = 0; byte < 8; ++byte)
            bytes.push_back(header + byte);
    return bytes;
}

TEST(DamagedFiles, FlippedChunkHeaderBytesLoadSoundlyOrFail)
{
    for (const Fixture& fixture : fixtures())
        for (size_t at : headerBytes(fixture))
            for (uint8_t mask : {0x01, 0x02, 0x10, 0x80, 0xFF}) {
                Bytes damaged = fixture.file;
                damaged[at] ^= mask;
                expectSoundOutcome(damaged, std::string(fixture.name) + " byte " + std::to_string(at) + " ^ " +
                                                std::to_string(mask));
            }
}

TEST(DamagedFiles, RandomByteFlipsLoadSoundlyOrFail)
{
    std::mt19937 random(20261212);
    for (const Fixture& fixture : fixtures()) {
        for (int trial = 0; trial < 3000; ++trial) {
            Bytes damaged = fixture.file;
            for (int flips = 1 + trial % 4; flips > 0; --flips)
                damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            expectSoundOutcome(damaged, std::string(fixture.name) + " trial " + std::to_string(trial));
        }
    }
}

}  // namespace
