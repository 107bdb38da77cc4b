#include "textures/material_assignment.h"

#include <cstring>

#include "textures/texture_pass.h"

using irr::video::E_MATERIAL_TYPE;
using irr::video::ITexture;
using irr::video::SMaterial;

namespace {

bool contains(const char* text, const char* literal) { return std::strstr(text, literal) != nullptr; }

bool equals(const char* text, const char* literal) { return std::strcmp(text, literal) == 0; }

// The engine texture of a record, or null when its entry has none. An index
// past the texture table has no slot to read and is drawn untextured.
ITexture* recordTexture(const ModelContainer& model, const TextureHandles& textureHandles,
                        const MeshRecord& record)
{
    if (record.textureIndex >= model.textureCount)
        return nullptr;
    return textureHandles.slots[record.textureIndex];
}

// The material pass switches bilinear filtering off in every material of the
// node whenever it meets a textured record, and then overwrites material b with
// the template. What remains of that: the materials before the last textured
// record, and any the node has beyond the records, have it off; the rest keep
// the template's setting. Setting that once keeps the pass linear in the
// number of records.
void switchOffBilinearBeforeLastTextured(irr::scene::ISceneNode& node, uint32_t lastTextured,
                                         uint32_t meshCount)
{
    for (uint32_t k = 0; k < node.getMaterialCount(); ++k)
        if (k < lastTextured || k >= meshCount)
            node.getMaterial(k).setFlag(irr::video::EMF_BILINEAR_FILTER, false);
}

}  // namespace

SMaterial materialTemplate()
{
    SMaterial material;
    material.Lighting = true;
    material.NormalizeNormals = true;
    return material;
}

E_MATERIAL_TYPE materialTypeForShader(const char* shaderName, const char* textureName)
{
    const char* s = shaderName ? shaderName : "";
    const char* n = textureName ? textureName : "";
    // Every test runs, in this order; a later match overrides an earlier one.
    E_MATERIAL_TYPE type = irr::video::EMT_SOLID;
    if (!contains(s, "default") && !contains(s, "def_vertex") && !contains(n, "terrain") &&
        !equals(s, "models\\model") && !equals(s, "model"))
        type = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
    if (contains(s, "trans") || contains(s, "wallmark") || contains(s, "window") || contains(s, "weapons"))
        type = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    if (contains(s, "lightplanes") || contains(s, "water"))
        type = irr::video::EMT_TRANSPARENT_ADD_COLOR;
    if (contains(s, "selflight"))
        type = irr::video::EMT_TRANSPARENT_ADD_COLOR;
    if (contains(s, "light"))
        type = irr::video::EMT_TRANSPARENT_ADD_COLOR;
    return type;
}

void assignMaterials(const ModelContainer& model, const TextureHandles& textureHandles,
                     irr::scene::ISceneNode& node, ConsolePrinter print)
{
    print("Loading materials ... ");
    // Texture and type carry over from one record to the next: an untextured
    // record keeps the type of the record before it.
    SMaterial working = materialTemplate();
    const uint32_t materialCount = node.getMaterialCount();
    uint32_t lastTextured = 0;
    bool anyTextured = false;
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        const MeshRecord& record = model.meshes[b];
        ITexture* texture = recordTexture(model, textureHandles, record);
        working.setTexture(0, texture);
        if (texture) {
            const TextureEntry& entry = model.textures[record.textureIndex];
            working.MaterialType = materialTypeForShader(entry.shaderName, entry.textureName);
            lastTextured = b;
            anyTextured = true;
        }
        // The node has one material per mesh buffer; getMaterial past them
        // hands out the engine's shared identity material, which must stay as it is.
        if (b < materialCount)
            node.getMaterial(b) = working;
    }
    if (anyTextured)
        switchOffBilinearBeforeLastTextured(node, lastTextured, model.meshCount);
    print("OK\n");
}
