/*
 * Helpers that turn names and format strings into warning text.
 */
#include "formats/skeleton/skeleton_text.h"

#include <cstdarg>
#include <cstdio>

std::string formatted(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates longer text to fit the 512-byte buffer, so a warning is never longer
    // than 511 bytes.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string printableName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32)
            c = '?';
    return out;
}

std::string lowerCaseName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}
