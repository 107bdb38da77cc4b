// The glTF document while it is built: tinygltf's record of it and the one
// binary buffer that every accessor and image lies in (kept apart from the
// document, so that writing the file copies none of its bytes).
#pragma once

#include <tiny_gltf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "gltf/gltf_export.h"
#include "model/model_container.h"
#include "model/posing.h"
#include "model/skeleton.h"

// An allocator whose resize leaves new bytes as they are: every byte of the
// buffer is written by its builder, so clearing it first would be one more
// pass over the biggest block of the export.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

struct GltfDocument {
    tinygltf::Model gltf;
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> bin;  // buffer 0, the GLB's BIN chunk
};

// Appends bytes to the buffer at a 4-byte boundary and adds a buffer view
// over them; returns the view's index. target is 0 for none.
int addBufferView(GltfDocument& doc, const void* bytes, size_t size, int target);

// Room for size bytes at the end of the buffer (4-byte aligned) under a new
// buffer view, for a caller that writes its data straight into place.
uint8_t* appendBufferView(GltfDocument& doc, size_t size, int target, int& view);

// An accessor over a whole buffer view.
int addAccessorOver(GltfDocument& doc, int view, size_t count, int type, int componentType);

// A view and an accessor over count elements of the given kind
// (TINYGLTF_TYPE_*) and component type (TINYGLTF_COMPONENT_TYPE_*).
int addAccessor(GltfDocument& doc, const void* bytes, size_t count, int type, int componentType,
                int target);

// Axes (gltf_axes.cpp): the file's coordinates to glTF's, x mirrored.
struct GltfTrs {
    double t[3];
    double q[4];  // x, y, z, w, unit length
};

// A rigid transform of the file's space as glTF's translation and rotation.
GltfTrs mirroredTrs(const RigidTransform& transform);

// The column-major 4 x 4 matrix of the mirrored transform.
void mirroredMatrix(const RigidTransform& transform, float out[16]);

// Quaternion (x, y, z, w) of a rotation matrix (column vectors), unit length.
void matrixToQuaternion(const double r[3][3], double q[4]);

// Builders, each adding its part to the document (one .cpp each).
// Materials: one per texture entry, in the table's order.
void addMaterials(GltfDocument& doc, const ModelContainer& model, const GltfExportOptions& options,
                  GltfTextureCache& cache, GltfExportReport& report);

// The texture's PNG, made once per run.
const PngTexture& pngTexture(const char* textureName, const GameFolders& folders, GltfTextureCache& cache);

// The skeleton's nodes: one per bone (node index = first + bone index), the
// hierarchy by the bones' parents; the roots are added to the scene. Returns
// the first node's index, -1 when the model has no skeleton.
struct GltfSkeleton {
    int firstBoneNode = -1;
    int skin = -1;
    int spareJoint = -1;  // joint index of the identity joint for links past the bone list, or -1
    int armature = -1;    // the node above several roots (and the spare joint), or -1
};
GltfSkeleton addSkeleton(GltfDocument& doc, const ModelContainer& model);

// JOINTS_0 and WEIGHTS_0 of one mesh record: at most four links a vertex,
// a bone named twice merged, weights summing to 1. False when the record has
// no links.
bool addSkinAttributes(GltfDocument& doc, const ModelContainer& model, uint32_t record,
                       const GltfSkeleton& skeleton, tinygltf::Primitive& primitive,
                       GltfExportReport& report);

// One mesh and node per mesh record, in order.
void addMeshes(GltfDocument& doc, const ModelContainer& model, const GltfSkeleton& skeleton,
               GltfExportReport& report);

// One animation per motion that applies to the model.
void addAnimations(GltfDocument& doc, const ModelContainer& model, const GltfSkeleton& skeleton,
                   GltfExportReport& report);

// Writes the document to path as a .glb, whole or not at all; "" or why not.
std::string writeGlbFile(const GltfDocument& doc, const std::string& path, uint64_t& bytesWritten);

// A name as glTF's JSON takes it: valid UTF-8 kept, anything else read as
// Windows-1251, the game's own code page.
std::string gltfText(const std::string& text);
