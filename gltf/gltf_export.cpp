// The whole export: the document built part by part, then written whole.
#include "gltf/gltf_document.h"

namespace {

// The buffer's size, known before it is filled, so that it never grows by
// copying itself (a big model's buffer is most of the file).
size_t expectedBufferSize(const ModelContainer& model, bool motions)
{
    size_t bytes = 0;
    const bool skinned = model.skeleton != nullptr;
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        const MeshRecord& mesh = model.meshes[b];
        bytes += size_t{mesh.vertexCount} * (12 + 12 + 8 + (skinned ? 4 + 16 : 0)) + size_t{mesh.indexCount} * 2 + 16;
    }
    // Each motion: its key times, then per bone a translation and a rotation a key.
    if (motions && model.skeleton)
        for (const Motion& motion : model.skeleton->motions)
            bytes += size_t{motion.keyCount} * (4 + model.skeleton->bones.size() * 28) + 8;
    return bytes;
}

}  // namespace

GltfExportReport exportModelToGltf(const ModelContainer& model, const GltfExportOptions& options,
                                   GltfTextureCache& textures, const std::string& outPath)
{
    GltfExportReport report;
    if (model.formatTag == kFormatMotionFile) {
        report.failure = "a motion file holds no model to export";
        return report;
    }
    GltfDocument doc;
    doc.gltf.asset.version = "2.0";
    doc.gltf.asset.generator = "meshlark";
    doc.gltf.scenes.emplace_back();
    doc.gltf.defaultScene = 0;
    doc.bin.reserve(expectedBufferSize(model, options.motions));

    addMaterials(doc, model, options, textures, report);
    const GltfSkeleton skeleton = addSkeleton(doc, model);
    addMeshes(doc, model, skeleton, report);
    if (report.meshes == 0) {
        report.failure = "the model holds no triangles to export";
        return report;
    }
    if (options.motions)
        addAnimations(doc, model, skeleton, report);
    // Materials no mesh uses are kept: their names tell what the model named.
    report.failure = writeGlbFile(doc, outPath, report.fileBytes);
    report.written = report.failure.empty();
    return report;
}
