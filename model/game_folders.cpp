/*
 * Looks up game-relative names across an ordered list of layers built from GameFolders: the
 * model's own folder (or its textures or meshes folder given in its place), the texture root for
 * textures only, then each base folder. findGameFile returns the first regular file it finds
 * across the layers, and gameFolderFiles lists one folder across all layers, where an earlier
 * layer hides a later file whose lower-cased name matches. The model's own folders come from
 * scanning its absolute path for components named gamedata or meshes. Base folders are the folders
 * given on the command line followed by the lines of a configuration file; each is checked,
 * replaced by its inner gamedata folder where that applies, and added once. Every path goes
 * through resolveGamePath before the file system sees it.
 */
#include "model/game_folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "model/game_path.h"

namespace fs = std::filesystem;

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string withSeparator(const std::string& folder)
{
    // An empty folder stays empty, so a name joined to it stays relative to the working directory.
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder;
    return folder + "/";
}

// Only A to Z are changed, so the bytes of non-ASCII names pass through as they are.
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool endsWithIgnoringCase(const std::string& text, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    // The size test comes first, so a name shorter than the suffix is never read before its start.
    return text.size() >= n && equalIgnoringAsciiCase(text.c_str() + text.size() - n, suffix);
}

fs::path workingDirectory()
{
    std::error_code error;
    const fs::path here = fs::current_path(error);
    // On failure the empty path leaves a relative path relative, since an empty path joined with p
    // is p.
    return error ? fs::path() : here;
}

// The path as one absolute, lexically normal path.
fs::path absoluteNormal(const std::string& path)
{
    fs::path absolute(path);
    if (absolute.is_relative())
        absolute = workingDirectory() / absolute;
    // Folds . and .. as text without touching the file system: "a/./b/../gamedata" becomes
    // "a/gamedata".
    return absolute.lexically_normal();
}

// An absolute folder given back relative to the working directory when the
// path it came from was relative, so that reasons read as the user wrote it.
std::string asGiven(const fs::path& folder, const std::string& from)
{
    if (fs::path(from).is_relative()) {
        // With a working directory of /home/u, /home/u/mod/gamedata reads "mod/gamedata"; an empty
        // result keeps the absolute form.
        const fs::path relative = folder.lexically_relative(workingDirectory());
        if (!relative.empty())
            return relative.string();
    }
    return folder.string();
}

// The nearest component of path (resolved) named name, the path itself
// included when withLast; empty when none is.
fs::path nearestNamed(const std::string& path, const char* name, bool withLast)
{
    // found is overwritten on every match, so the deepest match wins: in
    // /g/gamedata/m/gamedata/meshes/x.ogf it is /g/gamedata/m/gamedata.
    fs::path walked, found;
    const fs::path whole = absoluteNormal(resolveGamePath(path));
    const fs::path within = withLast ? whole : whole.parent_path();
    // An absolute path's first component is its root, so walked is absolute from the start.
    for (const fs::path& component : within) {
        walked /= component;
        if (equalIgnoringAsciiCase(component.c_str(), name))
            found = walked;
    }
    return found;
}

std::string ownPrefix(const GameFolders& folders, GameSubfolder subfolder)
{
    // A folder named explicitly for the subfolder takes the place of ownGamedata's subfolder.
    const std::string& named = subfolder == GameSubfolder::Textures ? folders.ownTextures : folders.ownMeshes;
    if (!named.empty())
        return withSeparator(named);
    // An empty prefix tells gameLayers to leave the own layer out.
    if (folders.ownGamedata.empty())
        return "";
    return withSeparator(folders.ownGamedata) + (subfolder == GameSubfolder::Textures ? "textures/" : "meshes/");
}

std::string joinedWith(const std::string& prefix, const std::string& name)
{
    // Joined as strings, so the texture root, which is not given a separator, acts as a plain
    // prefix.
    return resolveGamePath(prefix + name);
}

// The configuration file's lines that name folders, with their line numbers.
std::vector<std::pair<int, std::string>> configuredFolderLines(const std::string& file)
{
    std::vector<std::pair<int, std::string>> lines;
    std::ifstream in(file);
    std::string line;
    // Skipped lines are counted as well, so a reported number matches the line in an editor.
    for (int number = 1; std::getline(in, line); ++number) {
        // Spaces, tabs and carriage returns are trimmed, so CRLF files work, and a # after leading
        // blanks still marks a comment line.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const size_t last = line.find_last_not_of(" \t\r");
        lines.emplace_back(number, line.substr(first, last - first + 1));
    }
    return lines;
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    // With HOME unset, configuredPath leaves a relative line relative to the working directory,
    // and "~" becomes "", which folderProblem reports as an empty folder name.
    return home ? home : "";
}

// A configured line as a path: ~/ and relative lines are under the home folder.
std::string configuredPath(const std::string& line)
{
    if (line == "~")
        return homeFolder();
    // rfind at position 0 only tests for the prefix.
    if (line.rfind("~/", 0) == 0)
        return withSeparator(homeFolder()) + line.substr(2);
    // configuredFolderLines never yields a blank line, so line[0] exists.
    if (line[0] == '/')
        return line;
    return withSeparator(homeFolder()) + line;
}

// A folder given as the game's folder rather than its gamedata folder stands
// for the gamedata folder inside it.
std::string gamedataWithin(const std::string& folder)
{
    // A folder that already holds textures or meshes is itself the gamedata folder; only otherwise
    // is an inner gamedata folder tried, and failing that the folder is kept as given.
    if (isFolder(resolveGamePath(withSeparator(folder) + "textures")) ||
        isFolder(resolveGamePath(withSeparator(folder) + "meshes")))
        return folder;
    const std::string inner = resolveGamePath(withSeparator(folder) + "gamedata");
    return isFolder(inner) ? inner : folder;
}

// Adds a base folder once; false with the problem when it does not exist.
bool addBase(const std::string& given, const std::string& from, std::vector<std::string>& bases,
             std::string& problem)
{
    // The check runs on the string as given, and from tells the user whether it came from
    // --gamedata or from a configuration line.
    const std::string why = folderProblem(given);
    if (!why.empty()) {
        problem = from + given + ": " + why;
        return false;
    }
    const std::string folder = gamedataWithin(resolveGamePath(given));
    // Compared after resolution and after the gamedata step, so a folder named twice keeps its
    // first place.
    if (std::find(bases.begin(), bases.end(), folder) == bases.end())
        bases.push_back(folder);
    return true;
}

}  // namespace

std::string baseLayerLabel(const std::string& gamedata) { return "base game folder " + gamedata; }

std::string textureRootLabel(const std::string& root) { return "texture root " + root; }

std::vector<GameLayer> gameLayers(const GameFolders& folders, GameSubfolder subfolder)
{
    std::vector<GameLayer> layers;
    const std::string own = ownPrefix(folders, subfolder);
    if (!own.empty())
        layers.push_back(GameLayer{GameLayerKind::Own, own, ""});
    // Added even when textureRoot is "", which stands for the working directory.
    if (subfolder == GameSubfolder::Textures && folders.withTextureRoot)
        layers.push_back(GameLayer{GameLayerKind::TextureRoot, folders.textureRoot,
                                   textureRootLabel(folders.textureRoot)});
    for (const std::string& base : folders.bases)
        layers.push_back(GameLayer{GameLayerKind::Base,
                                   withSeparator(base) + (subfolder == GameSubfolder::Textures ? "textures/" : "meshes/"),
                                   baseLayerLabel(base)});
    return layers;
}

GameFile findGameFile(const GameFolders& folders, GameSubfolder subfolder, const std::string& name)
{
    GameFile file;
    std::vector<std::string> looked;
    for (const GameLayer& layer : gameLayers(folders, subfolder)) {
        const std::string path = joinedWith(layer.prefix, name);
        // Two layers may be one folder (a base given that is the model's own).
        if (std::find(looked.begin(), looked.end(), path) != looked.end())
            continue;
        looked.push_back(path);
        file.tried += (file.tried.empty() ? "" : ", nor ") + path;
        if (isRegularFile(path)) {
            file.path = path;
            file.found = true;
            file.kind = layer.kind;
            file.layer = layer.label;
            return file;
        }
    }
    // On a miss path holds the first layer's candidate, so a reason can name where the file was
    // expected.
    file.path = looked.empty() ? "" : looked.front();
    return file;
}

std::vector<GameFile> gameFolderFiles(const GameFolders& folders, GameSubfolder subfolder, const std::string& folder,
                                      const char* extension, std::string& tried)
{
    std::vector<std::pair<std::string, GameFile>> byName;  // lower-case name, file
    std::vector<std::string> looked;
    tried.clear();
    for (const GameLayer& layer : gameLayers(folders, subfolder)) {
        std::string path = joinedWith(layer.prefix, folder);
        // An empty join is opened as the working directory.
        if (path.empty())
            path = ".";
        if (std::find(looked.begin(), looked.end(), path) != looked.end())
            continue;
        looked.push_back(path);
        tried += (tried.empty() ? "" : ", nor ") + path;
        DIR* dir = ::opendir(path.c_str());
        // A layer without the folder adds nothing, but tried still names it.
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const std::string full = withSeparator(path) + name;
            // A file named only the extension, such as ".ogf", is excluded by the length test.
            if (name.size() <= std::char_traits<char>::length(extension) || !endsWithIgnoringCase(name, extension) ||
                !isRegularFile(full))
                continue;
            const std::string key = asciiLower(name);
            // Layers are walked first to last, so the first file seen under a key wins; within one
            // folder that depends on readdir's order, which is unspecified.
            if (std::any_of(byName.begin(), byName.end(), [&](const auto& known) { return known.first == key; }))
                continue;
            GameFile file;
            file.path = full;
            file.found = true;
            file.kind = layer.kind;
            file.layer = layer.label;
            file.tried = full;
            byName.emplace_back(key, file);
        }
        ::closedir(dir);
    }
    // Sorted by file name as bytes, so upper case comes first: "B.ogf" before "a.ogf". rfind
    // always finds the separator that withSeparator added.
    std::sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) {
        const std::string nameA = a.second.path.substr(a.second.path.rfind('/') + 1);
        const std::string nameB = b.second.path.substr(b.second.path.rfind('/') + 1);
        return nameA != nameB ? nameA < nameB : a.first < b.first;
    });
    std::vector<GameFile> files;
    for (auto& entry : byName)
        files.push_back(std::move(entry.second));
    return files;
}

std::string gamedataFolderOf(const std::string& path)
{
    const fs::path found = nearestNamed(path, "gamedata", true);
    return found.empty() ? "" : asGiven(found, path);
}

std::string meshesFolderAbove(const std::string& modelPath)
{
    const fs::path found = nearestNamed(modelPath, "meshes", false);
    return found.empty() ? "" : asGiven(found, modelPath);
}

GameFolders gameFoldersForModel(const std::string& modelPath, const std::vector<std::string>& bases)
{
    GameFolders folders;
    // The model file itself is never its gamedata folder.
    const fs::path gamedata = nearestNamed(modelPath, "gamedata", false);
    if (!gamedata.empty())
        folders.ownGamedata = asGiven(gamedata, modelPath);
    else
        folders.ownMeshes = meshesFolderAbove(modelPath);
    folders.bases = bases;
    return folders;
}

std::string gamedataConfigFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and the home folder is used instead.
    if (config && config[0] == '/')
        return std::string(config) + "/meshlark/gamedata";
    const std::string home = homeFolder();
    return home.empty() ? "" : home + "/.config/meshlark/gamedata";
}

std::string folderProblem(const std::string& path)
{
    // Checked before resolution, since an empty name would otherwise stat some other path.
    if (path.empty())
        return "an empty folder name";
    const std::string resolved = resolveGamePath(path);
    struct stat info;
    if (::stat(resolved.c_str(), &info) != 0)
        return "no such folder";
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    return "";
}

bool settleBaseGameFolders(const std::vector<std::string>& given, std::vector<std::string>& bases,
                           std::string& problem)
{
    // The given folders come before the configured ones; the first failure stops the loop and
    // leaves bases filled only that far.
    bases.clear();
    for (const std::string& folder : given)
        if (!addBase(folder, "--gamedata ", bases, problem))
            return false;
    const std::string config = gamedataConfigFile();
    // A configuration file that does not exist is not an error.
    if (config.empty() || !isRegularFile(config))
        return true;
    for (const auto& [number, line] : configuredFolderLines(config))
        if (!addBase(configuredPath(line), config + " line " + std::to_string(number) + ": ", bases, problem))
            return false;
    return true;
}
