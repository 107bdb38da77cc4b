// make-fuzz-seeds: writes the seed corpora of the fuzz targets.
//
//   make-fuzz-seeds FOLDER
//   make-fuzz-seeds --large FOLDER
//
// writes FOLDER/model_loader/ (every kind of model file, every vertex layout
// of both OGF versions, object files with each surfaces chunk and each vertex
// map chunk, plain and compressed, a skeleton model), FOLDER/motion_file/
// (motion files with every key encoding and both params versions, skeleton
// models with each skinned layout, each kind of motion reference and embedded
// motions), FOLDER/editor_motion/ (.skl files of every record version,
// .skls files with every key shape and behaviour, skinned object files with
// each bone list, weights, references and own motions), FOLDER/dds_image/ (a DDS file of each
// pixel format the DDS check takes) and FOLDER/lzhuf/ (the expanded size and
// the stream of a few compressed buffers), all small and made by the
// project's writers in writers/. A seed is named after what it shows; files of
// other names in FOLDER (reproducers of old findings) are left alone. Run over
// fuzz/corpus after a writer changes, so the seeds show the bytes the readers
// expect.
//
// With --large it writes instead FOLDER/model_loader/ of models close to the
// 1 MiB that the model loader's target takes, shaped like real ones (grids
// of thousands of vertices in several children, in each vertex layout, and
// an object file of a grid): the seeds for measuring how fast the target
// runs on big inputs (tools/fuzz.sh model_loader 60 FOLDER/model_loader).
// They are not committed.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "writers/dds_writer.h"
#include "writers/editor_motion_writer.h"
#include "writers/large_model.h"
#include "writers/lzhuf_writer.h"
#include "writers/model_writer.h"
#include "writers/msh_writer.h"
#include "writers/object_writer.h"
#include "writers/skeleton_writer.h"

using namespace writer;

namespace {

struct Seed {
    std::string name;
    Bytes bytes;
};

// Two triangles over four corners, with normals and u/v of their own.
const std::vector<Vertex> kQuad = {{{0, 0, 0}, {0, 0, -1}, 0, 1},
                                   {{0, 1, 0}, {0, 0, -1}, 0, 0},
                                   {{1, 1, 0}, {0, 0, -1}, 1, 0},
                                   {{1, 0, 0}, {0, 0, -1}, 1, 1}};
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

OgfMesh quadMesh(uint32_t layout)
{
    return OgfMesh{"ston\\wall", "models\\model", layout, kQuad, kQuadIndices, {0, 0, 0}, {1, 1, 0}, 0.71f};
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

const uint32_t kLayoutsV4[] = {1, 0x12071980, 2, 0x240E3300, 3, 4, 0x112};
const uint32_t kLayoutsV3[] = {1, 0x12071980, 0x240E3300, 0x112};

Bytes ogfRootHeaderV4() { return ogfHeaderV4({0, 0, 0}, {1, 1, 0}, 0.71f); }

Bytes ogfV4(const std::vector<Bytes>& children) { return ogfRootHeaderV4() + writer::children(9, children); }

Bytes ogfV3(const std::vector<Bytes>& children) { return ogfHeaderV3() + writer::children(17, children); }

void addOgfSeeds(std::vector<Seed>& seeds)
{
    for (uint32_t layout : kLayoutsV4)
        seeds.push_back({"ogf4-layout-" + hex(layout) + ".ogf", ogfV4({ogfMeshV4(quadMesh(layout))})});
    for (uint32_t layout : kLayoutsV3)
        seeds.push_back({"ogf3-layout-" + hex(layout) + ".ogf", ogfV3({ogfMeshV3(quadMesh(layout))})});
    // One mesh as the whole file, header chunk first.
    const Bytes meshV4 = ogfMeshV4(quadMesh(0x112));
    const Bytes meshV3 = ogfMeshV3(quadMesh(0x112));
    seeds.push_back({"ogf4-single-mesh.ogf", meshV4});
    seeds.push_back({"ogf3-single-mesh.ogf", meshV3});
    // Two meshes sharing a texture, the second narrowed by an index window.
    seeds.push_back({"ogf4-index-window.ogf", ogfV4({meshV4, meshV4 + ogfIndexWindow(3, 1)})});
    // A children chunk inside a children chunk, in both versions.
    seeds.push_back({"ogf4-nested-children.ogf",
                     ogfRootHeaderV4() + chunk(9, chunk(0, meshV4) + chunk(9, chunk(1, meshV4)))});
    seeds.push_back({"ogf3-nested-children.ogf",
                     ogfHeaderV3() + chunk(17, chunk(0, meshV3) + chunk(17, chunk(1, meshV3)))});
    // Bit 31 set on plain chunk ids, as some tools write them: the first
    // chunk, the children chunk and a child's number.
    seeds.push_back({"ogf4-high-bit-ids.ogf", withHighBit(ogfRootHeaderV4()) +
                                                  withHighBit(chunk(9, chunk(0x80000000u, meshV4)))});
}

// The meshes of fixed-layout files are 32-byte records under any layout id,
// which is what version 4 writes for layout 0x112.
Bytes fixedLayoutMesh(const std::string& texture)
{
    return ogfTexture(texture, "models\\model") + ogfVerticesV4(0x112, kQuad) + ogfIndicesV4(kQuadIndices);
}

void addFixedLayoutSeeds(std::vector<Seed>& seeds)
{
    const std::vector<Bytes> meshes = {fixedLayoutMesh("ston\\wall"), fixedLayoutMesh("wood\\plank")};
    seeds.push_back({"fixed-layout-header.ogf", chunk(1, zeros(64)) + children(9, meshes)});
    seeds.push_back({"fixed-layout-children-first.ogf", children(9, meshes)});
}

CornerGroup quadCorners(const std::string& surface, float z)
{
    CornerGroup group{surface, {}};
    for (uint16_t index : kQuadIndices) {
        const Vertex& vertex = kQuad[index];
        group.corners.push_back(CornerVertex{{vertex.position.x, vertex.position.y, z}, vertex.u, vertex.v});
    }
    return group;
}

void addObjectSeeds(std::vector<Seed>& seeds)
{
    const std::vector<ObjectSurface> surfaces = {{"wood", "models\\model", "wood\\plank"},
                                                 {"stone", "def_shaders\\def_vertex", "ston\\wall"}};
    for (uint32_t mapsChunk : {0x1011u, 0x1012u}) {
        ObjectMesh mesh =
            objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {quadCorners("wood", 0), quadCorners("stone", 1)});
        mesh.mapsChunk = mapsChunk;
        for (uint32_t surfacesChunk : {0x905u, 0x906u, 0x907u}) {
            const std::string name = "surfaces-" + hex(surfacesChunk) + "-maps-" + hex(mapsChunk) + ".object";
            const Bytes file = objectFile({objectMesh(mesh)}, objectSurfaces(surfacesChunk, surfaces));
            seeds.push_back({"object-" + name, file});
            seeds.push_back({"object-compressed-" + name, compressedObjectFile(file)});
        }
    }
}

// A skinned object: two bones, weights over two maps, and what follows the
// surfaces chunk.
Bytes skinnedObject(const Bytes& after)
{
    ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {quadCorners("wood", 0)});
    for (size_t r = 0; r < mesh.references.size(); ++r) {
        mesh.references[r].push_back(MapPair{1, static_cast<uint32_t>(r % 2)});
        if (r % 2)
            mesh.references[r].push_back(MapPair{2, 0});
    }
    mesh.maps.push_back(weightMap("bone", {1.0f, 0.4f}));
    mesh.maps.push_back(weightMap("bone1", {0.6f}));
    return objectFileWith({objectMesh(mesh)}, objectSurfaces(0x907, {{"wood", "models\\model", "wood\\plank"}}),
                          after);
}

const std::vector<ObjectBone> kObjectBones = {{"bone", "", "", {0, 0, 0}, {0, 0, 0}, 2},
                                              {"bone1", "bone", "", {0, 0.5f, 0}, {0.1f, 0.2f, 0.3f}, 2}};

// A motion of the two object bones, its first channel in the given shape and behaviours.
EditorMotion twoBoneMotion(const std::string& name, uint8_t shape, uint8_t behaviour, uint16_t version)
{
    EditorTrack root = constantTrack("bone", {0, 0, 0}, {0, 0, 0});
    EditorTrack arm = constantTrack("bone1", {0, 0.5f, 0}, {0.1f, 0.2f, 0.3f});
    EditorEnvelope& channel = arm.channels[0];
    channel.pre = channel.post = behaviour;
    channel.keys = {EditorKey{0, 0, shape, {0.1f, -0.2f, 0.3f, 1, -1, 0.05f, 0.2f}},
                    EditorKey{0.2f, 5 / 30.0f, shape, {0, 0, 0, 0.5f, 0.5f, -0.05f, -0.1f}},
                    EditorKey{0.1f, 9 / 30.0f, shape, {0, 0, 0, 0, 0, 0, 0}}};
    EditorMotion motion = editorMotion(name, 10, {root, arm});
    motion.version = version;
    if (version >= 7)
        motion.marks = {"step_left"};
    return motion;
}

void addObjectSkeletonSeeds(std::vector<Seed>& seeds)
{
    const Bytes bones = objectBones(kObjectBones);
    seeds.push_back({"object-skinned.object", skinnedObject(bones)});
    seeds.push_back({"object-skinned-compressed.object", compressedObjectFile(skinnedObject(bones))});
    seeds.push_back({"object-skinned-older-bones.object", skinnedObject(objectOlderBones(kObjectBones))});
    seeds.push_back({"object-skinned-references.object",
                     skinnedObject(bones + objectMotionReferences("dynamics\\wpn_a_anim,dynamics\\wpn_b_anim") +
                                   objectPlacement({0, 0, 0}, {0, 0, 0}))});
    seeds.push_back({"object-skinned-counted-references.object",
                     skinnedObject(bones + objectCountedMotionReferences({"a", "b"}))});
    seeds.push_back({"object-skinned-own-motions.object",
                     skinnedObject(bones + objectOwnMotions({twoBoneMotion("idle", 4, 1, 6)}))});
}

void addEditorMotionSeeds(std::vector<Seed>& seeds)
{
    for (uint16_t version : {4, 5, 6, 7})
        seeds.push_back({"skl-version-" + std::to_string(version) + ".skl",
                         sklFile(twoBoneMotion("Action", version == 6 ? 4 : 0, 1, version))});
    std::vector<EditorMotion> shapes;
    for (uint8_t shape = 0; shape <= 5; ++shape)
        shapes.push_back(twoBoneMotion("shape_" + std::to_string(shape), shape, 1, 6));
    seeds.push_back({"skls-every-shape.skls", sklsFile(shapes)});
    std::vector<EditorMotion> behaviours;
    for (uint8_t behaviour = 0; behaviour <= 5; ++behaviour)
        behaviours.push_back(twoBoneMotion("behaviour_" + std::to_string(behaviour), 3, behaviour, 6));
    seeds.push_back({"skls-every-behaviour.skls", sklsFile(behaviours)});
    EditorMotion world = twoBoneMotion("world", 4, 1, 6);
    world.tracks[1].flags = 1;
    world.fps = 60;
    world.flags = 2;
    seeds.push_back({"skls-world-orientation-60fps.skls", sklsFile({world})});
    addObjectSkeletonSeeds(seeds);
}

void addMshSeeds(std::vector<Seed>& seeds)
{
    const MshMesh mesh{kQuad, kQuadIndices};
    seeds.push_back(
        {"msh-string-header.msh", mshStringHeaderFile("default", "textures\\wood\\plank.dds", mesh)});
    seeds.push_back({"msh-fixed-header.msh", mshFixedHeaderFile(mesh, zeros(1) + cstr("wood\\plank.dds"))});
}

// DDS files of 8 x 8 pixels.
constexpr uint32_t kSide = 8;

// A level's bytes in a pattern that every pixel format decodes to something.
Bytes patternBytes(size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

uint32_t levelsBytes(uint32_t levels, uint32_t blockBytes, uint32_t pixelBytes)
{
    uint32_t total = 0;
    for (uint32_t level = 0, side = kSide; level < levels; ++level, side = side > 1 ? side / 2 : 1)
        total += blockBytes ? (side + 3) / 4 * ((side + 3) / 4) * blockBytes : side * side * pixelBytes;
    return total;
}

dds::Image gradientImage()
{
    dds::Image image = dds::solidImage(kSide, kSide, dds::Rgba{0, 0, 0, 255});
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            image.pixels[y * kSide + x] =
                dds::Rgba{uint8_t(x * 32), uint8_t(y * 32), 128, uint8_t(255 - x * y * 4)};
    return image;
}

struct BlockFormat {
    char code[5];
    uint32_t blockBytes;
};

const BlockFormat kBlockFormats[] = {{"DXT1", 8},  {"DXT2", 16}, {"DXT3", 16}, {"DXT4", 16},
                                     {"DXT5", 16}, {"ATI1", 8},  {"ATI2", 16}};

// A block format named by its four-character code, with pattern blocks.
Seed blockSeed(const BlockFormat& format, uint32_t levels)
{
    const dds::Compression sameBlockSize =
        format.blockBytes == 8 ? dds::Compression::Dxt1 : dds::Compression::Dxt5;
    dds::DdsFields fields = dds::compressedFields(kSide, kSide, levels, sameBlockSize);
    fields.fourCC = dds::fourCC(format.code);
    const std::string name = std::string(format.code) + (levels > 1 ? "-mipmaps" : "") + ".dds";
    return {name, dds::ddsHeader(fields) + patternBytes(levelsBytes(levels, format.blockBytes, 0))};
}

struct UncompressedFormat {
    const char* name;
    uint32_t formatFlags;
    uint32_t bitCount;
    uint32_t masks[4];  // red, green, blue, alpha
};

const UncompressedFormat kUncompressed[] = {
    {"rgb-888", 0x40, 24, {0xFF0000, 0xFF00, 0xFF, 0}},
    {"argb-8888", 0x41, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {"xrgb-8888", 0x40, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {"abgr-8888", 0x41, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {"rgb-565", 0x40, 16, {0xF800, 0x7E0, 0x1F, 0}},
    {"argb-1555", 0x41, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}},
    {"argb-4444", 0x41, 16, {0xF00, 0xF0, 0xF, 0xF000}},
    {"luminance-8", 0x20000, 8, {0xFF, 0, 0, 0}},
    {"luminance-alpha-88", 0x20001, 16, {0xFF, 0, 0, 0xFF00}},
    {"alpha-8", 0x2, 8, {0, 0, 0, 0xFF}},
};

Seed uncompressedSeed(const UncompressedFormat& format, uint32_t levels)
{
    dds::DdsFields fields;
    fields.width = fields.height = kSide;
    fields.formatFlags = format.formatFlags;
    fields.bitCount = format.bitCount;
    std::memcpy(fields.masks, format.masks, sizeof fields.masks);
    if (levels > 1) {
        fields.flags |= 0x20000;
        fields.mipMapCount = levels;
        fields.caps |= 0x400008;
    }
    const std::string name = std::string(format.name) + (levels > 1 ? "-mipmaps" : "") + ".dds";
    return {name, dds::ddsHeader(fields) + patternBytes(levelsBytes(levels, 0, format.bitCount / 8))};
}

void addDdsSeeds(std::vector<Seed>& seeds)
{
    constexpr uint32_t kAllLevels = 4;  // 8, 4, 2 and 1 pixels on a side
    seeds.push_back(
        {"DXT1-drawn-mipmaps.dds", dds::ddsFile(gradientImage(), dds::Compression::Dxt1, kAllLevels)});
    seeds.push_back({"DXT5-drawn.dds", dds::ddsFile(gradientImage(), dds::Compression::Dxt5)});
    for (const BlockFormat& format : kBlockFormats)
        seeds.push_back(blockSeed(format, 1));
    seeds.push_back(blockSeed(kBlockFormats[2], kAllLevels));  // DXT3
    for (const UncompressedFormat& format : kUncompressed)
        seeds.push_back(uncompressedSeed(format, 1));
    seeds.push_back(uncompressedSeed(kUncompressed[1], kAllLevels));
}

constexpr size_t kChunkHeaderBytes = 8;

// The expanded size and the stream, as a compressed object file's chunk holds them.
Seed lzhufSeed(const std::string& name, const Bytes& data)
{
    return {name, u32(static_cast<uint32_t>(data.size())) + lzhufStream(data)};
}

void addLzhufSeeds(std::vector<Seed>& seeds)
{
    seeds.push_back(lzhufSeed("one-byte", cstr("")));
    seeds.push_back(lzhufSeed("text", cstr("ston\\wall models\\model ston\\wall models\\model")));
    seeds.push_back(lzhufSeed("long-run", Bytes(5000, 0x20)));
    seeds.push_back(lzhufSeed("pattern", patternBytes(5000)));
    ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {quadCorners("wood", 0)});
    const Bytes file =
        objectFile({objectMesh(mesh)}, objectSurfaces(0x907, {{"wood", "models\\model", "wood\\plank"}}));
    seeds.push_back(lzhufSeed("object-file", Bytes(file.begin() + kChunkHeaderBytes, file.end())));
}

// Skeletons: a bone chain with a turned bone, its motions and models.
const std::vector<BoneSpec> kChain = {{"bip01", "", {0, 0, 0}, {0, 0, 0}},
                                      {"bip01_spine", "bip01", {0.1f, 0.2f, 0.3f}, {0, 1, 0}},
                                      {"bone", "bip01_spine", {0, 0, 1.5f}, {0, 0.5f, 0}}};

TrackSpec constantTrack(V3 translation)
{
    TrackSpec track;
    track.flags = 2;
    track.rotations = {rotationKey({0, 0, 1}, 0.5f)};
    track.constant = translation;
    return track;
}

// A track of two keys in one of the encodings (flags as stored).
TrackSpec keyedTrack(uint8_t flags)
{
    TrackSpec track;
    track.flags = flags;
    track.rotations = {rotationKey({0, 1, 0}, 0.25f), rotationKey({1, 0, 0}, -0.5f)};
    if (flags & 2)
        track.rotations.resize(1);
    track.floatRotations = {{0, 0, 0, 1}, {0, 0.6f, 0, 0.8f}};
    if (flags & 2)
        track.floatRotations.resize(1);
    track.translationKeys = (flags & 4) ? std::vector<std::vector<int>>{{-32767, 0, 32767}, {100, -100, 0}}
                                        : std::vector<std::vector<int>>{{-127, 0, 127}, {10, -10, 0}};
    track.floatTranslations = {{0, 1, 0}, {0.5f, 1, 0}};
    track.scale = (flags & 4) ? V3{0.1f / 32767, 0.1f / 32767, 0.1f / 32767} : V3{0.1f / 127, 0.1f / 127, 0.1f / 127};
    track.start = {0, 1, 0};
    track.constant = {0, 1, 0};
    return track;
}

Bytes chainParams(uint16_t version, std::vector<uint32_t> trackIndices = {0, 1, 2})
{
    BonePart part{"default", {}};
    for (size_t b = 0; b < kChain.size(); ++b)
        part.bones.push_back({kChain[b].name, trackIndices[b]});
    MotionDefinitionSpec draw, idle;
    draw.name = "draw";
    draw.flags = 2;
    draw.marks = {{"Left", {{0.1f, 0.3f}}}};
    idle.name = "idle";
    idle.speed = 1.5f;
    return motionParams(version, {part}, {draw, idle});
}

std::vector<MotionSpec> chainMotions(uint8_t flags)
{
    return {MotionSpec{"draw", 2, {keyedTrack(flags), keyedTrack(flags), constantTrack({0, 0.5f, 0})}, {}},
            MotionSpec{"idle", 1, {constantTrack({0, 0, 0}), constantTrack({0, 1, 0}), constantTrack({0, 0.5f, 0})}, {}}};
}

SkinnedVertex skinnedCorner(const Vertex& vertex, uint32_t links)
{
    const std::vector<uint16_t> bones = {0, 1, 2, 2};
    const std::vector<float> weights = {0.5f, 0.25f, 0.25f, 0};
    return SkinnedVertex{vertex, std::vector<uint16_t>(bones.begin(), bones.begin() + links),
                         std::vector<float>(weights.begin(), weights.begin() + links)};
}

Bytes skinnedQuad(uint32_t layout, uint32_t links)
{
    std::vector<SkinnedVertex> vertices;
    for (const Vertex& vertex : kQuad)
        vertices.push_back(skinnedCorner(vertex, links));
    return ogfSkinnedMeshV4(layout, vertices, kQuadIndices);
}

void addMotionSeeds(std::vector<Seed>& seeds)
{
    const uint8_t flagValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (uint8_t flags : flagValues)
        seeds.push_back({"omf-tracks-" + hex(flags) + ".omf", omfFile(chainParams(4), chainMotions(flags))});
    seeds.push_back({"omf-params-3.omf", omfFile(chainParams(3), chainMotions(1))});
    seeds.push_back({"omf-odd-track-indices.omf", omfFile(chainParams(4, {5, 131, 7}), chainMotions(5))});
    Bytes highBit = omfFile(chainParams(4), chainMotions(6));
    highBit[3] |= 0x80;
    seeds.push_back({"omf-id-bit-31.omf", highBit});
    const struct {
        uint32_t layout, links;
    } layouts[] = {{1, 1}, {0x12071980, 1}, {2, 2}, {0x240E3300, 2}, {3, 3}, {4, 4}};
    for (const auto& layout : layouts)
        seeds.push_back({"skeleton-layout-" + hex(layout.layout) + ".ogf",
                         skeletonModelV4({skinnedQuad(layout.layout, layout.links)}, kChain)});
    const Bytes quad = skinnedQuad(4, 4);
    seeds.push_back({"skeleton-embedded-motions.ogf",
                     skeletonModelV4({quad}, kChain, motionsChunk(chainMotions(5)) + chainParams(3))});
    seeds.push_back({"skeleton-string-references.ogf",
                     skeletonModelV4({quad}, kChain, stringReferences("actors\\walk, actors\\run,,x"))});
    const Bytes counted = countedReferences({"actors\\walk", "dynamics\\*.omf"});
    seeds.push_back({"skeleton-counted-references.ogf", skeletonModelV4({quad}, kChain, counted)});
    Bytes shortCounted = counted;
    shortCounted[4] -= 9;  // the chunk ends inside its last string
    seeds.push_back({"skeleton-counted-references-short.ogf",
                     skeletonModelV4({quad}, kChain, shortCounted + cstr("tail text"))});
    Bytes v3 = ogfHeaderV3() + chunk(17, chunk(0, ogfHeaderV3() + ogfTexture("t", "s") +
                                                     ogfSkinnedVertices(false, 0x12071980, {skinnedCorner(kQuad[0], 1)}))) +
               boneNames(kChain) + ikData(kChain, 1, true);
    seeds.push_back({"skeleton-version-3.ogf", v3});
}

bool makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "make-fuzz-seeds: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

bool writeSeeds(const std::string& folder, const std::vector<Seed>& seeds)
{
    if (!makeFolder(folder))
        return false;
    for (const Seed& seed : seeds) {
        const std::string path = folder + "/" + seed.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        const bool written =
            file && std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file) == seed.bytes.size();
        if (!file || std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "make-fuzz-seeds: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

// A grid of side x side cells of an object file, two triangles each.
Bytes objectGrid(uint32_t side)
{
    std::vector<CornerVertex> corners;
    const auto at = [side](uint32_t i, uint32_t j) {
        const float u = static_cast<float>(i) / static_cast<float>(side);
        const float v = static_cast<float>(j) / static_cast<float>(side);
        return CornerVertex{{static_cast<float>(i), 0.1f * static_cast<float>((i * j) % 7), static_cast<float>(j)}, u, v};
    };
    for (uint32_t i = 0; i < side; ++i)
        for (uint32_t j = 0; j < side; ++j)
            for (const CornerVertex& c : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                corners.push_back(c);
    const float far = static_cast<float>(side);
    const ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {far, 1, far}, {{"ground", corners}});
    return objectFile({objectMesh(mesh)}, objectSurfaces(0x907, {{"ground", "default", "terrain\\ground"}}));
}

bool readWhole(const std::string& path, Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

// Grids of the large model in each version-4 layout, children and grid
// sides chosen so that each file stays below 1 MiB.
bool addLargeSeeds(const std::string& scratch, std::vector<Seed>& seeds)
{
    struct Shape {
        uint32_t layout, children, side;
    };
    const Shape shapes[] = {{1, 5, 50}, {2, 5, 48}, {3, 4, 50}, {4, 4, 48}, {0x112, 9, 50}, {1, 56, 16}};
    for (const Shape& shape : shapes) {
        const writer::LargeModelShape large{shape.children, shape.side, shape.layout, 5};
        Seed seed{"large-ogf4-layout-" + hex(shape.layout) + "-" + std::to_string(shape.children) + "x" +
                      std::to_string(shape.side) + ".ogf", {}};
        if (!writer::writeLargeModel(scratch, large) || !readWhole(scratch, seed.bytes))
            return false;
        seeds.push_back(seed);
    }
    std::remove(scratch.c_str());
    seeds.push_back(Seed{"large-object-grid-60.object", objectGrid(60)});
    return true;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--large") == 0) {
        const std::string folder = argv[2];
        std::vector<Seed> models;
        const bool written = makeFolder(folder) && addLargeSeeds(folder + "/.scratch.ogf", models) &&
                             writeSeeds(folder + "/model_loader", models);
        return written ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds [--large] FOLDER\n");
        return 1;
    }
    const std::string folder = argv[1];
    std::vector<Seed> models, textures, streams;
    addOgfSeeds(models);
    addFixedLayoutSeeds(models);
    addObjectSeeds(models);
    addObjectSkeletonSeeds(models);
    addMshSeeds(models);
    models.push_back({"skeleton-embedded-motions.ogf",
                      skeletonModelV4({skinnedQuad(2, 2)}, kChain, motionsChunk(chainMotions(1)) + chainParams(4))});
    std::vector<Seed> motions, editorMotions;
    addMotionSeeds(motions);
    addEditorMotionSeeds(editorMotions);
    addDdsSeeds(textures);
    addLzhufSeeds(streams);
    const bool written = makeFolder(folder) && writeSeeds(folder + "/model_loader", models) &&
                         writeSeeds(folder + "/dds_image", textures) &&
                         writeSeeds(folder + "/lzhuf", streams) && writeSeeds(folder + "/motion_file", motions) &&
                         writeSeeds(folder + "/editor_motion", editorMotions);
    return written ? 0 : 1;
}
