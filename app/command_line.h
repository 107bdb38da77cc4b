// The viewer's command line: options first, then the model path.
//
//   meshlark [OPTION...] MODEL
//
// Every option is parsed here into one record; what each one does is up to
// the part of the viewer it concerns. An argument that starts with "--" and
// names no option is an error, never a model path (a model whose name starts
// with "--" is reached as ./--name).
#pragma once

#include <string>
#include <vector>

struct ViewerOptions {
    std::string modelPath;
    std::string driver;                 // --driver NAME: a name or the menu's letter; empty: ask
    unsigned width = 640, height = 480; // --size WxH
    bool framed = false;                // --framed: start with F's view
    std::vector<std::string> gamedata;  // --gamedata DIR, in the order given
    std::string motion;                 // --motion NAME: play it at start
    std::vector<std::string> motions;   // --motions FILE: editor motion files
};

enum class CommandLineAction {
    Run,       // options hold a model to show
    ExitOk,    // --help or --version printed what was asked
    ExitError, // the problem was printed; exit code 1
};

// Parses argv into options. --help and --version print to standard output;
// a usage problem prints one line on standard error.
CommandLineAction parseViewerCommandLine(int argc, char** argv, ViewerOptions& options);

// The usage text of --help.
const char* viewerUsageText();
