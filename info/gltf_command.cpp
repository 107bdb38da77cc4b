// meshlark-info --gltf: the command line, one model's export and the folder run.
#include "info/gltf_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/editor_motion/editor_motion_files.h"
#include "formats/model_loader.h"
#include "formats/skeleton/motion_references.h"
#include "gltf/gltf_export.h"
#include "info/folder_check.h"
#include "info/progress_line.h"
#include "model/game_folders.h"
#include "model/game_path.h"
#include "textures/texture_preparation.h"
#include "textures/texture_root.h"

namespace {

// out and path point into argv until gltfCommand repoints path at the resolved path; gamedata
// keeps --gamedata as typed, and bases is filled later by settleNamedFolders.
struct GltfArguments {
    const char* out = nullptr;
    const char* path = nullptr;
    const char* textures = nullptr;
    const char* meshes = nullptr;
    bool motions = true;
    std::vector<const char*> motionFiles;  // --motions FILE: editor motion files
    std::vector<std::string> gamedata;     // --gamedata DIR, as given
    std::vector<std::string> bases;        // the base game folders, settled
    bool valid = true;
};

GltfArguments parseGltfArguments(int argc, char** argv)
{
    GltfArguments args;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Only the first --gltf with a value is taken. A second one, or any option missing its
        // value, falls through to the "--" branch and makes the line invalid.
        if (std::strcmp(arg, "--gltf") == 0 && i + 1 < argc && !args.out)
            args.out = argv[++i];
        else if (std::strcmp(arg, "--textures") == 0 && i + 1 < argc)
            args.textures = argv[++i];
        else if (std::strcmp(arg, "--meshes") == 0 && i + 1 < argc)
            args.meshes = argv[++i];
        else if (std::strcmp(arg, "--motions") == 0 && i + 1 < argc)
            args.motionFiles.push_back(argv[++i]);
        else if (std::strcmp(arg, "--gamedata") == 0 && i + 1 < argc)
            args.gamedata.push_back(argv[++i]);
        else if (std::strcmp(arg, "--no-motions") == 0)
            args.motions = false;
        else if (arg[0] == '-' && arg[1] == '-')
            args.valid = false;
        else if (!args.path)
            args.path = arg;
        else
            args.valid = false;
    }
    // Both an output and a model or folder are required.
    if (!args.out || !args.path)
        args.valid = false;
    return args;
}

const char* const kGltfUsage =
    "usage: meshlark-info --gltf OUT.glb [--meshes DIR] [--textures DIR] [--gamedata DIR]... [--motions FILE]... [--no-motions] MODEL\n"
    "       meshlark-info --gltf OUTDIR [--meshes DIR] [--textures DIR] [--gamedata DIR]... [--motions FILE]... [--no-motions] FOLDER\n";

// Prints the reason, if any, then the usage, and gives exit code 2.
int gltfUsageError(const std::string& why = "")
{
    if (!why.empty())
        std::fprintf(stderr, "meshlark-info: %s\n", why.c_str());
    std::fputs(kGltfUsage, stderr);
    return 2;
}

// stat follows symbolic links, so a link to a folder counts as a folder here.
bool isFolder(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0;
}

// Every folder on the way to the file, made where missing; "" or why not.
std::string makeFoldersFor(const std::string& file)
{
    // The search starts at index 1 so that an absolute path's leading slash does not ask for a
    // folder named "". For "out/a/b.glb" it makes "out", then "out/a", but never the file itself.
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        const std::string folder = file.substr(0, slash);
        // A folder that already exists is accepted; the isFolder check below then catches a plain
        // file standing in its place.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return "cannot make the folder " + folder + ": " + std::strerror(errno);
        if (!isFolder(folder.c_str()))
            return "cannot make the folder " + folder + ": a file stands there";
    }
    return "";
}

// The model's textures are looked up as --check looks them up: its own game
// folder (or --textures), the viewer's texture root, the base game folders.
GltfExportOptions exportOptionsFor(const std::string& modelPath, const GltfArguments& args)
{
    GltfExportOptions options;
    options.motions = args.motions;
    options.textures = gameFoldersForModel(modelPath, args.bases);
    // --textures replaces only the model's own textures folder; the base folders chosen above stay
    // as later layers.
    if (args.textures)
        options.textures.ownTextures = args.textures;
    options.textures.textureRoot = configuredTextureRoot();
    options.textures.withTextureRoot = true;
    return options;
}

struct ModelExport {
    bool written = false;
    std::string failure;
    std::vector<std::string> warnings;
    uint32_t motions = 0;
    uint32_t texturesMissing = 0;
};

// Loads one model with its motions and writes it; prints nothing.
ModelExport exportOneModel(const std::string& modelPath, const std::string& outPath, const GltfArguments& args,
                           GltfTextureCache& textures)
{
    ModelExport result;
    LoadOptions load;
    if (args.meshes)
        load.meshesFolder = args.meshes;
    load.baseGamedata = args.bases;
    LoadResult loaded = loadModel(modelPath.c_str(), load);
    result.warnings = loaded.warnings;
    if (!loaded.model) {
        result.failure = loaded.failure;
        return result;
    }
    // Such files load without error but hold no geometry, so they are refused before any output
    // file is made.
    if (loaded.model->formatTag == kFormatMotionFile || loaded.model->formatTag == kFormatEditorMotionFile) {
        result.failure = "a motion file, which holds no geometry: export a model that plays it (--motions FILE)";
        return result;
    }
    if (args.motions) {
        loadMotions(*loaded.model, result.warnings);
        // Then the editor motions the viewer plays on it: the files given
        // with --motions and, for an object file, those beside it.
        const std::vector<std::string> given(args.motionFiles.begin(), args.motionFiles.end());
        addEditorMotions(*loaded.model, modelPath, given, result.warnings);
    }
    GltfExportReport report = exportModelToGltf(*loaded.model, exportOptionsFor(modelPath, args), textures, outPath);
    // Load and motion warnings come first, then the export's, in the order they arose.
    result.warnings.insert(result.warnings.end(), report.warnings.begin(), report.warnings.end());
    result.written = report.written;
    result.failure = report.failure;
    result.motions = report.motions;
    result.texturesMissing = report.texturesMissing;
    return result;
}

void printWarnings(const std::string& path, const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "meshlark-info: %s: warning: %s\n", oneLineText(path).c_str(), warning.c_str());
}

int exportModelFile(const GltfArguments& args)
{
    // An existing folder as the output of a single model is a usage error, exit 2.
    if (isFolder(args.out))
        return gltfUsageError(std::string(args.out) + " is a folder; a model is written to a file");
    // The cache lives only for this one export.
    GltfTextureCache textures;
    const ModelExport result = exportOneModel(args.path, args.out, args, textures);
    printWarnings(args.path, result.warnings);
    if (!result.written) {
        std::fprintf(stderr, "meshlark-info: %s: %s\n", oneLineText(args.path).c_str(),
                     oneLineText(result.failure).c_str());
        return 1;
    }
    std::printf("written: %s (%u motions, %u textures missing)\n", oneLineText(args.out).c_str(), result.motions,
                result.texturesMissing);
    return 0;
}

// FOLDER/a/b.ogf -> OUTDIR/a/b.glb
std::string outputPathFor(const std::string& model, const std::string& folder, const std::string& outDir)
{
    // Drops the first folder.size() characters, so model must begin with the folder text. For
    // folder "in" and model "in/a/b.ogf" this gives "a/b.ogf", then "a/b", then "OUT/a/b.glb".
    std::string relative = model.substr(folder.size());
    while (!relative.empty() && relative[0] == '/')
        relative.erase(0, 1);
    const size_t dot = relative.rfind('.');
    // Only a dot after the last slash is taken as an extension, so "x.d/model" keeps its whole
    // name.
    if (dot != std::string::npos && relative.find('/', dot) == std::string::npos)
        relative.erase(dot);
    std::string out = outDir;
    // Trailing slashes are trimmed, but a lone "/" is kept so the result does not start with "//".
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out + "/" + relative + ".glb";
}

int exportFolder(const GltfArguments& args)
{
    // A missing output folder is allowed: makeFoldersFor makes each file's folders as the run
    // goes.
    if (exists(args.out) && !isFolder(args.out))
        return gltfUsageError(std::string(args.out) + " is a file; a folder is written to a folder");
    const FolderWalk walk = walkFolder(args.path);
    // The progress line is drawn only when standard error is a terminal.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // One cache is shared by every model of the run, and its encoded count is reported at the end.
    GltfTextureCache textures;
    uint64_t written = 0, failed = 0, motions = 0, texturesMissing = 0;
    std::vector<std::string> failures;
    // Paths the walk could not look into count as failures for the exit code, but not in the
    // failed count.
    for (const FileAccount& unreadable : walk.unreadable)
        for (const std::string& problem : unreadable.problems)
            failures.push_back(unreadable.path + ": " + problem);
    for (size_t i = 0; i < walk.modelFiles.size(); ++i) {
        const std::string& model = walk.modelFiles[i];
        if (terminal)
            showProgress(i, walk.modelFiles.size(), model);
        const std::string out = outputPathFor(model, args.path, args.out);
        ModelExport result;
        // When a folder cannot be made, written stays false, so the model is counted as failed
        // with that reason and no load is tried.
        result.failure = makeFoldersFor(out);
        if (result.failure.empty())
            result = exportOneModel(model, out, args, textures);
        // The progress line is cleared before warnings so they do not print over it.
        if (terminal && !result.warnings.empty())
            clearProgress();
        printWarnings(model, result.warnings);
        if (result.written) {
            ++written;
            motions += result.motions;
            texturesMissing += result.texturesMissing;
        } else {
            ++failed;
            failures.push_back(model + ": " + result.failure);
        }
    }
    if (terminal)
        clearProgress();
    // Failures are gathered and printed on standard output only after the loop, once the progress
    // line is gone.
    for (const std::string& failure : failures)
        std::printf("%s\n", oneLineText(failure).c_str());
    if (!failures.empty())
        std::printf("\n");
    std::printf("models: %zu, written %llu, failed %llu\n", walk.modelFiles.size(),
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(failed));
    std::printf("motions written: %llu\n", static_cast<unsigned long long>(motions));
    std::printf("textures missing: %llu (plain grey materials)\n", static_cast<unsigned long long>(texturesMissing));
    std::printf("textures encoded: %llu\n", static_cast<unsigned long long>(textures.encoded));
    // The exit code is 1 when any model failed or any path was unreadable, even if every other
    // model was written.
    return failures.empty() ? 0 : 1;
}

}  // namespace

// Any argument equal to --gltf selects this command, wherever it stands, even as another option's
// value.
bool isGltfCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gltf") == 0)
            return true;
    return false;
}

int gltfCommand(int argc, char** argv)
{
    GltfArguments args = parseGltfArguments(argc, argv);
    if (!args.valid)
        return gltfUsageError();
    // Giving motion files while turning motions off is refused before any folder is checked.
    if (!args.motionFiles.empty() && !args.motions)
        return gltfUsageError("--motions and --no-motions contradict each other");
    // Checks that the named folders exist and fills args.bases with the base game folders.
    const std::string folders = settleNamedFolders(args.textures, args.meshes, args.gamedata, args.bases);
    if (!folders.empty())
        return gltfUsageError(folders);
    // A model or folder typed as game paths are written: backslashes, any case.
    const std::string path = resolveGamePath(args.path);
    // The pointer is valid only while the local path lives, which covers the export calls below.
    args.path = path.c_str();
    if (!exists(args.path))
        return gltfUsageError(std::string(args.path) + ": no such file or folder");
    // Set up before any output file is begun.
    removeUnfinishedFileOnInterrupt();
    // Whether the input is a folder is decided on the resolved path, not on the text as typed.
    return isFolder(args.path) ? exportFolder(args) : exportModelFile(args);
}
