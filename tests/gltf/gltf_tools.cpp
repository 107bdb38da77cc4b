/*
 * Finds the outside programs that the glTF checks need and runs the validator script under node.
 * programOnPath searches PATH entries for an executable, validatorCommandProblem reports a missing
 * node or validator package before a test relies on them, and runValidator builds the node command
 * line and runs it in the checks folder.
 */
#include "tests/gltf/gltf_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string gltfChecksFolder() { return MESHLARK_GLTF_CHECKS; }

std::string programOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // Without PATH, only /usr/bin and /bin are searched.
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry means the current folder, as shells treat it.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

std::string validatorCommandProblem()
{
    if (programOnPath("node").empty())
        return "node is not installed (tools/setup.sh --test installs it)";
    struct stat info;
    if (::stat((gltfChecksFolder() + "/node_modules/gltf-validator/package.json").c_str(), &info) != 0)
        return "the npm package gltf-validator is not installed in " + gltfChecksFolder() +
               " (tools/setup.sh --test installs it)";
    return "";
}

ProgramRun runValidator(const std::vector<std::string>& files)
{
    std::vector<std::string> argv = {programOnPath("node"), gltfChecksFolder() + "/validate.mjs"};
    argv.insert(argv.end(), files.begin(), files.end());
    ProgramOptions options;
    options.workDir = gltfChecksFolder();
    // Validating many files may take long, so the limit is 600 seconds.
    options.timeoutSeconds = 600;
    return runProgram(argv, options);
}
