// What every part of the viewer's run shares: the values start-up settles
// once (the model path, the texture root, the command line's options, the
// base game folders), the console, and loading a model with its report.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "formats/model_loader.h"
#include "model/game_folders.h"
#include "textures/texture_preparation.h"

// Process-wide values, written only at start-up.
constexpr size_t kModelPathSize = 260;
constexpr size_t kTextureRootSize = 264;
extern char modelPath[kModelPathSize];
extern char textureRoot[kTextureRootSize];
// The command line's options (app/command_line.h).
extern ViewerOptions viewerOptions;
// The base game folders every model's textures and motions are also looked
// up in: --gamedata, then the configuration file (model/game_folders.h).
extern std::vector<std::string> baseGameFolders;

// Copies the argument into modelPath; false when it does not fit.
bool copyModelPath(const char* argument);

// Fills textureRoot from "Brivane.cfg", else "Brivaner.cfg" (at most 260 bytes,
// trailing line breaks dropped), else "gamedata\textures\".
void settleTextureRoot();

// Where the textures of the model at path are looked for: in the textures
// folder of the model's own gamedata folder, then under textureRoot, then in
// each of baseGameFolders.
GameFolders modelTextureFolders(const char* path);

// Settles baseGameFolders from viewerOptions.gamedata and the configuration
// file; false, with one line on standard error naming the folder, when one
// does not exist.
bool settleBaseGameFolders();

// Loads a model with its console lines: "Loading: PATH ... " and "OK" or
// "ERROR", and on standard error the warnings and the reason of a failure.
LoadResult loadWithReport(const char* path);

// printf to standard output, flushed at once so that the progress texts reach
// a pipe in order with the engine's own lines and before the driver menu waits.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
