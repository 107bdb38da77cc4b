// Texture preparation: one model texture from its DDS file to a TGA file that
// the engine loads.
//
// A model names a texture by a path under the texture root without extension,
// with backslashes (ston\ston_wall). Its source is ROOT + name + ".dds"; DevIL
// converts it once into temp_tga/ston/ston_wall.tga under the working
// directory (the whole name, each backslash a folder), and later runs reuse
// that file, also when the DDS is gone, until the DDS is newer than it. Both
// paths go through resolveGamePath, so names whose case differs from the files
// on disk are found. DevIL decodes a checked copy of the DDS file, never the
// file's own header (dds_check.h).
//
// Texture names come from model files and are not trusted: a name with an
// empty, "." or ".." component, a '/' inside a component or a drive letter
// could lead outside the texture root or temp_tga, and is refused.
#pragma once

#include <cstddef>
#include <string>

// The longest texture name used; the names of real models are far shorter.
constexpr size_t kMaxTextureNameLength = 255;

enum class TextureOutcome {
    Converted,         // DevIL wrote the converted file just now
    Reused,            // the converted file was there and not older than its DDS
    SourceMissing,     // neither the DDS file nor a converted file exists
    ConversionFailed,  // DevIL could not read the DDS or write the converted file
    Refused,           // the name is unsafe or too long
};

struct PreparedTexture {
    TextureOutcome outcome;
    std::string convertedPath;  // where the converted file is (or would be); empty when refused
    std::string problem;        // why there is no converted file, naming the path tried
};

inline bool hasConvertedFile(const PreparedTexture& texture)
{
    return texture.outcome == TextureOutcome::Converted || texture.outcome == TextureOutcome::Reused;
}

// "" when the name may be used as a path under the texture root and temp_tga,
// else why not.
std::string textureNameProblem(const char* textureName);

// "temp_tga/" + the name with every backslash as '/' + ".tga", as given.
std::string convertedTexturePath(const char* textureName);

// Makes sure the converted file of the texture exists when its DDS file can be
// found under root. DevIL must be started, with IL_FILE_OVERWRITE enabled.
PreparedTexture prepareTexture(const char* textureName, const char* root);
