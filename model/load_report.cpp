#include "model/load_report.h"

#include <cstdarg>
#include <cstdio>

static std::string formatText(const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

bool failAt(LoadReport& report, size_t offset, const char* format, ...)
{
    if (report.failure.empty()) {
        va_list args;
        va_start(args, format);
        report.failure = formatText(format, args) + " at byte " + std::to_string(offset);
        va_end(args);
    }
    return false;
}

bool failLoad(LoadReport& report, const char* format, ...)
{
    if (report.failure.empty()) {
        va_list args;
        va_start(args, format);
        report.failure = formatText(format, args);
        va_end(args);
    }
    return false;
}

void warnLoad(LoadReport& report, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report.warnings.push_back(formatText(format, args));
    va_end(args);
}
