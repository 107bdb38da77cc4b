#include "model/vertex_normals.h"

#include <cmath>

#include "model/byte_reader.h"

bool faceNormal(const Vec3& p1, const Vec3& p2, const Vec3& p3, Vec3& normal)
{
    const Vec3 u{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const Vec3 w{p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};
    const Vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero-area triangle has no normal; dividing by its zero length would
    // store NaNs. Infinite or NaN lengths come from damaged positions.
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    const float scale = 1.0f / length;
    if (!std::isfinite(scale))
        return false;
    normal = Vec3{n.x * scale, n.y * scale, n.z * scale};
    return true;
}

namespace {

Vec3 positionOf(const MeshVertex& vertex) { return Vec3{vertex.x, vertex.y, vertex.z}; }

MESHLARK_PER_ELEMENT void generateRecordNormals(MeshRecord& record)
{
    for (uint32_t t = 0; t + 2 < record.indexCount; t += 3) {
        const uint16_t i = record.indices[t];
        const uint16_t j = record.indices[t + 1];
        const uint16_t k = record.indices[t + 2];
        // Corners in reverse index order: the negated right-hand normal of i, j, k.
        Vec3 normal;
        if (!faceNormal(positionOf(record.vertices[k]), positionOf(record.vertices[j]),
                        positionOf(record.vertices[i]), normal))
            continue;
        record.normals[k] = normal;
        record.normals[j] = normal;
        record.normals[i] = normal;
    }
}

}  // namespace

void generateVertexNormals(ModelContainer& model)
{
    for (uint32_t b = 0; b < model.meshCount; ++b)
        generateRecordNormals(model.meshes[b]);
}
