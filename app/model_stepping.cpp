#include "app/model_stepping.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/camera_modes.h"
#include "app/run_context.h"
#include "app/walk_mode.h"
#include "model/game_path.h"

namespace {

std::string nameOf(const std::string& path) { return path.substr(folderOf(path).size()); }

// Follows links: a link to a model file steps like the file.
bool isRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The loaded model takes the shown one's place.
void showSteppedModel(Viewer& viewer, ModelContainer& loaded, const std::string& path)
{
    stopPlayback(viewer.playback, viewer.scene);
    moveModelContents(loaded, viewer.model);
    // Texture names of the new model are looked up the way start-up looks
    // them up for its model.
    settleTextureRoot();
    replaceModelInScene(viewer.scene, viewer.model, viewer.builder, path.c_str());
    renewCollisionData(viewer.scene);
    frameModel(viewer.scene, viewer.keys);
    viewer.modelPath = path;
    viewer.facts = modelFacts(viewer.model, viewer.scene.textureHandles);
    viewer.state.nextPicture = 1;
    viewer.state.shownFps = -1;  // the caption names the new path at the next frame
}

}  // namespace

std::string folderOf(const std::string& path)
{
    const size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::vector<std::string> modelFilesIn(const std::string& folder, std::string& problem)
{
    std::vector<std::string> names;
    std::string onDisk = resolveGamePath(folder.empty() ? "." : folder);
    if (onDisk.empty() || onDisk.back() != '/')
        onDisk += '/';
    DIR* dir = ::opendir(onDisk.c_str());
    if (!dir) {
        problem = systemErrorText(errno);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (isModelFileName(name) && isRegularFile(onDisk + name))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string steppedName(const std::vector<std::string>& names, const std::string& current, int step)
{
    if (names.empty())
        return "";
    const size_t count = names.size();
    const auto at = std::lower_bound(names.begin(), names.end(), current);
    const size_t position = static_cast<size_t>(at - names.begin());
    const bool listed = at != names.end() && *at == current;
    if (step > 0)
        return names[listed ? (position + 1) % count : position % count];
    return names[(position + count - 1) % count];
}

void stepModel(Viewer& viewer, int step)
{
    const std::string folder = folderOf(viewer.steppedPath);
    std::string problem;
    const std::vector<std::string> names = modelFilesIn(folder, problem);
    if (names.empty()) {
        const std::string shown = folder.empty() ? "." : folder;
        if (!problem.empty())
            std::fprintf(stderr, "meshlark: %s: %s\n", shown.c_str(), problem.c_str());
        else
            std::fprintf(stderr, "meshlark: %s: no model files\n", shown.c_str());
        return;
    }
    // The name the last file has on disk, which may differ in case from the
    // one it was opened by.
    const std::string current = nameOf(resolveGamePath(viewer.steppedPath));
    const std::string path = folder + steppedName(names, current, step);
    viewer.steppedPath = path;
    LoadResult loaded = loadWithReport(path.c_str());
    if (loaded.model)
        showSteppedModel(viewer, *loaded.model, path);
}
