/*
 * Checks every model file under a folder and gathers what went wrong with each. walkFolder first
 * collects the model file paths and the entries it could not read. checkFolder then loads each
 * model on worker threads into its own slot, and checks each distinct texture once for all models
 * that share lookup layers. It then hands the texture problems back to each file, adds the
 * unreadable entries, sorts by path and sums the totals. The texture lookups need every model's
 * texture names and folders first, and the totals are summed last so they include the unreadable
 * entries.
 */
#include "info/folder_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "formats/model_loader.h"
#include "model/game_path.h"
#include "model/skeleton.h"
#include "textures/texture_preparation.h"
#include "textures/texture_root.h"

namespace {

FileAccount accountWithProblem(const std::string& path, const std::string& problem)
{
    FileAccount account;
    account.path = path;
    account.problems.push_back(problem);
    return account;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    // Adds a slash only when folder does not already end in one, so "a" and "a/" both give "a/x".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A folder is known by its device and inode, whatever path led to it.
using FolderId = std::pair<dev_t, ino_t>;

struct WalkState {
    FolderWalk result;
    // Each folder entered so far, by device and inode, with the path that first reached it; this
    // stops symbolic-link cycles and folders being checked twice.
    std::map<FolderId, std::string> entered;
    // Used as a stack, so folders are walked depth first; walkFolder sorts the model paths
    // afterwards, so the walk order does not show in the result.
    std::vector<std::string> pending;  // folders still to walk
};

// Opens a folder not entered before; null, with the problem noted, otherwise.
DIR* enterFolder(const std::string& folder, WalkState& walk)
{
    // The folder is opened and then the descriptor is statted, so the identity recorded belongs to
    // the very folder that will be read.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        walk.result.unreadable.push_back(accountWithProblem(folder, "cannot read the folder: " + systemErrorText(errno)));
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    // A device and inode pair seen before means another path already led to this folder, so it is
    // reported and skipped.
    const auto [at, isNew] = walk.entered.emplace(FolderId{info.st_dev, info.st_ino}, folder);
    if (!isNew) {
        walk.result.unreadable.push_back(
            accountWithProblem(folder, "a symbolic link to a folder checked already, " + at->second));
        ::close(fd);
        return nullptr;
    }
    // On success the DIR takes over the descriptor and closedir closes it later; on failure the
    // descriptor is closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        walk.result.unreadable.push_back(accountWithProblem(folder, "cannot read the folder: " + systemErrorText(errno)));
        ::close(fd);
    }
    return dir;
}

// Sorts one folder entry into the walk: a folder to walk, a model file, or
// nothing. Only links and entries of unknown type cost a stat.
void takeEntry(const std::string& folder, const dirent& entry, WalkState& walk)
{
    const std::string path = joinPath(folder, entry.d_name);
    const bool modelName = isModelFileName(entry.d_name);
    unsigned char type = entry.d_type;
    // d_type saves a stat for most entries. Links are statted so that they are followed to their
    // targets, and entries of unknown type need a stat anyway.
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) {
            // An entry that cannot be statted is reported only when its name is a model file name;
            // any other name is dropped silently.
            if (modelName)
                walk.result.unreadable.push_back(accountWithProblem(path, "cannot be read: " + systemErrorText(errno)));
            return;
        }
        // Anything that is neither a folder nor a regular file becomes DT_UNKNOWN, and is reported
        // below only when named like a model.
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    // Folders are walked whatever their name, while model-named entries must be regular files to
    // be checked.
    if (type == DT_DIR)
        walk.pending.push_back(path);
    else if (modelName && type == DT_REG)
        walk.result.modelFiles.push_back(path);
    else if (modelName)
        walk.result.unreadable.push_back(accountWithProblem(path, "not a regular file"));
}

void walkOneFolder(const std::string& folder, WalkState& walk)
{
    DIR* dir = enterFolder(folder, walk);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            takeEntry(folder, *entry, walk);
    ::closedir(dir);
}

// Runs work(i) for every i below count on the workers, each taking the next
// index when done with one; progress is told from this thread.
void runOnWorkers(size_t count, unsigned workers, const std::function<void(size_t)>& work,
                  const std::function<void(size_t done, size_t taken)>& progress)
{
    // next hands out indices: each fetch-and-add gives one worker one index, so every index below
    // count is worked exactly once.
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    const auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) {
            work(i);
            ++done;
        }
    };
    // Zero workers means one per hardware thread, at least one since hardware_concurrency may
    // report 0. The number is then capped at the item count: 5 items with 8 workers start 5
    // threads, and 0 items still start one that finds nothing to do.
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<size_t>(workers, std::max<size_t>(count, 1)));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back(worker);
    // The calling thread polls every 100 ms until all items are done; next can pass count through
    // the workers' final fetches, hence the min.
    if (progress)
        while (done < count) {
            progress(done, std::min(next.load(), count));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    for (std::thread& thread : threads)
        thread.join();
}

// chooseTextureRoot with the viewer's own root read once for the whole check.
std::string textureRootOf(const std::string& path, const std::string& given, const std::string& fallback)
{
    // A given root always ends in a slash, so "tex" becomes "tex/"; without one, a textures folder
    // beside the gamedata folder comes before the fallback.
    if (!given.empty())
        return given.back() == '/' || given.back() == '\\' ? given : given + "/";
    const std::string beside = texturesBesideGamedata(path);
    return beside.empty() ? fallback : beside;
}

// Reference warnings name the reference first, as the loader words them.
bool isReferenceWarning(const std::string& warning) { return warning.rfind("motion reference \"", 0) == 0; }

void countSkeleton(const Skeleton& skeleton, FileAccount& account)
{
    account.skeleton = true;
    account.motionReferences = skeleton.references.size();
    // A reference counts as unresolved when no motion source answered it; a source with a layer
    // came from a layer other than the model's own.
    for (const MotionReference& reference : skeleton.references)
        if (reference.sources.empty()) {
            ++account.unresolvedMotionReferences;
            account.unresolvedReferences.push_back(reference.stored);
        }
    for (const VertexLinks& links : skeleton.meshLinks)
        account.verticesPastBones += links.verticesPastBones;
    for (const MotionSource& source : skeleton.sources)
        if (!source.layer.empty())
            account.fromOtherLayers.push_back({"motion file", source.path, source.layer});
}

// The layers a model's files are looked up in during a check.
GameFolders checkedFolders(const std::string& path, const CheckOptions& options, const std::string& viewersRoot)
{
    // Given textures and meshes folders replace the model's own, and the viewer's root is always
    // added as a lookup layer.
    GameFolders folders = gameFoldersForModel(path, options.bases);
    if (!options.givenTextures.empty())
        folders.ownTextures = options.givenTextures;
    if (!options.meshesFolder.empty())
        folders.ownMeshes = options.meshesFolder;
    folders.textureRoot = viewersRoot;
    folders.withTextureRoot = true;
    return folders;
}

std::string folderHolding(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "a/b/c.x" gives "a/b", "/c.x" gives "/", and "c.x" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

FileAccount checkModelFile(const std::string& path, const CheckOptions& options, const std::string& viewersRoot)
{
    FileAccount account;
    account.path = path;
    account.textureRoot = textureRootOf(path, options.givenTextures, viewersRoot);
    account.folders = checkedFolders(path, options, viewersRoot);
    // A model outside any gamedata folder is counted under the folder that holds it.
    account.gameFolder = account.folders.ownGamedata.empty() ? folderHolding(path) : account.folders.ownGamedata;
    LoadOptions loadOptions;
    loadOptions.meshesFolder = options.meshesFolder;
    loadOptions.baseGamedata = options.bases;
    const LoadResult result = loadModel(path.c_str(), loadOptions);
    account.formatTag = result.formatTag;
    // Motion reference warnings go to groupedProblems, which the human report shows only when
    // verbose, since its group sections cover the references.
    for (const std::string& warning : result.warnings)
        (isReferenceWarning(warning) ? account.groupedProblems : account.problems).push_back("warning: " + warning);
    // A failed load records the loader's failure and returns before loaded is set and before any
    // texture names are gathered, so no texture lookups are made for that file.
    if (!result.model) {
        account.problems.push_back(result.failure);
        return account;
    }
    const ModelContainer& model = *result.model;
    account.loaded = true;
    account.meshes = model.meshCount;
    for (uint32_t b = 0; b < model.meshCount; ++b)
        account.vertices += model.meshes[b].vertexCount;
    // Every three indices make one triangle: 300 indices give 100 triangles.
    account.triangles = model.totalIndices / 3;
    if (model.skeleton)
        countSkeleton(*model.skeleton, account);
    // Texture names are kept once each, in first-use order, and a null name becomes the empty
    // string.
    std::set<std::string> seen;
    for (uint32_t t = 0; t < model.textureCount; ++t) {
        const char* name = model.textures[t].textureName ? model.textures[t].textureName : "";
        if (seen.insert(name).second)
            account.textureNames.push_back(name);
    }
    return account;
}

// Models whose textures are looked up in the same layers share their lookups.
std::string layersKey(const GameFolders& folders)
{
    // Joins the texture layer prefixes with newlines; models whose keys are equal look textures up
    // in the same layers.
    std::string key;
    for (const GameLayer& layer : gameLayers(folders, GameSubfolder::Textures))
        key += layer.prefix + '\n';
    return key;
}

// A texture of the check: its layers and its name as a model names it.
using TextureKey = std::pair<std::string, std::string>;

// Checks every distinct texture of the loaded models once.
std::map<TextureKey, TextureSource> checkTextures(const std::vector<FileAccount>& files, unsigned workers)
{
    std::map<TextureKey, TextureSource> sources;
    std::map<std::string, const GameFolders*> foldersOfKey;
    for (const FileAccount& file : files) {
        const std::string key = layersKey(file.folders);
        // emplace keeps the first file's folders for each key, which serve every file with that
        // key. The pointers stay valid because files does not change while this function runs.
        foldersOfKey.emplace(key, &file.folders);
        for (const std::string& name : file.textureNames)
            sources.emplace(TextureKey{key, name}, TextureSource{});
    }
    // Pointers to map entries let each worker fill exactly one entry, with no writes shared
    // between workers; map nodes never move once inserted.
    std::vector<std::pair<const TextureKey, TextureSource>*> entries;
    for (auto& entry : sources)
        entries.push_back(&entry);
    runOnWorkers(
        entries.size(), workers,
        [&](size_t i) {
            const TextureKey& key = entries[i]->first;
            entries[i]->second = checkTextureSource(key.second.c_str(), *foldersOfKey.at(key.first));
        },
        {});
    return sources;
}

void addTextureProblems(FileAccount& file, const std::map<TextureKey, TextureSource>& sources)
{
    const std::string key = layersKey(file.folders);
    for (const std::string& name : file.textureNames) {
        // at finds every name here, because checkTextures made an entry for each name of each file
        // under the same key.
        const TextureSource& source = sources.at(TextureKey{key, name});
        if (source.state == TextureSourceState::Found) {
            // A texture found in another layer is not a problem, but it is recorded for the
            // verbose and layer reports.
            if (!source.layer.empty())
                file.fromOtherLayers.push_back({"texture " + oneLineText(name), source.path, source.layer});
            continue;
        }
        // Every texture not found goes to groupedProblems and also to exactly one of the damaged
        // and missing lists, which groupProblems groups.
        file.groupedProblems.push_back("texture " + oneLineText(name) + ": " + oneLineText(source.problem));
        if (source.state == TextureSourceState::Damaged)
            file.damagedTextures.emplace_back(name, source.problem);
        else
            file.missingTextures.push_back(name);
    }
}

std::string asciiLowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The game's file system takes names without regard to case: names that
// differ only in case are one texture of their root, whether it is there or
// not. The same name under two roots (two game folders) is two textures.
void countTextures(const std::map<TextureKey, TextureSource>& sources, CheckTotals& totals)
{
    std::map<TextureKey, TextureSourceState> textures;
    for (const auto& [key, source] : sources)
        textures.emplace(TextureKey{key.first, asciiLowerCase(key.second)}, source.state);
    totals.texturesReferenced = textures.size();
    for (const auto& [key, state] : textures) {
        if (state == TextureSourceState::Found)
            ++totals.texturesFound;
        else if (state == TextureSourceState::Damaged)
            ++totals.texturesDamaged;
        else
            ++totals.texturesMissing;  // no file, or a name that is never looked up
    }
}

void countFiles(const std::vector<FileAccount>& files, CheckTotals& totals)
{
    totals.files = files.size();
    for (const FileAccount& file : files) {
        // Every account adds 1 to exactly one of loaded and failed, so loaded plus failed equals
        // files.
        ++(file.loaded ? totals.loaded : totals.failed);
        totals.meshes += file.meshes;
        totals.vertices += file.vertices;
        totals.triangles += file.triangles;
        // The bool adds 1 for a model with a skeleton and 0 for one without.
        totals.skeletons += file.skeleton;
        totals.motionReferences += file.motionReferences;
        totals.unresolvedMotionReferences += file.unresolvedMotionReferences;
        totals.verticesPastBones += file.verticesPastBones;
    }
}

}  // namespace

std::string chooseTextureRoot(const std::string& path, const std::string& given)
{
    // The configured root is read only when no root is given, because a given root takes
    // precedence over it.
    return textureRootOf(path, given, given.empty() ? configuredTextureRoot() : "");
}

FolderWalk walkFolder(const std::string& folder)
{
    WalkState walk;
    walk.pending.push_back(folder);
    while (!walk.pending.empty()) {
        // Takes the most recently found folder next, so the walk goes depth first.
        const std::string next = walk.pending.back();
        walk.pending.pop_back();
        walkOneFolder(next, walk);
    }
    // The sort gives a stable order whatever order the file system lists entries in.
    std::sort(walk.result.modelFiles.begin(), walk.result.modelFiles.end());
    return walk.result;
}

FolderCheck checkFolder(const CheckOptions& options)
{
    FolderWalk walk = walkFolder(options.folder);
    const std::vector<std::string>& paths = walk.modelFiles;
    FolderCheck check;
    // Every slot exists before the workers start, so worker i writes only check.files[i] and no
    // lock is needed.
    check.files.resize(paths.size());
    std::function<void(size_t, size_t)> progress;
    if (options.progress)
        progress = [&](size_t done, size_t taken) {
            // Shows the path of the latest index handed out, or the first path when none has been
            // taken yet; with no paths, runOnWorkers never calls this.
            options.progress(done, paths.size(), paths[taken > 0 ? taken - 1 : 0]);
        };
    // The viewer's root is read once here rather than once per model.
    const std::string viewersRoot = configuredTextureRoot();
    runOnWorkers(
        paths.size(), options.workers,
        [&](size_t i) { check.files[i] = checkModelFile(paths[i], options, viewersRoot); }, progress);

    const std::map<TextureKey, TextureSource> sources = checkTextures(check.files, options.workers);
    for (FileAccount& file : check.files)
        addTextureProblems(file, sources);
    countTextures(sources, check.totals);

    // Unreadable entries join after the texture steps, which have no names from them, and before
    // the sort and the count, so they appear in path order and in the totals.
    for (FileAccount& account : walk.unreadable) {
        account.gameFolder = folderHolding(account.path);
        check.files.push_back(std::move(account));
    }
    std::sort(check.files.begin(), check.files.end(),
              [](const FileAccount& a, const FileAccount& b) { return a.path < b.path; });
    countFiles(check.files, check.totals);
    return check;
}

bool everythingIsWell(const FolderCheck& check)
{
    const CheckTotals& t = check.totals;
    // A check is well only when no file failed, every texture was found intact, every motion
    // reference resolved and no vertex was linked past its bone list.
    return t.failed == 0 && t.texturesMissing == 0 && t.texturesDamaged == 0 && t.unresolvedMotionReferences == 0 &&
           t.verticesPastBones == 0;
}

std::string settleNamedFolders(const char* textures, const char* meshes, const std::vector<std::string>& gamedata,
                               std::vector<std::string>& bases)
{
    // Checks --textures before --meshes and stops at the first bad one, naming the option and the
    // folder in the message; an option left null is not checked.
    const std::pair<const char*, const char*> named[] = {{"--textures", textures}, {"--meshes", meshes}};
    for (const auto& [option, folder] : named)
        if (folder) {
            const std::string why = folderProblem(folder);
            if (!why.empty())
                return std::string(option) + " " + folder + ": " + why;
        }
    std::string problem;
    // When both named folders pass, the result is whatever problem text settleBaseGameFolders sets
    // while filling bases.
    settleBaseGameFolders(gamedata, bases, problem);
    return problem;
}
