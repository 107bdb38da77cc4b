// Running the real programs from tests, and scratch folders for their files.
#pragma once

#include <string>
#include <vector>

#include "writers/model_writer.h"

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::string workDir;             // empty: the test's own
    std::string input;               // written to standard input, then closed
    std::vector<std::string> env;    // extra NAME=value entries
    int timeoutSeconds = 60;
};

// Runs argv[0] with the arguments and waits for it; kills it after the timeout.
ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// Starts argv[0] in the background, its standard output and error going to
// the two files; the input is written and closed at once. Returns the
// process id, or -1.
int startProgram(const std::vector<std::string>& argv, const ProgramOptions& options,
                 const std::string& outPath, const std::string& errPath);

// Waits up to timeoutSeconds for a started program and returns its exit code:
// -1 when it ended by a signal or had to be killed after the timeout.
int waitProgram(int pid, int timeoutSeconds);

// A fresh folder under /tmp, removed with everything in it at the end of scope.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Makes folder the working directory until the end of scope, then goes back.
struct InWorkingDirectory {
    explicit InWorkingDirectory(const std::string& folder);
    ~InWorkingDirectory();
    InWorkingDirectory(const InWorkingDirectory&) = delete;
    InWorkingDirectory& operator=(const InWorkingDirectory&) = delete;
    std::string previous;
};

// Writes bytes to a file, creating the folders on its way.
void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
