/*
 * Gives window tests a private X server: XSession starts Xvfb, which reports a free display number
 * through a pipe, and stops it at the end of scope. ViewerProcess launches the viewer on that
 * display, answering its driver menu through standard input. Helpers run xdotool on the display to
 * find, focus, key and drag the viewer's window, read window properties through Xlib, and take
 * screenshots with ImageMagick's import as PPM to compare pixel by pixel. The waiting helpers poll
 * every 150 ms until a condition holds or a deadline passes. KeptPictures stores pictures so that
 * a failed test can write them out as PNG files.
 */
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines None, a name gtest uses.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Absolute paths are used because runProgram runs children with execv, which does not search PATH.
const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXdotool = "/usr/bin/xdotool";
const char* const kImport = "/usr/bin/import";
const char* const kConvert = "/usr/bin/convert";
// The server hands out its display number on this descriptor.
const int kDisplayFd = 3;
// How long readDisplayNumber waits for the server's first line.
const int kServerStartSeconds = 60;
const auto kPollInterval = std::chrono::milliseconds(150);

Clock::time_point deadlineIn(int seconds) { return Clock::now() + std::chrono::seconds(seconds); }

void waitAMoment() { std::this_thread::sleep_for(kPollInterval); }

// Runs in the forked child: standard input comes from /dev/null, output and errors go to the log,
// and the display pipe ends up on descriptor 3, the number given to -displayfd.
[[noreturn]] void execServer(int displayFd, const std::string& logPath)
{
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    // When the pipe already is descriptor 3, dup2 onto itself would keep its close-on-exec flag,
    // so the flag is cleared directly; otherwise dup2 makes a copy without it.
    if (displayFd == kDisplayFd)
        ::fcntl(kDisplayFd, F_SETFD, 0);
    else
        ::dup2(displayFd, kDisplayFd);
    // A screen larger than the window; no auto-repeat within a test's time;
    // no reset when the last client leaves, so that settings stay.
    ::execl(kXvfb, "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            "-noreset", "-ardelay", "60000", static_cast<char*>(nullptr));
    ::_exit(127);
}

// The display number the server writes once it accepts clients, or -1.
int readDisplayNumber(int fd)
{
    std::string text;
    const auto deadline = deadlineIn(kServerStartSeconds);
    // Reads until a newline arrives, the pipe ends, or the 60 seconds pass; -displayfd writes the
    // number followed by a newline.
    while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd ready = {fd, POLLIN, 0};
        // A poll timeout or interruption just loops back to check the deadline.
        if (::poll(&ready, 1, 200) <= 0)
            continue;
        char buffer[32];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    // Text without a newline, such as part of a number at end of file, counts as a failure.
    if (text.empty() || text.find('\n') == std::string::npos)
        return -1;
    // atoi stops at the newline, so "1\n" gives 1.
    return std::atoi(text.c_str());
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutLineEnd(std::string text)
{
    // Every trailing \n and \r is stripped, so "title\r\n" becomes "title".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Every line of a tool's output that is not empty.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// True only when xdotool exits with 0 within runOnDisplay's timeout.
bool runXdotool(const XSession& x, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{kXdotool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runOnDisplay(x, argv).exitCode == 0;
}

// Skips white space and comment lines between the fields of a PPM header.
void skipPpmSpace(const std::string& data, size_t& at)
{
    // A '#' jumps to the newline ending the comment, which the next pass consumes as white space;
    // a comment with no newline ends the data.
    while (at < data.size()) {
        if (data[at] == '#')
            at = data.find('\n', at);
        else if (std::isspace(static_cast<unsigned char>(data[at])))
            ++at;
        else
            return;
        if (at == std::string::npos)
            at = data.size();
    }
}

long readPpmNumber(const std::string& data, size_t& at)
{
    skipPpmSpace(data, at);
    long value = 0;
    // The value < 100000 condition bounds the number: digits "1234567" give 123456 and leave the
    // "7" unread; a non-digit gives 0 without moving.
    while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at])) && value < 100000)
        value = value * 10 + (data[at++] - '0');
    return value;
}

// A binary PPM (P6) with 8 bits per channel, as import writes it.
Screenshot parsePpm(const std::string& data)
{
    Screenshot shot;
    if (data.compare(0, 2, "P6") != 0)
        return shot;
    size_t at = 2;
    const long width = readPpmNumber(data, at);
    const long height = readPpmNumber(data, at);
    const long maxValue = readPpmNumber(data, at);
    // P6 puts exactly one white-space byte between the maximum value and the pixels, so only one
    // is skipped; skipping more could swallow pixel bytes that happen to equal white space.
    ++at;  // the one white space character before the pixels
    // A 640 x 480 picture needs 921600 bytes.
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // at can be one past data.size() after the skip above, so it is checked before data.size() -
    // at is computed; every failure returns a default Screenshot, which counts as empty.
    if (maxValue != 255 || width <= 0 || height <= 0 || at > data.size() || data.size() - at < size)
        return shot;
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(at + size));
    return shot;
}

bool looksSame(const Screenshot& a, const Screenshot& b)
{
    // Pictures look the same when under 0.05% of pixels differ beyond differingFraction's default
    // tolerance: for 640 x 480, at most 153 pixels.
    return !a.empty() && !b.empty() && differingFraction(a, b) < 0.0005;
}

}  // namespace

XSession::XSession()
{
    int pipeFds[2];
    // Both pipe ends are close-on-exec, so Xvfb keeps only the write end that execServer places on
    // descriptor 3.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        failure = "no pipe for the display number";
        return;
    }
    const std::string logPath = files.file("xvfb.log");
    const pid_t pid = ::fork();
    if (pid == 0)
        execServer(pipeFds[1], logPath);
    ::close(pipeFds[1]);
    // serverPid is -1 when fork fails, and the destructor then does nothing.
    serverPid = pid;
    // The parent's write end is closed first, so a server that dies early makes read return 0 and
    // the wait end at once instead of after the full minute.
    const int number = pid > 0 ? readDisplayNumber(pipeFds[0]) : -1;
    ::close(pipeFds[0]);
    if (number < 0) {
        // The server log is kept in failure so a test can show why Xvfb did not start; display
        // stays empty.
        failure = "Xvfb did not start: " + readWholeFile(logPath);
        return;
    }
    // Display number 5 gives ":5".
    display = ":" + std::to_string(number);
}

XSession::~XSession()
{
    if (serverPid <= 0)
        return;
    ::kill(serverPid, SIGTERM);
    // SIGTERM comes first; waitProgram then reaps the server and kills it with SIGKILL if it is
    // still running after 30 seconds.
    waitProgram(serverPid, 30);
}

ProgramRun runOnDisplay(const XSession& x, const std::vector<std::string>& argv, int timeoutSeconds)
{
    ProgramOptions options;
    // execChild applies this with putenv, replacing any DISPLAY the test process has.
    options.env = {"DISPLAY=" + x.display};
    options.timeoutSeconds = timeoutSeconds;
    return runProgram(argv, options);
}

ViewerProcess::ViewerProcess(const XSession& x, const std::string& workDir,
                             const std::string& modelPath, char driverLetter,
                             const std::vector<std::string>& env)
{
    ProgramOptions run;
    run.workDir = workDir;
    // The driver letter and a newline answer the viewer's menu on standard input.
    run.input = std::string(1, driverLetter) + "\n";
    if (driverLetter == 'a')
        run.env.push_back("LSAN_OPTIONS=detect_leaks=0");
    run.env.insert(run.env.end(), env.begin(), env.end());
    // DISPLAY goes last, and putenv applies the entries in order, so it wins over any DISPLAY in
    // the caller's env.
    run.env.push_back("DISPLAY=" + x.display);
    // The viewer's output and errors go to the files "out" and "err" in the output folder.
    pid = startProgram({MESHLARK_BIN, modelPath}, run, output.file("out"), output.file("err"));
    // When startProgram returns -1, running is false, so waitForExit and the destructor only
    // return the stored exitCode.
    running = pid > 0;
}

ViewerProcess::~ViewerProcess()
{
    // With a zero timeout, waitProgram kills a viewer that is still running on its first check, so
    // destruction never waits.
    if (running)
        waitForExit(0);
}

int ViewerProcess::waitForExit(int timeoutSeconds)
{
    // Only the first call waits; later calls return the stored code.
    if (running) {
        exitCode = waitProgram(pid, timeoutSeconds);
        running = false;
    }
    return exitCode;
}

// The file is read again on every call, so repeated calls see output as it grows.
std::string ViewerProcess::out() const { return readWholeFile(output.file("out")); }

std::string ViewerProcess::err() const { return readWholeFile(output.file("err")); }

std::string findViewerWindow(const XSession& x, int timeoutSeconds)
{
    // The windows at depth 0, the root, are listed first so the search below can skip them; the
    // empty name pattern matches any window name.
    const std::vector<std::string> roots =
        linesOf(runOnDisplay(x, {kXdotool, "search", "--maxdepth", "0", "--name", ""}).out);
    const auto deadline = deadlineIn(timeoutSeconds);
    do {
        // Depth 1 lists the root window too; without a window manager the
        // viewer's window is its direct child.
        const ProgramRun found = runOnDisplay(
            x, {kXdotool, "search", "--onlyvisible", "--maxdepth", "1", "--name", ""});
        // The first visible window that is not a root is taken as the viewer's; with several,
        // whichever xdotool lists first wins.
        for (const std::string& window : linesOf(found.out))
            if (std::find(roots.begin(), roots.end(), window) == roots.end())
                return window;
        waitAMoment();
    } while (Clock::now() < deadline);
    // An empty string means no window appeared in time.
    return "";
}

bool focusWindow(const XSession& x, const std::string& window)
{
    // --sync makes xdotool wait until the focus has actually moved.
    return runXdotool(x, {"windowfocus", "--sync", window});
}

std::string windowTitle(const XSession& x, const std::string& window)
{
    return withoutLineEnd(runOnDisplay(x, {kXdotool, "getwindowname", window}).out);
}

std::string waitForTitle(const XSession& x, const std::string& window, const std::string& prefix,
                         int timeoutSeconds)
{
    const auto deadline = deadlineIn(timeoutSeconds);
    do {
        const std::string title = windowTitle(x, window);
        // Compares only the prefix's length: "larkmesh: cube" matches "larkmesh:", and a shorter
        // title fails.
        if (title.compare(0, prefix.size(), prefix) == 0)
            return title;
        waitAMoment();
    } while (Clock::now() < deadline);
    return "";
}

std::string showViewerWindow(const XSession& x, int timeoutSeconds)
{
    const std::string window = findViewerWindow(x, timeoutSeconds);
    // Each step has its own full timeout, so the total wait can be about twice timeoutSeconds.
    if (window.empty() || !focusWindow(x, window))
        return "";
    // The window is returned only once its title starts with "larkmesh:".
    if (waitForTitle(x, window, "larkmesh:", timeoutSeconds).empty())
        return "";
    return window;
}

bool sendKey(const XSession& x, const std::string& window, const std::string& key)
{
    // key sends a press and a release; holdKey and releaseKey send them separately so a key can
    // stay down.
    return runXdotool(x, {"key", "--window", window, key});
}

bool holdKey(const XSession& x, const std::string& window, const std::string& key)
{
    return runXdotool(x, {"keydown", "--window", window, key});
}

bool releaseKey(const XSession& x, const std::string& window, const std::string& key)
{
    return runXdotool(x, {"keyup", "--window", window, key});
}

namespace {

// An X connection for the scope of one helper.
struct DisplayConnection {
    // XOpenDisplay gives null when it cannot connect, so every helper checks display before use.
    explicit DisplayConnection(const XSession& x) : display(XOpenDisplay(x.display.c_str())) {}
    ~DisplayConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    Display* display;
};

// xdotool prints window ids in decimal; text that is not a number gives 0.
Window windowId(const std::string& window) { return std::strtoul(window.c_str(), nullptr, 10); }

}  // namespace

WindowProperty windowProperty(const XSession& x, const std::string& window, const std::string& name)
{
    WindowProperty property;
    DisplayConnection connection(x);
    if (!connection.display)
        return property;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(connection.display, name.c_str(), False);
    // Reads up to 65536 units from offset 0 without deleting the property; a returned type of 0
    // means the window has no such property.
    if (XGetWindowProperty(connection.display, windowId(window), atom, 0, 65536, False, AnyPropertyType,
                           &type, &format, &items, &left, &data) == Success &&
        type != 0) {
        char* typeName = XGetAtomName(connection.display, type);
        property.type = typeName;
        XFree(typeName);
        // The byte length is items times format / 8: five items of format 8 give five bytes.
        property.bytes.assign(reinterpret_cast<char*>(data), items * static_cast<unsigned long>(format / 8));
    }
    if (data)
        XFree(data);
    return property;
}

std::string windowNameAsUtf8(const XSession& x, const std::string& window)
{
    DisplayConnection connection(x);
    XTextProperty property;
    if (!connection.display || !XGetWMName(connection.display, windowId(window), &property))
        return "";
    char** list = nullptr;
    int count = 0;
    std::string name;
    // Xutf8TextPropertyToTextList returns Success or a positive count of characters it could not
    // convert, so >= Success also accepts partial conversions; only the first string is kept.
    if (Xutf8TextPropertyToTextList(connection.display, &property, &list, &count) >= Success && count > 0)
        name = list[0];
    if (list)
        XFreeStringList(list);
    // property.value was allocated by XGetWMName and is freed on every path after it succeeds.
    XFree(property.value);
    return name;
}

bool setKeyRepeat(const XSession& x, int delayMs, int intervalMs)
{
    DisplayConnection connection(x);
    if (!connection.display)
        return false;
    // Auto-repeat is switched on before the rate is set; the server was started with -ardelay
    // 60000 in execServer.
    XAutoRepeatOn(connection.display);
    const bool set = XkbSetAutoRepeatRate(connection.display, XkbUseCoreKbd, static_cast<unsigned>(delayMs),
                                          static_cast<unsigned>(intervalMs));
    // XSync sends the request and waits for the server, so the new rate is in force when this
    // returns.
    XSync(connection.display, False);
    return set;
}

bool dragMouse(const XSession& x, const std::string& window, int button, int dx, int dy)
{
    const std::string pressed = std::to_string(button);
    // The pointer starts at window coordinate (320, 240) before the button is pressed.
    if (!runXdotool(x, {"mousemove", "--window", window, "320", "240"}) ||
        !runXdotool(x, {"mousedown", "--window", window, pressed}))
        return false;
    const int steps = 8;
    for (int step = 0; step < steps; ++step) {
        // Eight steps of dx / steps each, by integer division: dx 100 moves 12 per step, 96 in
        // all, and dx 5 moves nothing; the results of these moves do not affect the return value.
        runXdotool(x, {"mousemove_relative", "--", std::to_string(dx / steps), std::to_string(dy / steps)});
        waitAMoment();
    }
    return runXdotool(x, {"mouseup", "--window", window, pressed});
}

bool closeWindow(const XSession& x, const std::string& window)
{
    DisplayConnection connection(x);
    Display* display = connection.display;
    if (!display)
        return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    // This is the WM_PROTOCOLS client message carrying WM_DELETE_WINDOW that asks a window to
    // close.
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window; a nonzero status
    // only means the event was sent, not that the viewer handled it.
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    return sent != 0;
}

Rgb Screenshot::at(int x, int y) const
{
    // Pixels are stored row by row with three bytes each: (2, 1) in a picture 4 wide starts at (1
    // * 4 + 2) * 3 = 18.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
}

Screenshot takeScreenshot(const XSession& x, const std::string& window)
{
    // import writes the window as 8-bit PPM to standard output; a failed run gives no output,
    // which parsePpm turns into an empty Screenshot.
    return parsePpm(runOnDisplay(x, {kImport, "-window", window, "-depth", "8", "ppm:-"}).out);
}

Screenshot settledScreenshot(const XSession& x, const std::string& window, int timeoutSeconds)
{
    // Three pictures alike in a row: the last frame drawn before the first one
    // is still the one shown after the third.
    const auto deadline = deadlineIn(timeoutSeconds);
    Screenshot previous = takeScreenshot(x, window);
    // alike counts consecutive matching pictures, the first one included.
    int alike = 1;
    while (Clock::now() < deadline) {
        waitAMoment();
        Screenshot current = takeScreenshot(x, window);
        // Any difference, or an empty picture, restarts the count at 1.
        alike = looksSame(previous, current) ? alike + 1 : 1;
        if (alike == 3)
            return current;
        previous = std::move(current);
    }
    // An empty Screenshot means the picture did not settle in time.
    return Screenshot{};
}

Screenshot waitForScreenshot(const XSession& x, const std::string& window,
                             const std::function<bool(const Screenshot&)>& condition,
                             int timeoutSeconds)
{
    const auto deadline = deadlineIn(timeoutSeconds);
    Screenshot shot = takeScreenshot(x, window);
    // The last picture is returned even when the condition never held, so callers must check it
    // again.
    while (!(!shot.empty() && condition(shot)) && Clock::now() < deadline) {
        waitAMoment();
        shot = takeScreenshot(x, window);
    }
    return shot;
}

double differingFraction(const Screenshot& a, const Screenshot& b, int tolerance)
{
    // Different sizes, or an empty first picture, count as entirely different: 1.0.
    if (a.width != b.width || a.height != b.height || a.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t pixel = 0; pixel < a.rgb.size(); pixel += 3)
        for (size_t channel = 0; channel < 3; ++channel)
            if (std::abs(a.rgb[pixel + channel] - b.rgb[pixel + channel]) > tolerance) {
                ++differing;
                break;
            }
    // 30 differing pixels in a 10 x 10 picture give 0.3.
    return static_cast<double>(differing) / (static_cast<double>(a.width) * a.height);
}

double pixelFraction(const Screenshot& shot, const std::function<bool(Rgb)>& condition)
{
    if (shot.empty())
        return 0.0;
    size_t matching = 0;
    for (size_t pixel = 0; pixel < shot.rgb.size(); pixel += 3)
        if (condition(Rgb{shot.rgb[pixel], shot.rgb[pixel + 1], shot.rgb[pixel + 2]}))
            ++matching;
    // The count is divided by the number of pixels, so 1.0 means every pixel matched.
    return static_cast<double>(matching) / (static_cast<double>(shot.width) * shot.height);
}

Screenshot readImageFile(const std::string& path)
{
    // convert reads any image format it knows and writes 8-bit PPM to standard output for
    // parsePpm.
    return parsePpm(runProgram({kConvert, path, "-depth", "8", "ppm:-"}).out);
}

bool saveScreenshot(const Screenshot& shot, const std::string& pngPath)
{
    if (shot.empty())
        return false;
    const std::string ppmPath = pngPath + ".ppm";
    // The header has the same P6 form that parsePpm reads, and the raw RGB bytes follow it.
    const std::string header =
        "P6\n" + std::to_string(shot.width) + " " + std::to_string(shot.height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), shot.rgb.begin(), shot.rgb.end());
    writeFile(ppmPath, bytes);
    const bool converted = runProgram({kConvert, ppmPath, "png:" + pngPath}).exitCode == 0;
    // The intermediate PPM is removed whether or not the conversion worked.
    std::remove(ppmPath.c_str());
    return converted;
}

const Screenshot& KeptPictures::keep(const std::string& name, const Screenshot& shot)
{
    pictures.emplace_back(name, shot);
    return pictures.back().second;
}

void KeptPictures::writeAll(const std::string& prefix) const
{
    for (const auto& [name, shot] : pictures) {
        // gtest's TempDir ends with a slash; prefix "menu-a" and name "start" give
        // meshlark-menu-a-start.png there.
        const std::string path = testing::TempDir() + "meshlark-" + prefix + "-" + name + ".png";
        if (saveScreenshot(shot, path))
            std::cerr << "picture " << name << ": " << path << "\n";
    }
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool waitForErr(const ViewerProcess& viewer, const std::string& text)
{
    const auto deadline = deadlineIn(60);
    // The whole error file is read again on every pass, for at most 60 seconds.
    while (viewer.err().find(text) == std::string::npos) {
        if (Clock::now() >= deadline)
            return false;
        waitAMoment();
    }
    return true;
}

bool waitForOut(const ViewerProcess& viewer, const std::string& text, size_t times)
{
    const auto deadline = deadlineIn(60);
    // Waits until text appears at least times times, overlaps included, for at most 60 seconds.
    while (occurrences(viewer.out(), text) < times) {
        if (Clock::now() >= deadline)
            return false;
        waitAMoment();
    }
    return true;
}
