// The outside programs of the glTF checks: node with the npm packages that
// the test setup installs into tests/gltf/node_modules (tools/setup.sh
// --test), and Chromium.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"

// The folder of the checks' scripts and Node packages.
std::string gltfChecksFolder();

// The program's path when it is on PATH, else "".
std::string programOnPath(const std::string& name);

// "" when node and the validator package are there, else what is missing.
std::string validatorCommandProblem();

// node validate.mjs over the files (tests/gltf/validate.mjs).
ProgramRun runValidator(const std::vector<std::string>& files);
