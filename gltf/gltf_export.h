// Export of one loaded model to a binary glTF file (.glb).
//
// The document is built from the model container and its skeleton alone,
// whatever kind of file filled them, so every model the viewer shows exports
// the same way. The engine's space is left-handed and glTF's right-handed:
// x is mirrored (positions and normals (-x, y, z) in the file's coordinates,
// rotations (x, y, z, w) -> (x, -y, -z, w)) and each triangle's winding is
// reversed, so a character faces a glTF camera with its left hand on its left.
//
// What goes in: one mesh per mesh record (POSITION, NORMAL, TEXCOORD_0,
// indices; the stored, unposed geometry); one material per texture entry with
// its texture as an embedded PNG (a grey material named after it when the
// texture is not found); for a skeleton model a node per bone in its bind
// pose, one skin, JOINTS_0/WEIGHTS_0; and one animation per motion the model
// reaches, sampled once a key through the posing of model/posing.h.
//
// The file is written whole or not at all: a temporary file beside it,
// renamed over it when complete.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/model_container.h"
#include "textures/texture_preparation.h"

// Each texture is decoded and encoded to PNG once per run, also when many
// models of a folder use it: the cache lives as long as the run.
struct PngTexture {
    bool found = false;
    std::vector<uint8_t> png;
    std::string problem;  // why there is none, naming what was looked for
};

struct GltfTextureCache {
    std::map<std::string, PngTexture> byKey;  // by the DDS file found
    uint64_t encoded = 0;                     // PNG files made, for the figures
};

struct GltfExportOptions {
    GameFolders textures;  // where the model's textures are looked up, layer by layer
    bool motions = true;  // false: no animation, skin and bones still written
};

struct GltfExportReport {
    bool written = false;
    std::string failure;                // why nothing was written
    std::vector<std::string> warnings;  // one line each
    uint32_t meshes = 0;
    uint32_t motions = 0;           // animations written
    uint32_t texturesMissing = 0;   // texture entries given a grey material
    uint64_t fileBytes = 0;
};

// Builds the document of the model and writes it to outPath. The model's
// motions must have been read (loadMotions) for them to be exported; motions
// that drive no bone of the model are left out. DevIL is started here when it
// is not yet.
GltfExportReport exportModelToGltf(const ModelContainer& model, const GltfExportOptions& options,
                                   GltfTextureCache& textures, const std::string& outPath);

// Makes an interrupt (SIGINT, SIGTERM, SIGHUP) remove the file being written
// before the program stops, so that no cut-short file is left. For programs
// that export; the handlers then end the program as the signal would.
void removeUnfinishedFileOnInterrupt();
