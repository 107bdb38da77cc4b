/*
 * Draws one self-overwriting progress line on standard error, fitted to the terminal width read
 * through ioctl.
 */
#include "info/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "textures/texture_preparation.h"

unsigned terminalColumns()
{
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

void showProgress(size_t done, size_t total, const std::string& current)
{
    const std::string count = std::to_string(done) + "/" + std::to_string(total) + " ";
    const size_t columns = terminalColumns();
    // With 80 columns and the count "3/10 " (5 characters), room is 74, and a 100-character name
    // becomes "..." plus its last 71 characters.
    const size_t room = columns > count.size() + 4 ? columns - count.size() - 1 : 0;
    // A name with a line break in it would break the line.
    std::string shown = oneLineText(current);
    if (shown.size() > room)
        shown = "..." + shown.substr(shown.size() - (room > 3 ? room - 3 : 0));
    std::fprintf(stderr, "\r\033[K%s%s", count.c_str(), shown.c_str());
    std::fflush(stderr);
}

void clearProgress()
{
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}
