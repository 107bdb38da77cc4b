// Game folders in layers: where a model's textures and motion files are found.
//
// A mod holds only what it changes; everything else lives in the base game's
// unpacked gamedata folder. A model's game-relative files (a texture
// wpn\wpn_ak74 under textures, a motion file actors\stalker_animation.omf
// under meshes) are therefore looked up in layers, first to last, and the
// first layer that holds a file gives it:
//
//   1. the model's own: the nearest folder named gamedata (any case) on the
//      model's path, or the textures or meshes folder named in its place
//      (meshlark-info's --textures and --meshes); a model in no gamedata
//      folder finds its motions under the nearest folder named meshes above it;
//   2. for textures only, the viewer's texture root (Brivane.cfg, else
//      gamedata\textures\ in the working directory; texture_root.h), a plain
//      prefix;
//   3. each base game folder, in the order given: --gamedata DIR, then the
//      lines of the file ~/.config/meshlark/gamedata.
//
// So a modder's edited texture is the one shown, and the base game fills the
// gaps. Every path goes through resolveGamePath (backslashes, any case).
#pragma once

#include <string>
#include <vector>

enum class GameLayerKind {
    Own,          // the model's own game folder
    TextureRoot,  // the viewer's texture root
    Base,         // a base game folder
};

// Everything a model's files are looked up in. (The bases lead the record so
// that a braced pair of strings, the older TextureFolders, never reads as one.)
struct GameFolders {
    std::vector<std::string> bases;  // base gamedata folders, searched last, in this order
    std::string ownGamedata;  // the model's own gamedata folder; "" when it lies in none
    std::string ownTextures;  // the own layer's textures folder in place of ownGamedata's (--textures)
    std::string ownMeshes;    // the own layer's meshes folder in place of ownGamedata's (--meshes, or a
                              // folder named meshes above a model that lies in no gamedata folder)
    std::string textureRoot;  // a plain prefix searched after the own layer when withTextureRoot ("" is the
    bool withTextureRoot = false;  // working directory, as an empty Brivane.cfg gives)
};

enum class GameSubfolder { Textures, Meshes };

// One layer of a lookup: game-relative names are appended to its prefix.
struct GameLayer {
    GameLayerKind kind;
    std::string prefix;  // a folder ending in '/', or the texture root as configured
    std::string label;   // how reports name it: "" for the own layer
};

// The layers of one subfolder, first to last; a layer with nothing to look in
// (no own gamedata folder, an empty root) is left out.
std::vector<GameLayer> gameLayers(const GameFolders& folders, GameSubfolder subfolder);

// A game-relative file looked up across the layers.
struct GameFile {
    std::string path;  // the file found; else where the first layer would hold it ("" with no layer)
    bool found = false;
    GameLayerKind kind = GameLayerKind::Own;  // the layer it was found in
    std::string layer;  // that layer's label: "" for the own layer
    std::string tried;  // every path looked at, "A, nor B", for reasons
};

// The first regular file prefix + name across the layers (name with
// backslashes or slashes and its extension: "wpn\wpn_ak74.dds").
GameFile findGameFile(const GameFolders& folders, GameSubfolder subfolder, const std::string& name);

// The files whose names end in extension (any case) in a game-relative
// folder, across the layers: a file of the same name (any case) in an earlier
// layer hides the later one, as the game's own file system does. By name.
// tried names every folder looked in.
std::vector<GameFile> gameFolderFiles(const GameFolders& folders, GameSubfolder subfolder, const std::string& folder,
                                      const char* extension, std::string& tried);

// The nearest folder named gamedata (any case) on path, found through
// resolveGamePath, so backslashes and any letter case lead to it; relative to
// the working directory when path is relative; "" when there is none.
std::string gamedataFolderOf(const std::string& path);

// The nearest folder named meshes (any case) above the model, for a model
// that lies in no gamedata folder; "" when there is none.
std::string meshesFolderAbove(const std::string& modelPath);

// The layers of a model at modelPath: its own game folder and the bases; no
// texture root (the viewer and the check add theirs).
GameFolders gameFoldersForModel(const std::string& modelPath, const std::vector<std::string>& bases = {});

// How reports name a base game folder or the texture root.
std::string baseLayerLabel(const std::string& gamedata);
std::string textureRootLabel(const std::string& root);

// The file that lists base game folders: $XDG_CONFIG_HOME/meshlark/gamedata,
// else ~/.config/meshlark/gamedata; "" when neither variable is set.
std::string gamedataConfigFile();

// "" when path names an existing folder (through resolveGamePath), else why not.
std::string folderProblem(const std::string& path);

// The base game folders: those given (--gamedata, in order), then the lines
// of the configuration file when it exists (one folder a line; blank lines
// and lines starting with # are skipped; a relative line is taken from the
// home folder, ~/ stands for it). Each is resolved through resolveGamePath; a
// folder that holds a gamedata folder but no textures or meshes folder stands
// for that gamedata folder. False, with a line naming the folder (and the
// file and line it came from), when one does not exist.
bool settleBaseGameFolders(const std::vector<std::string>& given, std::vector<std::string>& bases,
                           std::string& problem);
