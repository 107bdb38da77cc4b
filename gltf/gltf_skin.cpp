// The skeleton as glTF nodes and one skin: a node per bone with its bind
// local translation and rotation, children by the bones' parents, the
// inverse bind matrices from the bind worlds, and each skinned vertex's
// links as JOINTS_0 / WEIGHTS_0.
#include <cmath>
#include <vector>

#include "gltf/gltf_document.h"

namespace {

// Only translation and rotation are set, so each bone node keeps glTF's default scale.
void setTrs(tinygltf::Node& node, const GltfTrs& trs)
{
    node.translation = {trs.t[0], trs.t[1], trs.t[2]};
    node.rotation = {trs.q[0], trs.q[1], trs.q[2], trs.q[3]};
}

// A record's links are usable only when it holds one to four links per vertex, which fits the four
// slots of JOINTS_0, and both arrays hold exactly linksPerVertex times vertexCount entries. For
// example, 2 links per vertex over 100 vertices need 200 bones and 200 weights.
bool hasLinks(const Skeleton& skeleton, uint32_t record, uint32_t vertexCount)
{
    if (record >= skeleton.meshLinks.size())
        return false;
    const VertexLinks& links = skeleton.meshLinks[record];
    const size_t expected = size_t{links.linksPerVertex} * vertexCount;
    return links.linksPerVertex > 0 && links.linksPerVertex <= 4 && links.bones.size() == expected &&
           links.weights.size() == expected;
}

// Links that name no bone of the list follow the identity, as in the viewer:
// they need a joint that never moves.
bool needsSpareJoint(const ModelContainer& model)
{
    // Only records that pass hasLinks are scanned, the same ones addSkinAttributes writes, so a
    // spare joint exists whenever that function meets an out-of-range bone.
    const Skeleton& skeleton = *model.skeleton;
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        if (!hasLinks(skeleton, b, model.meshes[b].vertexCount))
            continue;
        for (uint16_t bone : skeleton.meshLinks[b].bones)
            if (bone >= skeleton.bones.size())
                return true;
    }
    return false;
}

// The skin is made only when at least one mesh record has usable links.
bool anyLinks(const ModelContainer& model)
{
    for (uint32_t b = 0; b < model.meshCount; ++b)
        if (hasLinks(*model.skeleton, b, model.meshes[b].vertexCount))
            return true;
    return false;
}

}  // namespace

// Bone nodes are appended in bone order from firstBoneNode, so bone b is node firstBoneNode + b.
// Without a skeleton or bones, the result is returned as constructed and nothing is added.
GltfSkeleton addSkeleton(GltfDocument& doc, const ModelContainer& model)
{
    GltfSkeleton result;
    if (!model.skeleton || model.skeleton->bones.empty())
        return result;
    const Skeleton& skeleton = *model.skeleton;
    const size_t boneCount = skeleton.bones.size();
    result.firstBoneNode = static_cast<int>(doc.gltf.nodes.size());
    for (const Bone& bone : skeleton.bones) {
        tinygltf::Node node;
        node.name = gltfText(bone.name);
        // The bind local transform is converted to glTF's axes by mirroredTrs before it is set.
        setTrs(node, mirroredTrs(bone.bindLocal));
        doc.gltf.nodes.push_back(node);
    }
    std::vector<int> roots;
    for (size_t b = 0; b < boneCount; ++b) {
        const int32_t parent = skeleton.bones[b].parent;
        const int node = result.firstBoneNode + static_cast<int>(b);
        // A parent index out of range, or pointing at the bone itself, makes the bone a root.
        if (parent >= 0 && static_cast<size_t>(parent) < boneCount && static_cast<size_t>(parent) != b)
            doc.gltf.nodes[result.firstBoneNode + parent].children.push_back(node);
        else
            roots.push_back(node);
    }
    const bool skinned = anyLinks(model);
    const bool spareJoint = skinned && needsSpareJoint(model);
    // glTF wants a skin's joints to share a root: several root bones, or the
    // spare joint beside the bones, hang under one node that stays put.
    if (roots.size() > 1 || spareJoint) {
        tinygltf::Node armature;
        armature.name = "armature";
        // The armature node carries no transform, so whatever hangs under it keeps its own place.
        armature.children = roots;
        doc.gltf.nodes.push_back(armature);
        result.armature = static_cast<int>(doc.gltf.nodes.size() - 1);
        doc.gltf.scenes[0].nodes.push_back(result.armature);
    } else {
        // With a single root and no spare joint, that root goes straight into the scene.
        doc.gltf.scenes[0].nodes.insert(doc.gltf.scenes[0].nodes.end(), roots.begin(), roots.end());
    }
    // Without links the bone nodes are still written, but no skin is, and result.skin is left as
    // constructed.
    if (!skinned)
        return result;

    tinygltf::Skin skin;
    skin.name = "skeleton";
    std::vector<float> inverseBinds;
    // The reserve leaves room for one more matrix in case the spare joint is added.
    inverseBinds.reserve((boneCount + 1) * 16);
    for (size_t b = 0; b < boneCount; ++b) {
        skin.joints.push_back(result.firstBoneNode + static_cast<int>(b));
        float matrix[16];
        // Joints follow bone order, so joint b is bone b; addSkinAttributes writes bone indices as
        // joint indices because of this.
        mirroredMatrix(skeleton.bones[b].bindWorldInverse, matrix);
        inverseBinds.insert(inverseBinds.end(), matrix, matrix + 16);
    }
    // The spare joint becomes joint boneCount, with an identity inverse bind. The armature always
    // exists here, because spareJoint forces it above.
    if (spareJoint) {
        tinygltf::Node spare;
        spare.name = "unlinked";
        doc.gltf.nodes.push_back(spare);
        doc.gltf.nodes[result.armature].children.push_back(static_cast<int>(doc.gltf.nodes.size() - 1));
        result.spareJoint = static_cast<int>(skin.joints.size());
        skin.joints.push_back(static_cast<int>(doc.gltf.nodes.size() - 1));
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        inverseBinds.insert(inverseBinds.end(), identity, identity + 16);
    }
    // One MAT4 per joint, the spare one included, with target 0 since the matrices are not vertex
    // data.
    skin.inverseBindMatrices = addAccessor(doc, inverseBinds.data(), skin.joints.size(), TINYGLTF_TYPE_MAT4,
                                           TINYGLTF_COMPONENT_TYPE_FLOAT, 0);
    doc.gltf.skins.push_back(skin);
    result.skin = static_cast<int>(doc.gltf.skins.size() - 1);
    return result;
}

// Returns false, writing nothing, when the record's links fail hasLinks.
bool addSkinAttributes(GltfDocument& doc, const ModelContainer& model, uint32_t record,
                       const GltfSkeleton& skeleton, tinygltf::Primitive& primitive, GltfExportReport& report)
{
    const Skeleton& bones = *model.skeleton;
    const uint32_t vertexCount = model.meshes[record].vertexCount;
    if (!hasLinks(bones, record, vertexCount))
        return false;
    const VertexLinks& links = bones.meshLinks[record];
    const size_t boneCount = bones.bones.size();
    // Counts the spare joint too, because that count decides the index width used below.
    const size_t jointCount = boneCount + (skeleton.spareJoint >= 0 ? 1 : 0);
    std::vector<uint16_t> joints(size_t{vertexCount} * 4, 0);
    std::vector<float> weights(size_t{vertexCount} * 4, 0.0f);
    uint32_t negative = 0;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        uint16_t joint[4] = {};
        double weight[4] = {};
        int used = 0;
        for (uint32_t k = 0; k < links.linksPerVertex; ++k) {
            const size_t i = size_t{v} * links.linksPerVertex + k;
            // A bone outside the list maps to the spare joint, which needsSpareJoint made sure
            // exists for every record that passes hasLinks.
            const uint16_t j = links.bones[i] < boneCount ? links.bones[i] : static_cast<uint16_t>(skeleton.spareJoint);
            double w = links.weights[i];
            // NaN and negative weights are both set to 0, but only the negative ones are counted
            // for the warning.
            if (!std::isfinite(w) || w < 0) {
                negative += w < 0 ? 1 : 0;
                w = 0;  // glTF weights are never negative
            }
            // Links to the same joint share a slot and their weights add up. For example, (bone 3,
            // 0.4), (bone 3, 0.2) and (bone 5, 0.4) give joints 3 and 5 with weights 0.6 and 0.4.
            // With at most four links, used never passes 4.
            int slot = 0;
            while (slot < used && joint[slot] != j)
                ++slot;
            if (slot == used)
                joint[used++] = j;
            weight[slot] += w;
        }
        // Weights are scaled to sum to 1; for example, 2 and 2 become 0.5 and 0.5. When all of
        // them are 0, the first used slot gets 1, and unused slots get joint 0 with weight 0.
        const double sum = weight[0] + weight[1] + weight[2] + weight[3];
        for (int s = 0; s < 4; ++s) {
            joints[size_t{v} * 4 + s] = s < used ? joint[s] : 0;
            weights[size_t{v} * 4 + s] =
                s < used ? static_cast<float>(sum > 0 ? weight[s] / sum : (s == 0 ? 1.0 : 0.0)) : 0.0f;
        }
    }
    if (negative)
        report.warnings.push_back("mesh " + std::to_string(record) + ": " + std::to_string(negative) +
                                  " negative link weights written as 0, the others scaled to sum to 1");
    // Up to 256 joints, every index from 0 to 255 fits in an unsigned byte. For example, 300
    // joints need unsigned shorts instead.
    if (jointCount <= 256) {
        std::vector<uint8_t> narrow(joints.begin(), joints.end());
        primitive.attributes["JOINTS_0"] = addAccessor(doc, narrow.data(), vertexCount, TINYGLTF_TYPE_VEC4,
                                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TARGET_ARRAY_BUFFER);
    } else {
        primitive.attributes["JOINTS_0"] = addAccessor(doc, joints.data(), vertexCount, TINYGLTF_TYPE_VEC4,
                                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TARGET_ARRAY_BUFFER);
    }
    primitive.attributes["WEIGHTS_0"] = addAccessor(doc, weights.data(), vertexCount, TINYGLTF_TYPE_VEC4,
                                                    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
    return true;
}
