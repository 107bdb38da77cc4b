/*
 * Holds the values start-up settles once and the helpers that fill and use them: the model path's
 * fixed buffer, the texture root, the base game folders, and a model load with its console report.
 * loadWithReport hands baseGameFolders to the loader, turns a loaded motion file into a failure,
 * then prints the result. Since loading and modelTextureFolders read baseGameFolders and
 * textureRoot, settleTextureRoot and settleBaseGameFolders have to run first.
 */
#include "app/run_context.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "textures/texture_root.h"

char modelPath[kModelPathSize];
char textureRoot[kTextureRootSize];
ViewerOptions viewerOptions;
std::vector<std::string> baseGameFolders;

namespace {

void reportLoad(const char* path, const LoadResult& result)
{
    // Warnings are printed even when the load succeeded; the failure line only when no model came
    // back.
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "meshlark: %s: warning: %s\n", path, warning.c_str());
    if (!result.model)
        std::fprintf(stderr, "meshlark: %s: %s\n", path, result.failure.c_str());
}

// A motion file loads, for meshlark-info, but holds nothing to show.
void refuseMotionFile(LoadResult& result)
{
    // Dropping the model makes loadWithReport print ERROR with this reason, and runViewer then
    // exits with 1.
    if (result.model && result.formatTag == kFormatMotionFile) {
        result.model.reset();
        result.failure = "a motion file, which holds no geometry: open a model that names it";
    }
    if (result.model && result.formatTag == kFormatEditorMotionFile) {
        result.model.reset();
        result.failure = "an editor motion file, which holds no geometry: open a model with --motions FILE";
    }
}

}  // namespace

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool copyModelPath(const char* argument)
{
    const size_t length = std::strlen(argument);
    // A 259-byte path still fits, filling the buffer with its terminator; 260 bytes is refused.
    if (length >= kModelPathSize)
        return false;
    std::memcpy(modelPath, argument, length + 1);
    return true;
}

LoadResult loadWithReport(const char* path)
{
    say("Loading: %s ... ", path);
    LoadOptions options;
    options.baseGamedata = baseGameFolders;
    LoadResult loaded = loadModel(path, options);
    refuseMotionFile(loaded);
    say(loaded.model ? "OK\n" : "ERROR\n");
    reportLoad(path, loaded);
    return loaded;
}

void settleTextureRoot()
{
    // Zeroing first is what terminates the string, as memcpy copies no terminator; the 264-byte
    // buffer leaves room past the root's limit.
    std::memset(textureRoot, 0, sizeof textureRoot);
    const std::string root = configuredTextureRoot();  // at most 260 bytes
    std::memcpy(textureRoot, root.data(), root.size());
}

GameFolders modelTextureFolders(const char* path)
{
    GameFolders folders = gameFoldersForModel(path, baseGameFolders);
    folders.textureRoot = textureRoot;
    folders.withTextureRoot = true;
    return folders;
}

bool settleBaseGameFolders()
{
    std::string problem;
    if (settleBaseGameFolders(viewerOptions.gamedata, baseGameFolders, problem))
        return true;
    std::fprintf(stderr, "meshlark: %s\n", problem.c_str());
    return false;
}
