// meshlark-info: what a model file holds, as the viewer would load it, and
// an account of a whole folder of them.
//
//   meshlark-info FILE          a short summary for people
//   meshlark-info --json FILE   the loaded model container as one JSON object
//   meshlark-info [--json] [--meshes DIR] [--motions FILE]... [--pose MOTION KEY] FILE
//                               a skeleton model's bones and motions too,
//                               posed with a motion at a key position
//   meshlark-info --check [--json] [--verbose] [--textures DIR] FOLDER
//                               every model under FOLDER loaded and its
//                               textures looked up (folder_check.h)
//   --gamedata DIR (repeatable, with either) adds a base game folder to look
//   textures and motion files up in after the model's own
//   (model/game_folders.h).
//
// Positions, normals, centres and bounds are printed in the file's own
// coordinates: the container keeps y negated, and it is negated back here.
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
#include "info/gltf_command.h"
#include "info/json_text.h"
#include "info/progress_line.h"
#include "info/motion_facts.h"
#include "info/skeleton_report.h"
#include "model/game_folders.h"
#include "model/game_path.h"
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

// A position, normal or centre of the container in the file's coordinates.
Vec3 inFileAxes(const Vec3& value) { return Vec3{value.x, -value.y, value.z}; }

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
    printVec3(inFileAxes(mesh.centre));
    std::printf(",\"radius\":");
    printFloat(mesh.radius);
    std::printf(",\"vertices\":[");
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        const MeshVertex& v = mesh.vertices[k];
        const float fields[] = {v.x, -v.y, v.z, v.u, v.v};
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
        printVec3(inFileAxes(mesh.normals[k]));
    }
    std::printf("],\"indices\":[");
    for (uint32_t i = 0; i < mesh.indexCount; ++i)
        std::printf(i ? ",%u" : "%u", mesh.indices[i]);
    std::printf("]}");
}

void printJson(const ModelContainer& model, const Motion* pose, double poseKey)
{
    std::printf("{\"coordinates\":\"file\",\"formatTag\":%u,\"meshCount\":%u,\"textureCount\":%u,"
                "\"totalIndices\":%u,\"viewCentre\":",
                model.formatTag, model.meshCount, model.textureCount, model.totalIndices);
    printVec3(inFileAxes(model.viewCentre));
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
    const Vec3 viewCentre = inFileAxes(model.viewCentre);
    std::printf("view centre: %g %g %g\n", viewCentre.x, viewCentre.y, viewCentre.z);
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
    "       meshlark-info --check [--json] [--verbose] [--textures DIR] [--meshes DIR] [--gamedata DIR]... FOLDER\n"
    "       meshlark-info [--json] [--meshes DIR] [--gamedata DIR]... [--motions FILE]... [--pose MOTION KEY] FILE\n"
    "       meshlark-info [--json] [--meshes DIR] [--gamedata DIR]... [--motions FILE]... --motion NAME FILE\n"
    "       meshlark-info --gltf OUT.glb|OUTDIR [--textures DIR] [--meshes DIR] [--gamedata DIR]... [--motions FILE]... [--no-motions] FILE|FOLDER\n"
    "       meshlark-info --help | --version\n";

const char* const kHelp =
    "\n"
    "Prints what a model file (OGF, object or msh) holds, as the meshlark viewer\n"
    "loads it: a summary, or with --json the whole loaded model.\n"
    "\n"
    "--check walks FOLDER and its subfolders, loads every .ogf, .object and .msh\n"
    "file and looks up their DDS textures; it prints the models that fail, a\n"
    "table per kind of file, the texture figures and each missing texture and\n"
    "unresolved motion reference once with the models that name it (--verbose:\n"
    "every model's lines; --json: one JSON object with every detail).\n"
    "\n"
    "A model's textures and motion files are looked up first in its own game\n"
    "folder: the gamedata folder that holds it, or the textures folder named by\n"
    "--textures and the meshes folder named by --meshes; then under the viewer's\n"
    "texture root (Brivane.cfg); then in each base game folder, from --gamedata\n"
    "DIR in the order given and from ~/.config/meshlark/gamedata (one folder a\n"
    "line).\n"
    "\n"
    "Skeleton models also show their bones, motion references and motions.\n"
    "--pose MOTION KEY poses the model with the motion of that name (any case) at\n"
    "KEY keys from its start (30 per second; fractions interpolate) before it is\n"
    "shown; a KEY past the motion's last key is taken as the last, and an editor\n"
    "motion's KEY is a frame, at its own frame rate. --motions FILE (repeatable)\n"
    "adds the motions of an editor motion file (.skl, .skls) after those the\n"
    "model names. A motion file (.omf, .skl, .skls) shows its motions and their\n"
    "bones. Positions are printed in the file's own coordinates.\n"
    "--motion NAME shows only the facts of the motion of that name (any case).\n"
    "Exit code 0: all well; 1: a model or a texture has a problem; 2: usage.\n";

struct Arguments {
    bool json = false;
    bool check = false;
    bool help = false;
    bool version = false;
    bool verbose = false;
    const char* textures = nullptr;
    const char* meshes = nullptr;
    std::vector<std::string> gamedata;
    const char* poseMotion = nullptr;
    const char* motion = nullptr;
    double poseKey = 0;
    std::vector<const char*> motions;  // editor motion files for the model
    const char* path = nullptr;
    bool valid = true;
    std::string problem;  // why the arguments are not valid, when there is more to say than the usage
};

// A key position: a finite number of 0 or more, fractions allowed; else why not.
std::string keyPositionProblem(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(out))
        return std::string("--pose takes a key position, a number, not ") + text;
    if (out < 0)
        return std::string("--pose takes a key position of 0 or more, not ") + text;
    return "";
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
        else if (std::strcmp(arg, "--gamedata") == 0 && i + 1 < argc)
            args.gamedata.push_back(argv[++i]);
        else if (std::strcmp(arg, "--verbose") == 0)
            args.verbose = true;
        else if (std::strcmp(arg, "--motions") == 0 && i + 1 < argc)
            args.motions.push_back(argv[++i]);
        else if (std::strcmp(arg, "--pose") == 0 && i + 2 < argc && !args.poseMotion) {
            args.poseMotion = argv[++i];
            const std::string problem = keyPositionProblem(argv[++i], args.poseKey);
            if (!problem.empty() && args.problem.empty())
                args.problem = problem;
            args.valid = problem.empty() && args.valid;
        }
        else if (std::strcmp(arg, "--motion") == 0 && i + 1 < argc && !args.motion)
            args.motion = argv[++i];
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
    if (args.motion && (args.check || args.poseMotion))
        args.valid = false;
    if (args.verbose && !args.check)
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

// --motion: the facts of one motion, the model's motion files read first.
int showOneMotion(const Arguments& args, ModelContainer& model)
{
    if (model.formatTag != kFormatMotionFile && model.formatTag != kFormatEditorMotionFile) {
        std::vector<std::string> motionWarnings;
        loadMotions(model, motionWarnings);
        for (const char* motions : args.motions)
            addEditorMotionFile(model, motions, false, motionWarnings);
        printWarnings(args.path, motionWarnings);
    }
    return printMotionFacts(args.path, model, args.motion, args.json);
}

// A key position past the motion's keys is taken as its last key, with a
// line saying so: a looping motion's keys run up to (not to) n, blending the
// last key towards the first; one made to stop at its end holds key n - 1.
double clampedKeyPosition(const char* path, const Motion& motion, double key)
{
    const double last = motion.keyCount > 0 ? motion.keyCount - 1.0 : 0.0;
    const bool loops = !(motion.flags & kMotionStopAtEnd);
    const bool past = loops && motion.keyCount > 1 ? key >= motion.keyCount : key > last;
    if (!past)
        return key;
    std::fprintf(stderr, "meshlark-info: %s: key %g is past the last key of %s (%u keys, 0 to %g); posed at key %g\n",
                 path, key, oneLineText(motion.name).c_str(), motion.keyCount, last, last);
    return last;
}

int showModelFile(const Arguments& args, const std::vector<std::string>& bases)
{
    const char* path = args.path;
    LoadOptions options;
    if (args.meshes)
        options.meshesFolder = args.meshes;
    options.baseGamedata = bases;
    LoadResult loaded = loadModel(path, options);
    printWarnings(path, loaded.warnings);
    if (!loaded.model) {
        std::fprintf(stderr, "meshlark-info: %s: %s\n", path, loaded.failure.c_str());
        return 1;
    }
    ModelContainer& model = *loaded.model;
    if (args.motion)
        return showOneMotion(args, model);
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
    double poseKey = args.poseKey;
    if (args.poseMotion) {
        pose = model.skeleton ? findMotionFrom(*model.skeleton, args.poseMotion, firstGiven) : nullptr;
        if (!pose && model.skeleton)
            pose = findMotion(*model.skeleton, args.poseMotion);
        if (!pose) {
            std::fprintf(stderr, "meshlark-info: %s: no motion named %s; %s\n", path,
                         oneLineText(args.poseMotion).c_str(), oneLineText(whereMotionsWereLooked(model.skeleton)).c_str());
            return 1;
        }
        poseKey = clampedKeyPosition(path, *pose, poseKey);
        poseModel(model, *pose, poseKey);
    }
    if (args.json)
        printJson(model, pose, poseKey);
    else
        printSummary(model, pose, poseKey);
    return 0;
}

// Standard output's width when it is a terminal, else 0.
unsigned outputColumns()
{
    winsize size{};
    return ::isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

int checkFolderCommand(const Arguments& args, const std::vector<std::string>& bases)
{
    // A folder typed as the game names it (backslashes, any case) is found.
    const std::string folder = resolveGamePath(args.path);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0)
        return usageError((std::string(args.path) + ": no such folder").c_str());
    if (!S_ISDIR(info.st_mode))
        return usageError((std::string(args.path) + ": not a folder").c_str());
    CheckOptions options;
    options.folder = folder;
    options.bases = bases;
    options.givenTextures = args.textures ? args.textures : "";
    options.meshesFolder = args.meshes ? args.meshes : "";
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal)
        options.progress = showProgress;
    const FolderCheck check = checkFolder(options);
    if (terminal)
        clearProgress();
    std::string report = args.json ? jsonReport(check) : humanReport(check, args.verbose);
    if (!args.json && outputColumns() > 0)
        report = cutLinesTo(report, outputColumns());
    std::fwrite(report.data(), 1, report.size(), stdout);
    return everythingIsWell(check) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (isGltfCommand(argc, argv))
        return gltfCommand(argc, argv);
    const Arguments args = parseArguments(argc, argv);
    if (!args.valid)
        return usageError(args.problem.empty() ? nullptr : args.problem.c_str());
    if (args.help) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (args.version) {
        std::printf("meshlark-info %s\n", MESHLARK_VERSION);
        return 0;
    }
    std::vector<std::string> bases;
    const std::string folderProblem = settleNamedFolders(args.textures, args.meshes, args.gamedata, bases);
    if (!folderProblem.empty())
        return usageError(folderProblem.c_str());
    if (args.check)
        return checkFolderCommand(args, bases);
    return showModelFile(args, bases);
}
