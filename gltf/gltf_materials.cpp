// One material per texture entry (a texture and shader pair), in the
// table's order, so that mesh record b's textureIndex is its material.
// The base colour is the texture, embedded as PNG once per document however
// many entries use it; metal 0, rough 1, as the engine shades it. The alpha
// mode follows the viewer's material type: blended and additive shaders
// blend, alpha-tested ones mask, the rest are opaque.
#include <map>

#include "gltf/gltf_document.h"
#include "textures/material_assignment.h"

namespace {

// The viewer's own material type, chosen from the shader and texture names, picks the glTF alpha
// mode. Only the alpha-tested type masks, with a cutoff of 0.5, so a texel below half alpha is
// dropped. Every type not named here is written opaque.
void setAlphaMode(tinygltf::Material& material, const char* shader, const char* texture)
{
    switch (materialTypeForShader(shader, texture)) {
    case irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL:
    case irr::video::EMT_TRANSPARENT_ADD_COLOR:
        material.alphaMode = "BLEND";
        break;
    case irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF:
        material.alphaMode = "MASK";
        material.alphaCutoff = 0.5;
        break;
    default:
        material.alphaMode = "OPAQUE";
        break;
    }
}

// A single sampler is shared by every texture of the document. Repeat wrapping keeps coordinates
// outside 0 to 1 tiling, and mipmapped linear filtering is used for minification.
int addSampler(GltfDocument& doc)
{
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
    sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    doc.gltf.samplers.push_back(sampler);
    return static_cast<int>(doc.gltf.samplers.size() - 1);
}

// The PNG bytes become a buffer view with target 0, since image data is not vertex data. The image
// points at that view and the texture points at the image. The texture's index is returned, which
// is what a material refers to.
int addPngTexture(GltfDocument& doc, const std::string& name, const PngTexture& png, int sampler)
{
    tinygltf::Image image;
    image.name = gltfText(name);
    image.mimeType = "image/png";
    image.bufferView = addBufferView(doc, png.png.data(), png.png.size(), 0);
    doc.gltf.images.push_back(image);
    tinygltf::Texture texture;
    texture.name = image.name;
    texture.source = static_cast<int>(doc.gltf.images.size() - 1);
    texture.sampler = sampler;
    doc.gltf.textures.push_back(texture);
    return static_cast<int>(doc.gltf.textures.size() - 1);
}

// The raw shader and texture names go into the material's extras, as UTF-8, so the file keeps what
// the model named even where glTF has no field for it.
tinygltf::Value namesOf(const std::string& shader, const std::string& texture)
{
    tinygltf::Value::Object extras;
    extras["shader"] = tinygltf::Value(gltfText(shader));
    extras["texture"] = tinygltf::Value(gltfText(texture));
    return tinygltf::Value(extras);
}

}  // namespace

void addMaterials(GltfDocument& doc, const ModelContainer& model, const GltfExportOptions& options,
                  GltfTextureCache& cache, GltfExportReport& report)
{
    // Maps a texture name to its document texture index, or to -1 when no PNG was made. Each name
    // is then looked up, embedded and warned about once per document, however many entries share
    // it.
    std::map<std::string, int> textureOfName;
    // The sampler is added only with the first texture found, so a document without textures holds
    // no sampler.
    int sampler = -1;
    for (uint32_t t = 0; t < model.textureCount; ++t) {
        const std::string name = model.textures[t].textureName ? model.textures[t].textureName : "";
        const std::string shader = model.textures[t].shaderName ? model.textures[t].shaderName : "";
        tinygltf::Material material;
        material.name = gltfText(name);
        material.pbrMetallicRoughness.metallicFactor = 0;
        material.pbrMetallicRoughness.roughnessFactor = 1;
        setAlphaMode(material, shader.c_str(), name.c_str());
        material.extras = namesOf(shader, name);

        // Only on a name's first sight is pngTexture asked, and that call may itself be answered
        // from the run-wide cache.
        auto known = textureOfName.find(name);
        if (known == textureOfName.end()) {
            const PngTexture& png = pngTexture(name.c_str(), options.textures, cache);
            int texture = -1;
            if (png.found) {
                if (sampler < 0)
                    sampler = addSampler(doc);
                texture = addPngTexture(doc, name, png, sampler);
            } else {
                report.warnings.push_back("texture " + oneLineText(name) + ": " + png.problem +
                                          "; a plain grey material stands in");
            }
            known = textureOfName.emplace(name, texture).first;
        }
        // texturesMissing counts every entry without a texture, while the warning above is given
        // once per name.
        if (known->second >= 0) {
            material.pbrMetallicRoughness.baseColorTexture.index = known->second;
        } else {
            material.pbrMetallicRoughness.baseColorFactor = {0.5, 0.5, 0.5, 1.0};
            ++report.texturesMissing;
        }
        // A material is pushed for every entry, even one with null names, so material t stays
        // entry t; addMeshes depends on this through textureIndex.
        doc.gltf.materials.push_back(material);
    }
}
