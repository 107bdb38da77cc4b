// The one self-updating line on standard error that long runs of
// meshlark-info show while standard error is a terminal.
#pragma once

#include <cstddef>
#include <string>

// Columns of the terminal on standard error; 80 when it does not say.
unsigned terminalColumns();

// "DONE/TOTAL CURRENT" over the line before, cut from the left so that it
// never wraps.
void showProgress(size_t done, size_t total, const std::string& current);

// Clears the line, so that the next line printed stands alone.
void clearProgress();
