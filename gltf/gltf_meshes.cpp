// One glTF mesh and node per mesh record, in the model's mesh order: the
// stored (unposed) geometry in glTF's axes with every triangle's winding
// reversed, since the mirror turns front faces into back faces. The vertex
// data is written straight into the document's buffer, in one pass each.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gltf/gltf_document.h"

namespace {

// NaN and infinities become 0, so both the values and the accessor bounds stay finite numbers.
float finiteOr0(float value) { return std::isfinite(value) ? value : 0.0f; }

// The container keeps (x, -y, z) of the file; glTF gets (-x, y, z) of the
// file. POSITION needs its bounds.
int addPositions(GltfDocument& doc, const MeshRecord& mesh)
{
    int view = -1;
    float* out = reinterpret_cast<float*>(
        appendBufferView(doc, size_t{mesh.vertexCount} * 12, TINYGLTF_TARGET_ARRAY_BUFFER, view));
    // The bounds start at plus and minus infinity and narrow with each vertex. addMeshes passes
    // only meshes with vertices, so the bounds always end finite.
    float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        // The container holds (x, -y, z) of the file, and negating its x and y gives (-x, y, z).
        // For example, a stored (1, -2, 3) is written as (-1, 2, 3).
        const float p[3] = {finiteOr0(-mesh.vertices[k].x), finiteOr0(-mesh.vertices[k].y),
                            finiteOr0(mesh.vertices[k].z)};
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
        std::memcpy(out + size_t{k} * 3, p, sizeof p);
    }
    const int accessor =
        addAccessorOver(doc, view, mesh.vertexCount, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT);
    // glTF requires min and max on a POSITION accessor, and they are taken from the written,
    // mirrored values.
    doc.gltf.accessors[accessor].minValues = {low[0], low[1], low[2]};
    doc.gltf.accessors[accessor].maxValues = {high[0], high[1], high[2]};
    return accessor;
}

// glTF wants unit normals; a stored normal of no length (or not a number)
// points up instead.
int addNormals(GltfDocument& doc, const MeshRecord& mesh, uint32_t& replaced)
{
    int view = -1;
    float* out = reinterpret_cast<float*>(
        appendBufferView(doc, size_t{mesh.vertexCount} * 12, TINYGLTF_TARGET_ARRAY_BUFFER, view));
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        // The normal gets the same axis change as the positions, computed in double before it is
        // scaled to unit length.
        double n[3] = {-double{mesh.normals[k].x}, -double{mesh.normals[k].y}, double{mesh.normals[k].z}};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Written as !(length > 1e-12) so that a NaN length, for which every comparison is false,
        // is also replaced.
        if (!(length > 1e-12) || !std::isfinite(length)) {
            n[0] = 0, n[1] = 1, n[2] = 0;
            ++replaced;
        } else {
            const double scale = 1.0 / length;
            n[0] *= scale, n[1] *= scale, n[2] *= scale;
        }
        for (int c = 0; c < 3; ++c)
            out[size_t{k} * 3 + c] = static_cast<float>(n[c]);
    }
    return addAccessorOver(doc, view, mesh.vertexCount, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT);
}

// The u and v coordinates are copied as stored, with no flip of v.
int addTextureCoordinates(GltfDocument& doc, const MeshRecord& mesh)
{
    int view = -1;
    float* out = reinterpret_cast<float*>(
        appendBufferView(doc, size_t{mesh.vertexCount} * 8, TINYGLTF_TARGET_ARRAY_BUFFER, view));
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        out[size_t{k} * 2 + 0] = finiteOr0(mesh.vertices[k].u);
        out[size_t{k} * 2 + 1] = finiteOr0(mesh.vertices[k].v);
    }
    return addAccessorOver(doc, view, mesh.vertexCount, TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT);
}

// (a, b, c) becomes (a, c, b).
int addReversedTriangles(GltfDocument& doc, const MeshRecord& mesh)
{
    int view = -1;
    uint16_t* out = reinterpret_cast<uint16_t*>(
        appendBufferView(doc, size_t{mesh.indexCount} * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, view));
    // The loop covers only whole triangles. For example, indices (4, 7, 9) are written as (4, 9,
    // 7).
    for (uint32_t i = 0; i + 2 < mesh.indexCount; i += 3) {
        out[i] = mesh.indices[i];
        out[i + 1] = mesh.indices[i + 2];
        out[i + 2] = mesh.indices[i + 1];
    }
    // The indices stay 16-bit, as the mesh record stores them.
    return addAccessorOver(doc, view, mesh.indexCount, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
}

}  // namespace

void addMeshes(GltfDocument& doc, const ModelContainer& model, const GltfSkeleton& skeleton,
               GltfExportReport& report)
{
    // The count of replaced normals is summed over all meshes and reported in one warning at the
    // end.
    uint32_t replacedNormals = 0;
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        const MeshRecord& mesh = model.meshes[b];
        // A skipped record leaves no mesh behind, so glTF mesh numbers can fall behind record
        // numbers; the name keeps b.
        if (mesh.vertexCount == 0 || mesh.indexCount == 0) {
            report.warnings.push_back("mesh " + std::to_string(b) + " holds no triangles and is left out");
            continue;
        }
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] = addPositions(doc, mesh);
        primitive.attributes["NORMAL"] = addNormals(doc, mesh, replacedNormals);
        primitive.attributes["TEXCOORD_0"] = addTextureCoordinates(doc, mesh);
        primitive.indices = addReversedTriangles(doc, mesh);
        // A textureIndex beyond the material table leaves the primitive without a material.
        if (mesh.textureIndex < doc.gltf.materials.size())
            primitive.material = static_cast<int>(mesh.textureIndex);
        // The mesh is skinned only when the document has a skin and this record's links pass
        // hasLinks. The short circuit means addSkinAttributes is never called without a skin.
        const bool skinned = skeleton.skin >= 0 && addSkinAttributes(doc, model, b, skeleton, primitive, report);

        tinygltf::Mesh gltfMesh;
        gltfMesh.name = "mesh " + std::to_string(b);
        gltfMesh.primitives.push_back(primitive);
        doc.gltf.meshes.push_back(gltfMesh);

        tinygltf::Node node;
        node.name = gltfMesh.name;
        node.mesh = static_cast<int>(doc.gltf.meshes.size() - 1);
        if (skinned)
            node.skin = skeleton.skin;
        doc.gltf.nodes.push_back(node);
        // Each mesh node is a root of scene 0 with no transform of its own.
        doc.gltf.scenes[0].nodes.push_back(static_cast<int>(doc.gltf.nodes.size() - 1));
        // Counts only the meshes written; exportModelToGltf gives up when this stays 0.
        ++report.meshes;
    }
    if (replacedNormals)
        report.warnings.push_back(std::to_string(replacedNormals) +
                                  " vertex normals of no length were written pointing up");
}
