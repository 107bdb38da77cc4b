// Texture preparation: one model texture from its DDS file to a TGA file that
// the engine loads.
//
// A model names a texture by a path under the texture root without extension,
// with backslashes (ston\ston_wall). Its source is name + ".dds" looked up in
// the layers of game folders (model/game_folders.h): the model's own textures
// folder first, then the texture root, then each base game folder. DevIL
// converts it once into
// temp_tga/ston/ston_wall.tga under the working directory (the whole name,
// each backslash a folder). The converted file remembers in its image ID the
// DDS file it was made from (absolute path, size, modification time); later
// runs reuse it while that is the DDS file found, also when the DDS is gone,
// and convert again when another file (another game folder's, an edited or a
// replaced one) is found. Both paths go through resolveGamePath, so names
// whose case differs from the files on disk are found. DevIL decodes a
// checked copy of the DDS file, never the file's own header (dds_check.h).
//
// Texture names come from model files and are not trusted: a name with an
// empty, "." or ".." component, a '/' inside a component or a drive letter
// could lead outside the texture root or temp_tga, and is refused.
#pragma once

#include <cstddef>
#include <string>

#include "model/game_folders.h"

// The longest texture name used; the names of real models are far shorter.
constexpr size_t kMaxTextureNameLength = 255;

// A model's own textures folder and the texture root, without base game
// folders: the older form of the lookup, kept for callers that know no more.
// The own folder (besideModel, with a separator at its end; empty when the
// model lies in no gamedata folder) is searched before the root.
struct TextureFolders {
    std::string root;
    std::string besideModel;
};

// The same lookup as layers of game folders.
GameFolders gameFoldersOf(const TextureFolders& folders);

enum class TextureOutcome {
    Converted,         // DevIL wrote the converted file just now
    Reused,            // the converted file was there, made from the DDS file found or from one now gone
    SourceMissing,     // neither the DDS file nor a converted file exists
    ConversionFailed,  // DevIL could not read the DDS or write the converted file
    Refused,           // the name is unsafe or too long
};

struct PreparedTexture {
    TextureOutcome outcome;
    std::string convertedPath;  // where the converted file is (or would be); empty when refused
    std::string problem;        // why there is no converted file, naming the path tried
    std::string notice;         // what the user should hear of although it ended well (a damaged file converted again)
    std::string layer = "";     // the game folder layer the DDS file came from: "" for the model's own (or none)
};

inline bool hasConvertedFile(const PreparedTexture& texture)
{
    return texture.outcome == TextureOutcome::Converted || texture.outcome == TextureOutcome::Reused;
}

// "" when the name may be used as a path under the texture root and temp_tga,
// else why not.
std::string textureNameProblem(const char* textureName);

// The text with control bytes shown as '?': a name from a model file may hold
// a line break, and every report of a texture is to stay one line.
std::string oneLineText(std::string text);

// "temp_tga/" + the name with every backslash as '/' + ".tga", as given.
std::string convertedTexturePath(const char* textureName);

// The DDS file of a texture as it is found on disk: root + name + ".dds"
// through resolveGamePath.
std::string textureSourcePath(const char* textureName, const char* root);

// The DDS file of a texture as it is found on disk, in the first layer of
// game folders that holds it; exists tells whether any does. tried names
// what was looked for ("A" or "A, nor B"), for the reasons.
struct TextureSourceFile {
    std::string path;  // the file found, else the one in the first layer
    bool exists;
    std::string tried;
    std::string layer = "";  // the label of the layer it was found in: "" for the model's own
};
TextureSourceFile findTextureSource(const char* textureName, const GameFolders& folders);
TextureSourceFile findTextureSource(const char* textureName, const TextureFolders& folders);

// What a converted file remembers of the DDS file at source (absolute path,
// size, modification time), as its image ID holds it: 254 bytes, a path too
// long for them replaced by its hash; "" when source cannot be read.
std::string sourceStamp(const std::string& source);

// Makes sure the converted file of the texture exists when its DDS file can be
// found. A converted file is reused while it is whole (tga_check.h) and
// remembers the DDS file found, or when no DDS file is found; a damaged one is
// converted again, with a notice.
// convertEvenIfCached converts again whatever stands there (the engine could
// not load it). The image is written to a temporary file beside the target
// and renamed over it only when complete, so a killed run leaves no cut-short
// target and two viewers converting at once both end with a whole file.
// DevIL must be started, with IL_FILE_OVERWRITE enabled.
PreparedTexture prepareTexture(const char* textureName, const GameFolders& folders,
                               bool convertEvenIfCached = false);
PreparedTexture prepareTexture(const char* textureName, const TextureFolders& folders,
                               bool convertEvenIfCached = false);
// The same with the texture root alone.
PreparedTexture prepareTexture(const char* textureName, const char* root, bool convertEvenIfCached = false);

// What a texture would come to, judged without converting or writing
// anything: its name, whether its DDS file exists, and the DDS header checked
// against the file's size (checkDdsFile). Safe to call from several threads.
enum class TextureSourceState {
    Found,    // a DDS file that would convert
    Missing,  // no DDS file
    Damaged,  // a DDS file that would not convert
    Refused,  // the name is unsafe or too long
};

struct TextureSource {
    TextureSourceState state;
    std::string path;     // the DDS file looked for; empty when refused
    std::string problem;  // as prepareTexture words it; empty when found
    std::string layer = "";  // the label of the layer it was found in: "" for the model's own
};

TextureSource checkTextureSource(const char* textureName, const GameFolders& folders);
TextureSource checkTextureSource(const char* textureName, const char* root);
