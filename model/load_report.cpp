/*
 * Builds the failure text and warnings that a LoadReport carries. Each helper formats printf-style
 * text of at most 511 characters. Every offset is named through atByte, so the text carries the
 * report's offsetScope.
 */
#include "model/load_report.h"

#include <cstdarg>
#include <cstdio>

static std::string formatText(const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

std::string atByte(const LoadReport& report, size_t offset)
{
    // Example: offset 120 under the compressed scope gives "byte 120 of the expanded data".
    return "byte " + std::to_string(offset) + report.offsetScope;
}

bool failAt(LoadReport& report, size_t offset, const char* format, ...)
{
    // The arguments are formatted only while no failure is recorded yet.
    if (report.failure.empty()) {
        va_list args;
        va_start(args, format);
        report.failure = formatText(format, args) + " at " + atByte(report, offset);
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

bool endAtDamagedTail(LoadReport& report, bool meshRead, size_t offset, size_t ignored,
                      const char* consequence, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The damage text is formatted first because failLoad and warnLoad take their own format and
    // arguments; it enters either one as a %s.
    const std::string damage = formatText(format, args);
    va_end(args);
    if (!meshRead)
        return failLoad(report, "%s at %s; no mesh comes before it", damage.c_str(),
                        atByte(report, offset).c_str());
    warnLoad(report, "ignored %zu bytes from %s to the end: %s%s", ignored,
             atByte(report, offset).c_str(), damage.c_str(), consequence);
    return true;
}
