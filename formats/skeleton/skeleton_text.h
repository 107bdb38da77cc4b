// Texts of the skeleton readers' warnings.
#pragma once

#include <string>

// printf into a string (up to 511 bytes).
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name from a file as it may stand in a one-line warning: bytes below 32
// (line breaks among them) become '?'.
std::string printableName(const std::string& name);

// The name with ASCII letters in lower case: the key under which names that
// are equal but for case meet.
std::string lowerCaseName(const std::string& name);
