// meshlark-info --check: an account of every model file under a folder.
//
// The folder is walked recursively (symbolic links followed, each folder
// entered once, so a link loop ends the walk there); every file named .ogf,
// .object or .msh in any letter case is loaded as the viewer loads it, on
// several threads at once, each loading whole files. The textures of the
// loaded models are then looked up as the viewer looks them up, in the layers
// of game folders (model/game_folders.h): each model's own textures folder
// (chooseTextureRoot), the viewer's texture root, then the base game folders;
// their motion references likewise. Every DDS file found is
// checked from its header and size (checkTextureSource): no image is decoded
// and nothing is written anywhere.
//
// Everything here is plain records and free functions; printing lives in
// check_report.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/game_folders.h"

// One model file, or one path the walk could not look into.
struct FileAccount {
    std::string path;
    uint32_t formatTag = 0;  // the kind the first eight bytes name; 0 for none
    bool loaded = false;
    uint32_t meshes = 0;
    uint64_t vertices = 0;
    uint64_t triangles = 0;
    std::vector<std::string> textureNames;  // distinct, in the model's table order
    std::string textureRoot;                // the first folder they are looked up in (chooseTextureRoot)
    GameFolders folders;                    // every layer they, and the motion files, are looked up in
    std::string gameFolder;  // the model's own gamedata folder, else the folder that holds it
    // Skeleton models only: their motion references (counted as stored) and
    // those that resolve to no file, and vertices linked to a bone past the
    // bone list.
    bool skeleton = false;
    uint64_t motionReferences = 0, unresolvedMotionReferences = 0, verticesPastBones = 0;
    // One line each, without the path: "REASON", "warning: ...".
    std::vector<std::string> problems;
    // Lines about single textures and motion references, which the report
    // gathers in groups ("texture NAME: REASON", "warning: motion reference
    // ..."), and what they are about.
    std::vector<std::string> groupedProblems;
    std::vector<std::string> missingTextures;                         // names as the model names them
    std::vector<std::pair<std::string, std::string>> damagedTextures;  // name, why
    std::vector<std::string> unresolvedReferences;                    // as stored
    // Files found in a layer other than the model's own: what ("texture
    // NAME", "motion file"), the file and the layer's label.
    struct FromOtherLayer {
        std::string what, path, layer;
    };
    std::vector<FromOtherLayer> fromOtherLayers;
};

struct CheckTotals {
    uint64_t files = 0, loaded = 0, failed = 0;
    uint64_t meshes = 0, vertices = 0, triangles = 0;
    // Distinct textures: one per texture root and name, the name taken
    // without regard to ASCII case (as the game's file system takes it).
    uint64_t texturesReferenced = 0, texturesFound = 0, texturesMissing = 0, texturesDamaged = 0;
    uint64_t skeletons = 0, motionReferences = 0, unresolvedMotionReferences = 0, verticesPastBones = 0;
};

struct FolderCheck {
    std::vector<FileAccount> files;  // sorted by path
    CheckTotals totals;
};

// Told now and then while models load: files done, files in all, the file
// a worker took up last.
using CheckProgress = std::function<void(size_t done, size_t total, const std::string& current)>;

struct CheckOptions {
    std::string folder;
    std::string givenTextures;  // --textures DIR for every model; empty: each model's own
    std::string meshesFolder;   // where motion references resolve; empty: above each model
    std::vector<std::string> bases;  // base game folders, searched after each model's own and the texture root
    unsigned workers = 0;     // 0: one per core
    CheckProgress progress;   // may be empty
};

// The texture root of a model (or of a folder) in a check: given (a folder; a
// separator is added), else the textures folder beside the nearest folder
// named gamedata (any case) that holds it or is it, else the viewer's own
// (texture_root.h). A folder holding several game folders thus gets each
// model's textures from its own game folder.
std::string chooseTextureRoot(const std::string& path, const std::string& given);

// The model files under folder, sorted by path, and an account with a
// problem for each path that could not be looked into (an unreadable folder,
// a link to a folder entered already, a model name that is no regular file).
struct FolderWalk {
    std::vector<std::string> modelFiles;
    std::vector<FileAccount> unreadable;
};
FolderWalk walkFolder(const std::string& folder);

// The whole check.
FolderCheck checkFolder(const CheckOptions& options);

// True when every model loaded, every texture was found and would convert,
// every motion reference resolved and no vertex names a bone past its bone list.
bool everythingIsWell(const FolderCheck& check);

// The folders meshlark-info's options name must exist (a misspelt one would
// only show as hundreds of missing files): --textures and --meshes (either
// may be null), then the base game folders of --gamedata and the
// configuration file, settled into bases. "" or the problem naming the folder.
std::string settleNamedFolders(const char* textures, const char* meshes, const std::vector<std::string>& gamedata,
                               std::vector<std::string>& bases);
