// The program's run: banner, command line, texture root, model loading, DevIL,
// then the viewer, and the shutdown.
#pragma once

#include <cstddef>

#include "app/command_line.h"
#include "formats/model_loader.h"
#include "textures/texture_preparation.h"

// Process-wide values, written only at start-up.
constexpr size_t kModelPathSize = 260;
constexpr size_t kTextureRootSize = 264;
extern char modelPath[kModelPathSize];
extern char textureRoot[kTextureRootSize];
// The command line's options (app/command_line.h).
extern ViewerOptions viewerOptions;

// Copies the argument into modelPath; false when it does not fit.
bool copyModelPath(const char* argument);

// Fills textureRoot from "Brivane.cfg", else "Brivaner.cfg" (at most 260 bytes,
// trailing line breaks dropped), else "gamedata\textures\".
void settleTextureRoot();

// Where the textures of the model at path are looked for: under textureRoot,
// else in the textures folder beside the model's own gamedata folder.
TextureFolders modelTextureFolders(const char* path);

// Loads a model with its console lines: "Loading: PATH ... " and "OK" or
// "ERROR", and on standard error the warnings and the reason of a failure.
LoadResult loadWithReport(const char* path);

// printf to standard output, flushed at once so that the progress texts reach
// a pipe in order with the engine's own lines and before the driver menu waits.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The whole run; returns the exit code.
int runViewer(int argc, char** argv);
