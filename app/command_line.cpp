/*
 * Turns the viewer's arguments into a ViewerOptions record. parseViewerCommandLine walks argv in
 * order. --help and --version print and stop at once, other arguments starting with "--" go to
 * takeOption, which may consume the next argument as a value, and a bare argument becomes the
 * model path. Each problem is printed through usageProblem, whose false result ends the parse with
 * ExitError.
 */
#include "app/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kUsage =
    "usage: meshlark [OPTION...] MODEL\n"
    "Shows a model file of the X-Ray engine: OGF, object or orion msh.\n"
    "\n"
    "  --driver NAME     opengl, burnings, software or null (or the menu's letter a to f):\n"
    "                    skips the driver menu\n"
    "  --size WxH        the window's size (640x480)\n"
    "  --framed          start with the view of F\n"
    "  --gamedata DIR    a base game's gamedata folder, searched after the model's own\n"
    "                    (repeatable)\n"
    "  --motion NAME     play this motion of the model at start\n"
    "  --motions FILE    an editor motion file (.skl, .skls) to add (repeatable)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "In the window, H lists the keys.\n";

// Needs digits, an x or X, digits and nothing after: "800x600" passes, while "800x", "x600" and
// "800x600px" fail. Each side must lie from 64 to 16384.
bool parseSize(const char* text, unsigned& width, unsigned& height)
{
    char* end = nullptr;
    const unsigned long w = std::strtoul(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X'))
        return false;
    const char* second = end + 1;
    const unsigned long h = std::strtoul(second, &end, 10);
    if (end == second || *end != '\0')
        return false;
    if (w < 64 || h < 64 || w > 16384 || h > 16384)
        return false;
    width = static_cast<unsigned>(w);
    height = static_cast<unsigned>(h);
    return true;
}

// Always returns false, so a caller can report and fail in one return. The format takes one string
// argument.
bool usageProblem(const char* format, const char* argument)
{
    std::fprintf(stderr, "meshlark: ");
    std::fprintf(stderr, format, argument);
    std::fprintf(stderr, " (meshlark --help lists the options)\n");
    return false;
}

// Takes the option at argv[i] and its value, if it has one; false after
// printing the problem.
bool takeOption(int argc, char** argv, int& i, ViewerOptions& options)
{
    const char* option = argv[i];
    const bool takesValue = std::strcmp(option, "--driver") == 0 || std::strcmp(option, "--size") == 0 ||
                            std::strcmp(option, "--gamedata") == 0 || std::strcmp(option, "--motion") == 0 ||
                            std::strcmp(option, "--motions") == 0;
    // --framed takes no value, so it is settled before the value test.
    if (std::strcmp(option, "--framed") == 0) {
        options.framed = true;
        return true;
    }
    if (!takesValue)
        return usageProblem("unknown option %s", option);
    // A value-taking option as the last argument is an error.
    if (i + 1 >= argc)
        return usageProblem("%s needs a value", option);
    // Advancing i here makes the caller's loop skip the value. A value that itself starts with
    // "--" is still taken as the value.
    const char* value = argv[++i];
    // --driver, --size and --motion overwrite earlier values, while --gamedata and --motions add
    // to their lists.
    if (std::strcmp(option, "--driver") == 0)
        options.driver = value;
    else if (std::strcmp(option, "--size") == 0) {
        if (!parseSize(value, options.width, options.height))
            return usageProblem("--size takes WIDTHxHEIGHT, 64 to 16384 each, not %s", value);
    } else if (std::strcmp(option, "--gamedata") == 0)
        options.gamedata.push_back(value);
    else if (std::strcmp(option, "--motion") == 0)
        options.motion = value;
    else
        options.motions.push_back(value);
    return true;
}

}  // namespace

// The same text that --help prints.
const char* viewerUsageText() { return kUsage; }

CommandLineAction parseViewerCommandLine(int argc, char** argv, ViewerOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Options are handled in order, so an earlier error ends the parse before a later --help
        // is seen.
        if (std::strcmp(argument, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return CommandLineAction::ExitOk;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::printf("meshlark %s\n", MESHLARK_VERSION);
            return CommandLineAction::ExitOk;
        }
        if (std::strncmp(argument, "--", 2) == 0) {
            if (!takeOption(argc, argv, i, options))
                return CommandLineAction::ExitError;
            continue;
        }
        // A second bare argument is refused rather than replacing the first.
        if (!options.modelPath.empty()) {
            usageProblem("one model at a time: %s is a second one", argument);
            return CommandLineAction::ExitError;
        }
        options.modelPath = argument;
    }
    // Reached after every argument is taken. modelPath stays empty if no bare argument was given.
    return CommandLineAction::Run;
}
