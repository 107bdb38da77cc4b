/*
 * Reads an exported glTF back the way a client would, to check what a viewer draws. loadGlb loads
 * the file with tinygltf and accessorValues widens any accessor to doubles. skinnedPositions
 * drives the main path: nodeWorlds poses every node from its own translation and rotation,
 * replaced by LINEAR samples of the chosen animation, and chains parent·local into world matrices.
 * Each mesh node's first primitive is then moved either by its world matrix or by linear blend
 * skinning with joint matrices world·inverseBind. counterClockwiseShare checks winding against the
 * vertex normals, and animationNamed finds an animation by name. Matrices are column-major doubles
 * throughout, so glTF's inverse bind data copies straight in.
 */
#include "tests/gltf/gltf_readback.h"

#include <cmath>
#include <cstring>

namespace {

using Matrix = std::array<double, 16>;  // column-major, as glTF stores matrices

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Computes out = a·b: element (row, column) sums a(row,k)·b(k,column), so b applies to a point
// first and a second.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix out{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    return out;
}

Point transform(const Matrix& m, const Point& p)
{
    // Treats p as having w = 1, so column 3 (m[12..14]) adds the translation; the bottom row is
    // not read.
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// T · R (glTF nodes here carry no scale).
Matrix fromTrs(const std::array<double, 3>& t, std::array<double, 4> q)
{
    // Normalizing first means a key or node rotation of slightly off length still yields a pure
    // rotation.
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q)
        c /= length;
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    Matrix m = identity();
    // This is the usual unit-quaternion rotation matrix written column-major, so m[1] is row 1 of
    // column 0.
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + z * w);
    m[2] = 2 * (x * z - y * w);
    m[4] = 2 * (x * y - z * w);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + x * w);
    m[8] = 2 * (x * z + y * w);
    m[9] = 2 * (y * z - x * w);
    m[10] = 1 - 2 * (x * x + y * y);
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    return m;
}

std::array<double, 4> slerp(std::array<double, 4> a, std::array<double, 4> b, double s)
{
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation; flipping b makes the blend take the shorter arc.
    if (dot < 0) {
        for (double& c : b)
            c = -c;
        dot = -dot;
    }
    std::array<double, 4> out;
    // When the two quaternions are nearly equal, sin(angle) is near zero, so a straight lerp plus
    // the renormalization below takes the place of the slerp formula.
    if (dot > 0.9995) {
        for (int i = 0; i < 4; ++i)
            out[i] = a[i] + s * (b[i] - a[i]);
    } else {
        const double angle = std::acos(dot);
        // For example, dot 0 gives an angle of π/2, and at s = 0.5 both weights are sin(π/4) ≈
        // 0.707.
        const double wa = std::sin((1 - s) * angle) / std::sin(angle), wb = std::sin(s * angle) / std::sin(angle);
        for (int i = 0; i < 4; ++i)
            out[i] = wa * a[i] + wb * b[i];
    }
    // The renormalization is needed mainly for the lerp branch, whose result falls short of unit
    // length.
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
    for (double& c : out)
        c /= length;
    return out;
}

struct NodePose {
    // A node without its own fields keeps this pose: no translation and the identity rotation, in
    // glTF's x, y, z, w order.
    std::array<double, 3> t{0, 0, 0};
    std::array<double, 4> q{0, 0, 0, 1};
};

// A LINEAR sampler's value at a time: clamped to its first and last key.
std::vector<double> sample(const tinygltf::Model& model, const tinygltf::AnimationSampler& sampler, size_t width,
                           double seconds, bool rotation)
{
    const std::vector<double> times = accessorValues(model, sampler.input);
    const std::vector<double> values = accessorValues(model, sampler.output);
    size_t k = 0;
    // k ends at the last key whose time is at or before seconds, or at 0 when seconds comes before
    // every key.
    while (k + 1 < times.size() && times[k + 1] <= seconds)
        ++k;
    std::vector<double> a(values.begin() + k * width, values.begin() + (k + 1) * width);
    // Before the first key, exactly on a key, or past the last one, the key's own value is
    // returned, which clamps both ends; with times 0, 0.5, 1 and seconds 2, k is 2 and the last
    // value comes back.
    if (k + 1 >= times.size() || seconds <= times[k])
        return a;
    std::vector<double> b(values.begin() + (k + 1) * width, values.begin() + (k + 2) * width);
    // With times 0, 0.5, 1 and seconds 0.75, k is 1 and s is 0.5, halfway between keys 1 and 2.
    const double s = (seconds - times[k]) / (times[k + 1] - times[k]);
    if (rotation) {
        const auto q = slerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, s);
        return {q[0], q[1], q[2], q[3]};
    }
    for (size_t i = 0; i < width; ++i)
        a[i] += s * (b[i] - a[i]);
    return a;
}

std::vector<Matrix> nodeWorlds(const tinygltf::Model& model, int animation, double seconds)
{
    // Rest poses come from the nodes' own fields; matrix or scale fields are not read.
    std::vector<NodePose> poses(model.nodes.size());
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        const tinygltf::Node& node = model.nodes[n];
        if (node.translation.size() == 3)
            poses[n].t = {node.translation[0], node.translation[1], node.translation[2]};
        if (node.rotation.size() == 4)
            poses[n].q = {node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]};
    }
    if (animation >= 0) {
        const tinygltf::Animation& a = model.animations[animation];
        for (const tinygltf::AnimationChannel& channel : a.channels) {
            const bool rotation = channel.target_path == "rotation";
            // Channels whose path is neither rotation nor translation are sampled three values
            // wide and then ignored.
            const std::vector<double> v =
                sample(model, a.samplers[channel.sampler], rotation ? 4 : 3, seconds, rotation);
            if (rotation)
                poses[channel.target_node].q = {v[0], v[1], v[2], v[3]};
            else if (channel.target_path == "translation")
                poses[channel.target_node].t = {v[0], v[1], v[2]};
        }
    }
    // Each child records its parent, and a node left at -1 is a root.
    std::vector<int> parent(model.nodes.size(), -1);
    for (size_t n = 0; n < model.nodes.size(); ++n)
        for (int child : model.nodes[n].children)
            parent[child] = static_cast<int>(n);
    std::vector<Matrix> worlds(model.nodes.size());
    std::vector<bool> done(model.nodes.size(), false);
    // Parents before children: repeat until every node is done (the trees are shallow).
    for (bool more = true; more;) {
        more = false;
        for (size_t n = 0; n < model.nodes.size(); ++n) {
            if (done[n])
                continue;
            const Matrix local = fromTrs(poses[n].t, poses[n].q);
            if (parent[n] < 0)
                worlds[n] = local, done[n] = true;
            else if (done[parent[n]])
                worlds[n] = multiply(worlds[parent[n]], local), done[n] = true;
            else
                more = true;
        }
    }
    return worlds;
}

}  // namespace

bool loadGlb(const std::string& path, tinygltf::Model& model, std::string& error)
{
    tinygltf::TinyGLTF loader;
    std::string warning;
    // Warnings are appended to error, after "; " when error already holds text, so a caller sees
    // them even when loading succeeds.
    const bool loaded = loader.LoadBinaryFromFile(&model, &error, &warning, path);
    if (!warning.empty())
        error += (error.empty() ? "" : "; ") + warning;
    return loaded;
}

std::vector<double> accessorValues(const tinygltf::Model& model, int index)
{
    // .at() throws std::out_of_range on a bad accessor, view or buffer index rather than reading
    // past the vectors.
    const tinygltf::Accessor& accessor = model.accessors.at(index);
    const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
    const tinygltf::Buffer& buffer = model.buffers.at(view.buffer);
    const size_t components = static_cast<size_t>(tinygltf::GetNumComponentsInType(accessor.type));
    const size_t size = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(accessor.componentType));
    // Stride 0 means tightly packed, so a VEC3 of floats steps 12 bytes per element.
    const size_t stride = view.byteStride ? view.byteStride : components * size;
    const uint8_t* base = buffer.data.data() + view.byteOffset + accessor.byteOffset;
    std::vector<double> out;
    out.reserve(accessor.count * components);
    for (size_t e = 0; e < accessor.count; ++e)
        for (size_t c = 0; c < components; ++c) {
            const uint8_t* at = base + e * stride + c * size;
            // Floats are read as they are, unsigned bytes and shorts are widened without
            // normalization, and every other component type is read as four bytes of unsigned
            // integer.
            switch (accessor.componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                // memcpy reads the value even when offsets and stride leave it unaligned.
                std::memcpy(&f, at, 4);
                out.push_back(f);
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                out.push_back(*at);
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, at, 2);
                out.push_back(u);
                break;
            }
            default: {
                uint32_t u;
                std::memcpy(&u, at, 4);
                out.push_back(u);
                break;
            }
            }
        }
    return out;
}

std::vector<std::vector<Point>> skinnedPositions(const tinygltf::Model& model, int animation, double seconds)
{
    // World matrices are computed once and shared by all meshes.
    const std::vector<Matrix> worlds = nodeWorlds(model, animation, seconds);
    std::vector<std::vector<Point>> meshes;
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        const tinygltf::Node& node = model.nodes[n];
        // Nodes without a mesh produce no entry, so entries follow node order among mesh nodes
        // only.
        if (node.mesh < 0)
            continue;
        const tinygltf::Primitive& primitive = model.meshes[node.mesh].primitives.at(0);
        const std::vector<double> xyz = accessorValues(model, primitive.attributes.at("POSITION"));
        std::vector<Point> points(xyz.size() / 3);
        if (node.skin < 0) {
            for (size_t v = 0; v < points.size(); ++v)
                points[v] = transform(worlds[n], {xyz[v * 3], xyz[v * 3 + 1], xyz[v * 3 + 2]});
        } else {
            const tinygltf::Skin& skin = model.skins[node.skin];
            const std::vector<double> inverseBinds = accessorValues(model, skin.inverseBindMatrices);
            std::vector<Matrix> joints(skin.joints.size());
            for (size_t j = 0; j < joints.size(); ++j) {
                Matrix inverseBind;
                // Inverse bind j is the 16 values starting at j·16, column-major like Matrix.
                std::copy(inverseBinds.begin() + j * 16, inverseBinds.begin() + (j + 1) * 16, inverseBind.begin());
                // The joint matrix is the joint's world times its inverse bind; as glTF's skinning
                // rules require, the mesh node's own world matrix is not applied to skinned
                // vertices.
                joints[j] = multiply(worlds[skin.joints[j]], inverseBind);
            }
            const std::vector<double> jointIndices = accessorValues(model, primitive.attributes.at("JOINTS_0"));
            const std::vector<double> weights = accessorValues(model, primitive.attributes.at("WEIGHTS_0"));
            for (size_t v = 0; v < points.size(); ++v) {
                Point sum{0, 0, 0};
                // Each vertex has four influences from JOINTS_0 and WEIGHTS_0; zero weights are
                // skipped so their joint slot is never looked up. Weights 0.5 and 0.5 on joints
                // moving a point to (1,0,0) and (3,0,0) give (2,0,0).
                for (int k = 0; k < 4; ++k) {
                    const double w = weights[v * 4 + k];
                    if (w == 0)
                        continue;
                    const Point p = transform(joints[static_cast<size_t>(jointIndices[v * 4 + k])],
                                              {xyz[v * 3], xyz[v * 3 + 1], xyz[v * 3 + 2]});
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * p[c];
                }
                points[v] = sum;
            }
        }
        meshes.push_back(points);
    }
    return meshes;
}

double counterClockwiseShare(const tinygltf::Model& model, int mesh)
{
    const tinygltf::Primitive& primitive = model.meshes.at(mesh).primitives.at(0);
    const std::vector<double> xyz = accessorValues(model, primitive.attributes.at("POSITION"));
    const std::vector<double> normals = accessorValues(model, primitive.attributes.at("NORMAL"));
    const std::vector<double> indices = accessorValues(model, primitive.indices);
    size_t counted = 0, facing = 0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const size_t a = static_cast<size_t>(indices[i]), b = static_cast<size_t>(indices[i + 1]),
                     c = static_cast<size_t>(indices[i + 2]);
        double e1[3], e2[3], n[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            e1[k] = xyz[b * 3 + k] - xyz[a * 3 + k];
            e2[k] = xyz[c * 3 + k] - xyz[a * 3 + k];
            // The summed corner normals give the side the triangle should face.
            n[k] = normals[a * 3 + k] + normals[b * 3 + k] + normals[c * 3 + k];
        }
        // face = e1 × e2 follows the right-hand rule, so it points toward a viewer who sees a, b,
        // c counter-clockwise.
        const double face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        const double area = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
        // Triangles of near-zero area count neither way.
        if (area < 1e-12)
            continue;
        ++counted;
        if (face[0] * n[0] + face[1] * n[1] + face[2] * n[2] > 0)
            ++facing;
    }
    // With no triangle counted the share is 1, so an empty or fully degenerate mesh passes; a quad
    // with one triangle of each winding gives 0.5.
    return counted ? static_cast<double>(facing) / counted : 1.0;
}

int animationNamed(const tinygltf::Model& model, const std::string& name)
{
    // The first animation with a matching name wins when names repeat.
    for (size_t a = 0; a < model.animations.size(); ++a)
        if (model.animations[a].name == name)
            return static_cast<int>(a);
    return -1;
}
