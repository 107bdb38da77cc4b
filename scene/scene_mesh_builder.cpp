#include "scene/scene_mesh_builder.h"

#include <algorithm>

using irr::scene::SMeshBuffer;
using irr::video::S3DVertex;

namespace {

const irr::video::SColor kVertexColour(0xFFFFFFFF);

// The engine's vertex for container vertex k: y of position and normal back
// to the file's sign.
S3DVertex engineVertex(const MeshVertex& vertex, const Vec3& normal)
{
    return S3DVertex(vertex.x, -vertex.y, vertex.z, normal.x, -normal.y, normal.z, kVertexColour,
                     vertex.u, vertex.v);
}

void fillBuffer(SMeshBuffer& buffer, const MeshRecord& record)
{
    buffer.Vertices.set_used(record.vertexCount);
    for (uint32_t k = 0; k < record.vertexCount; ++k)
        buffer.Vertices[k] = engineVertex(record.vertices[k], record.normals[k]);
    buffer.Indices.set_used(record.indexCount);
    if (record.indexCount > 0)
        std::copy(record.indices, record.indices + record.indexCount, buffer.Indices.pointer());
    buffer.recalculateBoundingBox();
}

}  // namespace

SceneMeshBuilder::SceneMeshBuilder() : mesh(new irr::scene::SMesh) {}

SceneMeshBuilder::~SceneMeshBuilder() { mesh->drop(); }

void SceneMeshBuilder::build(const ModelContainer& model)
{
    const uint32_t count = std::min(model.meshCount, kMaxMeshRecords);
    for (uint32_t i = 0; i < count; ++i) {
        if (i >= mesh->getMeshBufferCount()) {
            SMeshBuffer* added = new SMeshBuffer;
            mesh->addMeshBuffer(added);
            added->drop();  // the mesh holds the only reference now
        }
        // Every buffer of this mesh was made here, so each is an SMeshBuffer.
        fillBuffer(*static_cast<SMeshBuffer*>(mesh->getMeshBuffer(i)), model.meshes[i]);
    }
    const uint32_t held = mesh->getMeshBufferCount();
    if (held > count) {
        for (uint32_t i = count; i < held; ++i)
            mesh->MeshBuffers[i]->drop();
        mesh->MeshBuffers.erase(count, static_cast<irr::s32>(held - count));
    }
    mesh->recalculateBoundingBox();
}
