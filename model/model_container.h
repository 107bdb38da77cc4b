// The one in-memory model that every reader fills and every consumer reads.
//
// A ModelContainer is a single fixed-capacity record: 30,000 mesh records and
// 500 texture/shader entries, filled from index 0 upward. The variable-length
// data (vertices, normals, indices, names) hang off the records as heap blocks
// owned by the container. Positions, normals and box centres are stored with y
// negated against the file; the scene mesh builder negates y again.
//
// Once the loader has returned a container, its invariants hold:
//   - every filled record has vertices and normals for vertexCount entries and
//     indices for indexCount entries; indexCount is a multiple of 3 and every
//     index is below vertexCount;
//   - textureIndex of every filled record is below textureCount (or the record
//     has no texture entry to point at because textureCount is 0);
//   - meshCount <= kMaxMeshRecords and textureCount <= kMaxTextureEntries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "model/block_arena.h"

constexpr uint32_t kMaxMeshRecords = 30000;
constexpr uint32_t kMaxTextureEntries = 500;
// Indices are 16 bits wide, so a record can reference at most this many vertices.
constexpr uint32_t kMaxIndexableVertices = 65536;

// formatTag values: which kind of file filled the container.
constexpr uint32_t kFormatObject = 0x7777;
constexpr uint32_t kFormatOgfV4 = 0x4444;
constexpr uint32_t kFormatOgfV3 = 0x3333;
constexpr uint32_t kFormatFixedLayoutHeader = 1;
constexpr uint32_t kFormatFixedLayoutChildren = 9;
constexpr uint32_t kFormatMshString = 0x5344000E;
constexpr uint32_t kFormatMshFixed = 0x101;
// A motion file (.omf): motions for a skeleton model's bones and no geometry.
// Its container holds no mesh, only a skeleton with the motions.
constexpr uint32_t kFormatMotionFile = 0x0E;
// An editor motion file (.skl, .skls): held like a motion file.
constexpr uint32_t kFormatEditorMotionFile = 0x1200;

struct Vec3 {
    float x, y, z;
};

struct MeshVertex {
    float x, y, z;  // position
    float u, v;     // texture coordinates
};

struct MeshRecord {
    uint32_t vertexCount;
    MeshVertex* vertices;
    Vec3* normals;
    uint32_t indexCount;
    uint16_t* indices;
    uint32_t textureIndex;
    char* surfaceName;  // only while an object file is read
    Vec3 boundsMin;
    Vec3 boundsMax;
    Vec3 centre;  // box centre, y negated
    float radius;
};

struct TextureEntry {
    char* textureName;  // path under the texture root, no extension
    char* shaderName;
};

struct Skeleton;  // model/skeleton.h

struct ModelContainer {
    MeshRecord meshes[kMaxMeshRecords];
    uint32_t meshCount;
    TextureEntry textures[kMaxTextureEntries];
    uint32_t textureCount;
    uint32_t totalIndices;
    uint32_t formatTag;
    Vec3 viewCentre;
    Skeleton* skeleton;  // bones, links and motions of a skinned model; null for others
    BlockArena blocks;   // where the records' vertices, normals and indices lie
};

// Releases the container, its skeleton and every block hanging off it: the
// geometry blocks with their arena, the names record by record. Only the
// records a load used are visited: those below meshCount and the one at
// meshCount, which readers may fill ahead of opening it. Names belong in no
// other record.
void destroyModelContainer(ModelContainer* model);

struct ModelContainerDeleter {
    void operator()(ModelContainer* model) const { destroyModelContainer(model); }
};
using ModelHandle = std::unique_ptr<ModelContainer, ModelContainerDeleter>;

// An empty container with every field zero, or null when memory is short. Its
// pages are cleared only as they are first written.
ModelHandle createModelContainer();

// Gives a container the model another one holds, for a viewer that shows one
// model after another in the same container: into's blocks are released and
// its fields become those of from (its arena of geometry blocks and its
// skeleton with them), which is left empty and owns nothing.
void moveModelContents(ModelContainer& from, ModelContainer& into);

// Drops a record's geometry blocks (their bytes go with the arena) and sets
// its counts to 0.
void clearRecordVertices(MeshRecord& record);
void clearRecordIndices(MeshRecord& record);

// Index of the first entry whose names equal both strings byte for byte, or
// textureCount when there is none.
uint32_t findTextureEntry(const ModelContainer& model, const char* textureName,
                          const char* shaderName);

// Appends an entry holding copies of both names. Returns false when the table is
// full or memory is short; the caller reports which.
bool appendTextureEntry(ModelContainer& model, const char* textureName, size_t textureLength,
                        const char* shaderName, size_t shaderLength);

// A copy of n bytes followed by a terminating zero, or null when memory is short.
char* copyName(const char* bytes, size_t n);

// Centre of a box with its y negated, as records and viewCentre store it.
Vec3 boxCentre(const Vec3& min, const Vec3& max);

// Half the length of a box's diagonal.
float halfDiagonal(const Vec3& min, const Vec3& max);

// A box chunk's values for a record: bounds as read, the centre with y
// negated, half the diagonal as radius.
void setRecordBox(MeshRecord& record, const Vec3& min, const Vec3& max);

// Readers whose boxes set the start view offer each box centre: the first one
// is taken, and a later one only while the view centre's x is exactly 0.0.
void offerViewCentre(ModelContainer& model, const Vec3& centre);

// A zeroed geometry block of count elements of T from the container's arena,
// or null for a count of 0. Returns false only when memory is short. The block
// lives as long as the container.
template <typename T>
bool allocateBlock(ModelContainer& model, uint32_t count, T*& out)
{
    out = nullptr;
    if (count == 0)
        return true;
    out = static_cast<T*>(arenaAllocate(model.blocks, sizeof(T) * size_t{count}));
    return out != nullptr;
}
