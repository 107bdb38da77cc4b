// One glTF mesh and node per mesh record, in the model's mesh order: the
// stored (unposed) geometry in glTF's axes with every triangle's winding
// reversed, since the mirror turns front faces into back faces.
#include <cmath>
#include <string>
#include <vector>

#include "gltf/gltf_document.h"

namespace {

float finiteOr0(float value) { return std::isfinite(value) ? value : 0.0f; }

// The container keeps (x, -y, z) of the file; glTF gets (-x, y, z) of the file.
std::vector<float> mirroredPositions(const MeshRecord& mesh)
{
    std::vector<float> xyz(size_t{mesh.vertexCount} * 3);
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        xyz[k * 3 + 0] = finiteOr0(-mesh.vertices[k].x);
        xyz[k * 3 + 1] = finiteOr0(-mesh.vertices[k].y);
        xyz[k * 3 + 2] = finiteOr0(mesh.vertices[k].z);
    }
    return xyz;
}

// glTF wants unit normals; a stored normal of no length (or not a number)
// points up instead.
std::vector<float> mirroredNormals(const MeshRecord& mesh, uint32_t& replaced)
{
    std::vector<float> xyz(size_t{mesh.vertexCount} * 3);
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        double n[3] = {-double{mesh.normals[k].x}, -double{mesh.normals[k].y}, double{mesh.normals[k].z}};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 1e-12) || !std::isfinite(length)) {
            n[0] = 0, n[1] = 1, n[2] = 0;
            ++replaced;
        } else {
            for (double& c : n)
                c /= length;
        }
        for (int c = 0; c < 3; ++c)
            xyz[k * 3 + c] = static_cast<float>(n[c]);
    }
    return xyz;
}

std::vector<float> textureCoordinates(const MeshRecord& mesh)
{
    std::vector<float> uv(size_t{mesh.vertexCount} * 2);
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        uv[k * 2 + 0] = finiteOr0(mesh.vertices[k].u);
        uv[k * 2 + 1] = finiteOr0(mesh.vertices[k].v);
    }
    return uv;
}

// (a, b, c) becomes (a, c, b).
std::vector<uint16_t> reversedTriangles(const MeshRecord& mesh)
{
    std::vector<uint16_t> indices(mesh.indices, mesh.indices + mesh.indexCount);
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        std::swap(indices[i + 1], indices[i + 2]);
    return indices;
}

}  // namespace

void addMeshes(GltfDocument& doc, const ModelContainer& model, const GltfSkeleton& skeleton,
               GltfExportReport& report)
{
    uint32_t replacedNormals = 0;
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        const MeshRecord& mesh = model.meshes[b];
        if (mesh.vertexCount == 0 || mesh.indexCount == 0) {
            report.warnings.push_back("mesh " + std::to_string(b) + " holds no triangles and is left out");
            continue;
        }
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] =
            addVec3Accessor(doc, mirroredPositions(mesh), true, TINYGLTF_TARGET_ARRAY_BUFFER);
        primitive.attributes["NORMAL"] =
            addVec3Accessor(doc, mirroredNormals(mesh, replacedNormals), false, TINYGLTF_TARGET_ARRAY_BUFFER);
        const std::vector<float> uv = textureCoordinates(mesh);
        primitive.attributes["TEXCOORD_0"] = addAccessor(doc, uv.data(), mesh.vertexCount, TINYGLTF_TYPE_VEC2,
                                                         TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
        const std::vector<uint16_t> indices = reversedTriangles(mesh);
        primitive.indices = addAccessor(doc, indices.data(), indices.size(), TINYGLTF_TYPE_SCALAR,
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        if (mesh.textureIndex < doc.gltf.materials.size())
            primitive.material = static_cast<int>(mesh.textureIndex);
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
        doc.gltf.scenes[0].nodes.push_back(static_cast<int>(doc.gltf.nodes.size() - 1));
        ++report.meshes;
    }
    if (replacedNormals)
        report.warnings.push_back(std::to_string(replacedNormals) +
                                  " vertex normals of no length were written pointing up");
}
