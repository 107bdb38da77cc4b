// End-to-end tests of the viewer in a real X window.
//
// An XSession starts a private Xvfb server on a free display (the server picks
// the number itself) and stops it at the end of scope, so tests need no
// display of their own and may run side by side. A ViewerProcess runs the real
// meshlark on that display: it answers the driver menu with one letter on
// standard input and keeps the program's output. The helpers below drive the
// window with xdotool and read its pixels with ImageMagick's import.
//
//   XSession x;
//   ASSERT_TRUE(x.started()) << x.failure;
//   ViewerProcess viewer(x, dir.path, "model.ogf", 'd');
//   const std::string window = showViewerWindow(x);  // found, focused, caption set
//   ASSERT_FALSE(window.empty()) << viewer.err();
//   const Screenshot before = settledScreenshot(x, window);
//   sendKey(x, window, "Tab");
//   EXPECT_GT(differingFraction(before, settledScreenshot(x, window)), 0.05);
//   closeWindow(x, window);
//   EXPECT_EQ(viewer.waitForExit(), 0);
//
// How the viewer behaves on such a server, with no window manager:
// - its window has no title until the first frame drawn while it is active,
//   and it is active only once focused (showViewerWindow focuses it); until
//   then the viewer sleeps and draws nothing;
// - keys sent to the focused window arrive through the XTEST extension, like
//   typed ones; the server is started with a long auto-repeat delay, so a key
//   held with holdKey is pressed once and stays down until releaseKey;
// - the viewer reads the keys of the first-person camera's set once per frame:
//   such a key pressed and released within one frame may be missed, and one
//   held over several frames acts in each of them. Poll the picture for the
//   effect instead of counting frames. F, M and F12 act once per press;
// - any mouse movement inside the window turns the first-person camera: only
//   dragMouse moves the pointer, for orbit mode;
// - import reads the window's pixels with every driver (the engine's own
//   screenshot is black under OpenGL on Mesa).
// Every wait polls up to a timeout generous enough for a loaded machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

struct XSession {
    XSession();   // starts Xvfb; started() tells whether it runs
    ~XSession();  // stops it
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool started() const { return !display.empty(); }

    std::string display;  // ":N", empty when the server did not start
    std::string failure;  // why it did not start
    int serverPid = -1;
    TempDir files;        // the server's log
};

// Runs a program (an X client such as xdotool) on the session's display.
ProgramRun runOnDisplay(const XSession& x, const std::vector<std::string>& argv,
                        int timeoutSeconds = 60);

// The real viewer running on the session's display: started in workDir with
// modelPath as its argument, the driver letter and a line feed on its
// standard input and the extra NAME=value entries in its environment. Killed
// at the end of scope if it is still running.
// With OpenGL (a) the leak checker of a sanitizer build is off: Mesa's driver
// leaves two small blocks behind in a module it has already unloaded when the
// program ends, and the checker would blame the program for them. Burning's
// Video runs with it on.
struct ViewerProcess {
    ViewerProcess(const XSession& x, const std::string& workDir, const std::string& modelPath,
                  char driverLetter, const std::vector<std::string>& env = {});
    ~ViewerProcess();
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    // The exit code, or -1 when it had to be killed after the timeout.
    int waitForExit(int timeoutSeconds = 60);
    // Everything it has written so far.
    std::string out() const;
    std::string err() const;

    TempDir output;
    int pid = -1;
    bool running = false;
    int exitCode = -1;
};

// How often a part stands in a text.
size_t occurrences(const std::string& text, const std::string& part);

// Wait up to a minute until the viewer's standard error holds the text, or
// its standard output holds it that many times.
bool waitForErr(const ViewerProcess& viewer, const std::string& text);
bool waitForOut(const ViewerProcess& viewer, const std::string& text, size_t times);

// The viewer's window: the first mapped top-level window of the display, found
// within the timeout; empty when there is none.
std::string findViewerWindow(const XSession& x, int timeoutSeconds = 60);

// Gives the window the input focus and waits until it has it.
bool focusWindow(const XSession& x, const std::string& window);

// The window's title as xdotool reads it: _NET_WM_NAME where the window has
// one, else WM_NAME.
std::string windowTitle(const XSession& x, const std::string& window);

// A property of the window: its type's name and its bytes; empty ones when
// the window has no such property.
struct WindowProperty {
    std::string type;
    std::string bytes;
};
WindowProperty windowProperty(const XSession& x, const std::string& window, const std::string& name);

// WM_NAME as UTF-8, converted from whatever encoding it has (STRING,
// COMPOUND_TEXT).
std::string windowNameAsUtf8(const XSession& x, const std::string& window);

// Waits until the title starts with the prefix; returns the title, or empty
// after the timeout.
std::string waitForTitle(const XSession& x, const std::string& window, const std::string& prefix,
                         int timeoutSeconds = 60);

// Finds the viewer's window, focuses it and waits for its caption, which
// proves that it draws. Empty when any step fails.
std::string showViewerWindow(const XSession& x, int timeoutSeconds = 60);

// Keys by their X names: "Tab", "Home", "End", "o", "F7", "shift+Home".
// sendKey presses and releases at once; holdKey and releaseKey split that.
bool sendKey(const XSession& x, const std::string& window, const std::string& key);
bool holdKey(const XSession& x, const std::string& window, const std::string& key);
bool releaseKey(const XSession& x, const std::string& window, const std::string& key);

// Lets the server repeat a held key after delayMs, every intervalMs, as a
// desktop does (the session starts with repeating put off for a minute).
bool setKeyRepeat(const XSession& x, int delayMs, int intervalMs);

// Drags with a mouse button (1 left, 2 middle, 3 right) from the window's
// middle by (dx, dy) pixels, in small steps.
bool dragMouse(const XSession& x, const std::string& window, int button, int dx, int dy);

// Asks the window to close, as a window manager's close button does.
bool closeWindow(const XSession& x, const std::string& window);

struct Rgb {
    uint8_t r, g, b;
};

// A picture of a window, row by row from the top left, 3 bytes per pixel.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool empty() const { return width == 0 || height == 0; }
    Rgb at(int x, int y) const;
};

// The window's pixels now; empty when import failed.
Screenshot takeScreenshot(const XSession& x, const std::string& window);

// Takes pictures until two in a row look the same (the picture has stopped
// changing) and returns the last; empty when that does not happen in time.
Screenshot settledScreenshot(const XSession& x, const std::string& window, int timeoutSeconds = 60);

// Takes pictures until one satisfies the condition and returns it; after the
// timeout returns the last one taken, which the caller checks again.
Screenshot waitForScreenshot(const XSession& x, const std::string& window,
                             const std::function<bool(const Screenshot&)>& condition,
                             int timeoutSeconds = 60);

// The share of pixels (0 to 1) in which some channel differs by more than the
// tolerance; 1 when the sizes differ.
double differingFraction(const Screenshot& a, const Screenshot& b, int tolerance = 16);

// The share of pixels (0 to 1) for which the condition holds.
double pixelFraction(const Screenshot& shot, const std::function<bool(Rgb)>& condition);

// Writes the picture as a PNG file, for a person to look at.
bool saveScreenshot(const Screenshot& shot, const std::string& pngPath);

// An image file's pixels, through ImageMagick; empty when it cannot be read.
Screenshot readImageFile(const std::string& path);

// The pictures a test took, by name, for a person to look at when it fails.
struct KeptPictures {
    std::vector<std::pair<std::string, Screenshot>> pictures;

    // Remembers the picture and hands it back.
    const Screenshot& keep(const std::string& name, const Screenshot& shot);
    // Writes each as meshlark-PREFIX-NAME.png in the test's temporary folder
    // and names the files on standard error.
    void writeAll(const std::string& prefix) const;
};
