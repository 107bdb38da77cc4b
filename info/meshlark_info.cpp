// meshlark-info: what a model file holds, as the viewer would load it, and
// an account of a whole folder of them.
//
//   meshlark-info FILE          a short summary for people
//   meshlark-info --json FILE   the loaded model container as one JSON object
//   meshlark-info [--json] [--meshes DIR] [--motions FILE]... [--pose MOTION KEY] FILE
//                               a skeleton model's bones and motions too,
//                               posed with a motion at a key position
//   meshlark-info --check [--json] [--textures DIR] FOLDER
//                               every model under FOLDER loaded and its
//                               textures looked up (folder_check.h)
//
// Floats are written with 9 significant digits, which read back to the same
// f32. A failed load exits with code 1 and one line on standard error; a
// check exits with 0 when all is well, 1 when anything is wrong; a usage
// error exits with 2.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/editor_motion/editor_motion_files.h"
#include "formats/model_loader.h"
#include "formats/skeleton/motion_references.h"
#include "info/check_report.h"
#include "info/editor_motion_report.h"
#include "info/folder_check.h"
#include "info/json_text.h"
#include "info/skeleton_report.h"
#include "model/model_container.h"
#include "model/skeleton.h"
#include "textures/texture_preparation.h"

namespace {

void printFloat(float value)
{
    if (std::isfinite(value))
        std::printf("%.9g", static_cast<double>(value));
    else
        std::printf("null");  // JSON has no NaN or infinity
}

void printVec3(const Vec3& value)
{
    std::printf("[");
    printFloat(value.x);
    std::printf(",");
    printFloat(value.y);
    std::printf(",");
    printFloat(value.z);
    std::printf("]");
}

void printJsonString(const char* text) { std::fputs(jsonString(text ? text : "").c_str(), stdout); }

void printMeshJson(const MeshRecord& mesh)
{
    std::printf("{\"vertexCount\":%u,\"indexCount\":%u,\"textureIndex\":%u,\"boundsMin\":",
                mesh.vertexCount, mesh.indexCount, mesh.textureIndex);
    printVec3(mesh.boundsMin);
    std::printf(",\"boundsMax\":");
    printVec3(mesh.boundsMax);
    std::printf(",\"centre\":");
    printVec3(mesh.centre);
    std::printf(",\"radius\":");
    printFloat(mesh.radius);
    std::printf(",\"vertices\":[");
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        const MeshVertex& v = mesh.vertices[k];
        const float fields[] = {v.x, v.y, v.z, v.u, v.v};
        std::printf(k ? ",[" : "[");
        for (int f = 0; f < 5; ++f) {
            if (f)
                std::putchar(',');
            printFloat(fields[f]);
        }
        std::putchar(']');
    }
    std::printf("],\"normals\":[");
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        if (k)
            std::putchar(',');
        printVec3(mesh.normals[k]);
    }
    std::printf("],\"indices\":[");
    for (uint32_t i = 0; i < mesh.indexCount; ++i)
        std::printf(i ? ",%u" : "%u", mesh.indices[i]);
    std::printf("]}");
}

void printJson(const ModelContainer& model, const Motion* pose, double poseKey)
{
    std::printf("{\"formatTag\":%u,\"meshCount\":%u,\"textureCount\":%u,\"totalIndices\":%u,"
                "\"viewCentre\":",
                model.formatTag, model.meshCount, model.textureCount, model.totalIndices);
    printVec3(model.viewCentre);
    std::printf(",\"textures\":[");
    for (uint32_t t = 0; t < model.textureCount; ++t) {
        std::printf(t ? ",{\"textureName\":" : "{\"textureName\":");
        printJsonString(model.textures[t].textureName);
        std::printf(",\"shaderName\":");
        printJsonString(model.textures[t].shaderName);
        std::putchar('}');
    }
    std::printf("],\"meshes\":[");
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        if (b)
            std::putchar(',');
        printMeshJson(model.meshes[b]);
    }
    std::printf("]");
    if (model.skeleton)
        std::fputs(skeletonJsonMembers(*model.skeleton).c_str(), stdout);
    if (pose)
        std::printf(",\"pose\":{\"motion\":%s,\"key\":%s}", jsonString(pose->name).c_str(),
                    jsonNumber(poseKey).c_str());
    std::printf("}\n");
}

void printSummary(const ModelContainer& model, const Motion* pose, double poseKey)
{
    uint64_t vertices = 0;
    for (uint32_t b = 0; b < model.meshCount; ++b)
        vertices += model.meshes[b].vertexCount;
    std::printf("kind: %s (formatTag 0x%X)\n", formatName(model.formatTag), model.formatTag);
    std::printf("meshes: %u\n", model.meshCount);
    std::printf("vertices: %llu\n", static_cast<unsigned long long>(vertices));
    std::printf("triangles: %u\n", model.totalIndices / 3);
    std::printf("view centre: %g %g %g\n", model.viewCentre.x, model.viewCentre.y,
                model.viewCentre.z);
    std::printf("textures: %u\n", model.textureCount);
    for (uint32_t t = 0; t < model.textureCount; ++t)
        std::printf("  %u: %s (shader %s)\n", t, model.textures[t].textureName,
                    model.textures[t].shaderName);
    if (model.skeleton)
        std::fputs(skeletonSummary(*model.skeleton).c_str(), stdout);
    if (pose)
        std::printf("pose: %s at key %g of %u\n", pose->name.c_str(), poseKey, pose->keyCount);
}

const char* const kUsage =
    "usage: meshlark-info [--json] FILE\n"
    "       meshlark-info --check [--json] [--textures DIR] [--meshes DIR] FOLDER\n"
    "       meshlark-info [--json] [--meshes DIR] [--motions FILE]... [--pose MOTION KEY] FILE\n"
    "       meshlark-info --help | --version\n";

const char* const kHelp =
    "\n"
    "Prints what a model file (OGF, object or msh) holds, as the meshlark viewer\n"
    "loads it: a summary, or with --json the whole loaded model.\n"
    "\n"
    "--check walks FOLDER and its subfolders, loads every .ogf, .object and .msh\n"
    "file and looks up their DDS textures; it prints one line per problem, a\n"
    "table per kind of file and the texture figures (with --json: one JSON\n"
    "object). Textures are looked up under DIR, else under the textures folder\n"
    "beside the gamedata folder that holds FOLDER, else where the viewer looks.\n"
    "\n"
    "Skeleton models also show their bones, motion references and motions (read\n"
    "from the motion files the references name, under DIR given with --meshes,\n"
    "else under the meshes folder of the gamedata folder above the model).\n"
    "--pose MOTION KEY poses the model with the motion of that name (any case) at\n"
    "KEY keys from its start (30 per second; fractions interpolate) before it is\n"
    "shown; an editor motion's KEY is a frame, at its own frame rate. --motions\n"
    "FILE (repeatable) adds the motions of an editor motion file (.skl, .skls)\n"
    "after those the model names. A motion file (.omf, .skl, .skls) shows its\n"
    "motions and their bones.\n"
    "Exit code 0: all well; 1: a model or a texture has a problem; 2: usage.\n";

struct Arguments {
    bool json = false;
    bool check = false;
    bool help = false;
    bool version = false;
    const char* textures = nullptr;
    const char* meshes = nullptr;
    const char* poseMotion = nullptr;
    double poseKey = 0;
    std::vector<const char*> motions;  // editor motion files for the model
    const char* path = nullptr;
    bool valid = true;
};

// A key position: a finite number, fractions allowed.
bool parseKeyPosition(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

Arguments parseArguments(int argc, char** argv)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--json") == 0)
            args.json = true;
        else if (std::strcmp(arg, "--check") == 0)
            args.check = true;
        else if (std::strcmp(arg, "--help") == 0)
            args.help = true;
        else if (std::strcmp(arg, "--version") == 0)
            args.version = true;
        else if (std::strcmp(arg, "--textures") == 0 && i + 1 < argc)
            args.textures = argv[++i];
        else if (std::strcmp(arg, "--meshes") == 0 && i + 1 < argc)
            args.meshes = argv[++i];
        else if (std::strcmp(arg, "--motions") == 0 && i + 1 < argc)
            args.motions.push_back(argv[++i]);
        else if (std::strcmp(arg, "--pose") == 0 && i + 2 < argc && !args.poseMotion) {
            args.poseMotion = argv[++i];
            args.valid = parseKeyPosition(argv[++i], args.poseKey) && args.valid;
        }
        else if (arg[0] == '-' && arg[1] == '-')
            args.valid = false;
        else if (!args.path)
            args.path = arg;
        else
            args.valid = false;
    }
    const bool alone = argc == 2;
    if ((args.help || args.version) && !alone)
        args.valid = false;
    if (!args.help && !args.version && !args.path)
        args.valid = false;
    if (args.textures && !args.check)
        args.valid = false;
    if ((args.poseMotion || !args.motions.empty()) && args.check)
        args.valid = false;
    return args;
}

int usageError(const char* why = nullptr)
{
    if (why)
        std::fprintf(stderr, "meshlark-info: %s\n", why);
    std::fputs(kUsage, stderr);
    return 2;
}

void printWarnings(const char* path, const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "meshlark-info: %s: warning: %s\n", path, warning.c_str());
}

int showModelFile(const Arguments& args)
{
    const char* path = args.path;
    LoadOptions options;
    if (args.meshes)
        options.meshesFolder = args.meshes;
    LoadResult loaded = loadModel(path, options);
    printWarnings(path, loaded.warnings);
    if (!loaded.model) {
        std::fprintf(stderr, "meshlark-info: %s: %s\n", path, loaded.failure.c_str());
        return 1;
    }
    ModelContainer& model = *loaded.model;
    if (model.formatTag == kFormatMotionFile) {
        if (args.poseMotion) {
            std::fprintf(stderr, "meshlark-info: %s: a motion file holds nothing to pose\n", path);
            return 1;
        }
        std::fputs((args.json ? motionFileJson(model) : motionFileSummary(model)).c_str(), stdout);
        return 0;
    }
    if (model.formatTag == kFormatEditorMotionFile) {
        if (args.poseMotion) {
            std::fprintf(stderr, "meshlark-info: %s: an editor motion file holds nothing to pose\n", path);
            return 1;
        }
        std::fputs((args.json ? editorMotionFileJson(model) : editorMotionFileSummary(model)).c_str(), stdout);
        return 0;
    }
    std::vector<std::string> motionWarnings;
    loadMotions(model, motionWarnings);
    // A motion named with --pose is looked for first among those of the
    // files given: an editor motion often has a compiled twin of its name.
    const size_t firstGiven = model.skeleton ? model.skeleton->motions.size() : 0;
    for (const char* motions : args.motions)
        addEditorMotionFile(model, motions, false, motionWarnings);
    printWarnings(path, motionWarnings);
    const Motion* pose = nullptr;
    if (args.poseMotion) {
        pose = model.skeleton ? findMotionFrom(*model.skeleton, args.poseMotion, firstGiven) : nullptr;
        if (!pose && model.skeleton)
            pose = findMotion(*model.skeleton, args.poseMotion);
        if (!pose) {
            std::fprintf(stderr, "meshlark-info: %s: no motion named %s; %s\n", path,
                         oneLineText(args.poseMotion).c_str(), oneLineText(whereMotionsWereLooked(model.skeleton)).c_str());
            return 1;
        }
        poseModel(model, *pose, args.poseKey);
    }
    if (args.json)
        printJson(model, pose, args.poseKey);
    else
        printSummary(model, pose, args.poseKey);
    return 0;
}

unsigned terminalColumns()
{
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// One self-updating line: files done of all, and the file taken up last,
// cut from the left so that the line never wraps.
void showProgress(size_t done, size_t total, const std::string& current)
{
    const std::string count = std::to_string(done) + "/" + std::to_string(total) + " ";
    const size_t room = terminalColumns() > count.size() + 4 ? terminalColumns() - count.size() - 1 : 0;
    std::string shown = current;
    if (shown.size() > room)
        shown = "..." + shown.substr(shown.size() - (room > 3 ? room - 3 : 0));
    std::fprintf(stderr, "\r\033[K%s%s", count.c_str(), shown.c_str());
    std::fflush(stderr);
}

int checkFolderCommand(const Arguments& args)
{
    struct stat info;
    if (::stat(args.path, &info) != 0)
        return usageError((std::string(args.path) + ": no such folder").c_str());
    if (!S_ISDIR(info.st_mode))
        return usageError((std::string(args.path) + ": not a folder").c_str());
    CheckOptions options;
    options.folder = args.path;
    options.givenTextures = args.textures ? args.textures : "";
    options.meshesFolder = args.meshes ? args.meshes : "";
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal)
        options.progress = showProgress;
    const FolderCheck check = checkFolder(options);
    if (terminal) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    const std::string report = args.json ? jsonReport(check) : humanReport(check);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return everythingIsWell(check) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const Arguments args = parseArguments(argc, argv);
    if (!args.valid)
        return usageError();
    if (args.help) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (args.version) {
        std::printf("meshlark-info %s\n", MESHLARK_VERSION);
        return 0;
    }
    if (args.check)
        return checkFolderCommand(args);
    return showModelFile(args);
}
