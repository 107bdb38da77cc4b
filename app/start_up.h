// The program's run: banner, command line, texture root, model loading, DevIL,
// then the viewer, and the shutdown.
#pragma once

#include "app/run_context.h"

// The whole run; returns the exit code.
int runViewer(int argc, char** argv);
