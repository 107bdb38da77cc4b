// From the engine's left-handed space to glTF's right-handed one: x mirrored.
// With the mirror S = diag(-1, 1, 1), a transform (R, t) becomes
// (S·R·S, S·t); for a rotation that is the quaternion (x, -y, -z, w).
#include <cmath>

#include "gltf/gltf_document.h"

void matrixToQuaternion(const double r[3][3], double q[4])
{
    // Shepperd's method: divide by the largest of the four candidates.
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        q[3] = 0.25 * s;
        q[0] = (r[2][1] - r[1][2]) / s;
        q[1] = (r[0][2] - r[2][0]) / s;
        q[2] = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q[3] = (r[2][1] - r[1][2]) / s;
        q[0] = 0.25 * s;
        q[1] = (r[0][1] + r[1][0]) / s;
        q[2] = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q[3] = (r[0][2] - r[2][0]) / s;
        q[0] = (r[0][1] + r[1][0]) / s;
        q[1] = 0.25 * s;
        q[2] = (r[1][2] + r[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q[3] = (r[1][0] - r[0][1]) / s;
        q[0] = (r[0][2] + r[2][0]) / s;
        q[1] = (r[1][2] + r[2][1]) / s;
        q[2] = 0.25 * s;
    }
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 0) || !std::isfinite(length)) {
        q[0] = q[1] = q[2] = 0;
        q[3] = 1;
        return;
    }
    for (int i = 0; i < 4; ++i)
        q[i] /= length;
}

namespace {

// A damaged file's NaN or infinity would make the document invalid; it is
// written as 0, where the model then shows it is damaged.
double finiteOr0(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

GltfTrs mirroredTrs(const RigidTransform& transform)
{
    GltfTrs trs;
    double q[4];
    matrixToQuaternion(transform.r, q);
    trs.q[0] = q[0];
    trs.q[1] = -q[1];
    trs.q[2] = -q[2];
    trs.q[3] = q[3];
    trs.t[0] = -finiteOr0(transform.t[0]);
    trs.t[1] = finiteOr0(transform.t[1]);
    trs.t[2] = finiteOr0(transform.t[2]);
    return trs;
}

void mirroredMatrix(const RigidTransform& transform, float out[16])
{
    static const double sign[3] = {-1, 1, 1};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out[column * 4 + row] = static_cast<float>(sign[row] * finiteOr0(transform.r[row][column]) * sign[column]);
    for (int row = 0; row < 3; ++row)
        out[12 + row] = static_cast<float>(sign[row] * finiteOr0(transform.t[row]));
    out[3] = out[7] = out[11] = 0;
    out[15] = 1;
}
