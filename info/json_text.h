// JSON strings for meshlark-info's output.
#pragma once

#include <string>

// The text as a quoted JSON string. Names in model files and file names are
// byte strings of no known encoding: well-formed UTF-8 is kept, every other
// byte outside printable ASCII is written as \u00XX (its Latin-1 reading),
// so the result is always valid JSON.
std::string jsonString(const std::string& text);
