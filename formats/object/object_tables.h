// What the parts of the object reader share while they read one mesh: the
// working tables that the mesh's chunks fill and use up, and the chunk readers
// of each part (object_mesh_chunks.cpp, object_vertex_maps.cpp,
// object_surfaces.cpp). Used only inside this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"

namespace object {

// Map number of a reference slot that no entry filled: it matches no map,
// since a chunk cannot hold that many maps.
constexpr uint32_t kNoMap = 0xFFFFFFFF;
// Entry offset of a reference slot that no entry filled.
constexpr uint32_t kNoReferenceEntry = 0xFFFFFFFF;

// An array of fixed-size records in the file image; present once its chunk was read.
struct FileArray {
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    bool present = false;
};

struct ReferenceSlot {
    uint32_t map;
    uint32_t index;
};

// A record opened by a surface-faces chunk, waiting for the vertex maps: the
// reference index of every triangle corner, in order.
struct PendingRecord {
    uint32_t record;
    std::vector<uint32_t> corners;
};

// The weights of every record's vertices, by weight-map name, gathered over
// all meshes; the bones that come after the meshes give the names their bones.
struct RecordWeights {
    uint32_t record = 0;
    uint32_t linksPerVertex = 0;  // 1 to 4
    std::vector<uint32_t> maps;   // linksPerVertex per vertex: numbers into mapNames
    std::vector<float> weights;   // the four largest, renormalised; 0 fills unused links
    std::vector<uint8_t> weighted;  // per vertex: 0 when no weight reaches it
};

struct ObjectWeights {
    std::vector<std::string> mapNames;
    std::unordered_map<std::string, uint32_t> mapNumbers;
    std::vector<RecordWeights> records;
};

// The working tables of one mesh. Positions and faces are read in place from
// the file image; positions are used up by the vertex references, faces by
// the surface faces, references by the vertex maps.
struct MeshTables {
    FileArray positions;
    FileArray faces;
    // Set once a references chunk has walked the faces: each faces chunk
    // serves one, so the work stays in step with the file's size.
    bool facesPlaced = false;
    bool hasReferences = false;
    std::vector<MeshVertex> references;
    std::vector<ReferenceSlot> referenceMap;
    // Where each reference's entry (u8 n, n pairs) lies in the references
    // chunk, read in place when weights are gathered; kNoReferenceEntry for none.
    const uint8_t* entryBytes = nullptr;
    std::vector<uint32_t> entryOffsets;
    std::vector<PendingRecord> pending;
    ObjectWeights* weights = nullptr;  // where weights go; null: not gathered
};

size_t offsetIn(const ByteReader& r, const uint8_t* p);

// A zero-terminated name inside the chunk, at most limit characters long.
bool readName(ByteReader& r, size_t limit, const char* what, std::string_view& name,
              LoadReport& report);
bool skipName(ByteReader& r, const char* what, LoadReport& report);

// The chunks of one mesh up to its surface faces (object_mesh_chunks.cpp).
bool readFileArray(ByteReader data, size_t at, uint32_t stride, const char* what, FileArray& out,
                   LoadReport& report);
bool readBoundingBox(ByteReader data, size_t at, ModelContainer& model, LoadReport& report);
bool readReferences(ByteReader data, size_t at, MeshTables& t, LoadReport& report);
bool readSurfaceFaces(ByteReader data, size_t at, MeshTables& t, ModelContainer& model,
                      LoadReport& report);

// The vertex maps, which finish the mesh's records (object_vertex_maps.cpp).
bool readVertexMaps(ByteReader data, size_t at, bool withIndices, MeshTables& t,
                    ModelContainer& model, LoadReport& report);

// The surfaces chunk, which gives the records their texture entries
// (object_surfaces.cpp); layout is its chunk id.
bool readSurfaces(ByteReader data, size_t at, uint32_t layout, ModelContainer& model,
                  LoadReport& report);
void releaseSurfaceNames(ModelContainer& model);

// The object's bones, motion references and own motions, and the links of
// the vertices whose weights the meshes gave (object_skeleton.cpp). Damage
// in these chunks is a warning: the model then loads without them.
bool readObjectSkeleton(ByteReader body, const ObjectWeights& weights, ModelContainer& model, LoadReport& report);

}  // namespace object
