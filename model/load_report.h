// What a load tells its caller besides the model: the reason it failed, and
// the warnings about parts of the file that were left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LoadReport {
    std::string failure;                // empty while the load is sound; the first failure wins
    std::vector<std::string> warnings;  // one line each, without the file name
    std::vector<uint32_t> recordsLeftOut;  // mesh records whose geometry cannot be drawn
};

// Records a failure found at a byte offset of the file, "<text> at byte N",
// unless one is recorded already. Always returns false, so readers can write
// `return failAt(report, offset, ...)`.
bool failAt(LoadReport& report, size_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Records a failure that belongs to no byte offset (capacity, memory, the file itself).
bool failLoad(LoadReport& report, const char* format, ...) __attribute__((format(printf, 2, 3)));

void warnLoad(LoadReport& report, const char* format, ...) __attribute__((format(printf, 2, 3)));
