// Time to first frames: from the start of `meshlark` to the first frame it
// draws of the large model, with Burning's Video on a private Xvfb, beside
// the time its load takes.
//
//   first_frame_benchmark [--runs N] [--baseline VIEWER] [--model FILE]
//
// The model is the one make-large-model writes (writers/large_model.h): 143 MB,
// 2,000,000 vertices, 3,920,400 triangles, generated into a scratch folder
// unless --model names another. The viewer is this build's meshlark; with
// --baseline another meshlark (an older build, say) runs too, the two in
// turn, run for run, and the figures of both come with their ratios.
//
// Everything is seen from outside the program, which prints nothing when it
// draws: the load has ended when "OK" follows "Loading: ..." on its standard
// output; the window is there when the X server maps it (this program then
// gives it the input focus, as a window manager would, without which the
// viewer does not draw); the first frame is drawn when the window's title
// first carries the frame rate ("FPS:"), which the viewer sets right after
// drawing a frame. Each figure is in seconds from the start of the process;
// the medians of the runs are reported.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/x_session.h"
#include "writers/large_model.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRunTimeoutSeconds = 180;

struct Run {
    double loaded = -1;      // "OK" on standard output
    double window = -1;      // the window mapped
    double firstFrame = -1;  // the title with the frame rate
    std::string failure;
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The window's title: _NET_WM_NAME in UTF-8 where it has one, else WM_NAME.
std::string titleOf(Display* display, Window window)
{
    static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count,
                           &after, &bytes) == Success && bytes) {
        title.assign(reinterpret_cast<char*>(bytes), count);
        XFree(bytes);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Waits for the three moments of one run of the viewer, already started at start.
void watchRun(Display* display, int pid, const std::string& outPath, Clock::time_point start, Run& run)
{
    Window window = 0;
    const int fd = ConnectionNumber(display);
    while (run.firstFrame < 0 && run.failure.empty()) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            run.failure = "the viewer ended with status " + std::to_string(status) + " before its first frame";
            break;
        }
        if (secondsSince(start) > kRunTimeoutSeconds) {
            run.failure = "no first frame within " + std::to_string(kRunTimeoutSeconds) + " s";
            break;
        }
        if (run.loaded < 0) {
            const std::string out = readWholeFile(outPath);
            if (out.find("... OK\n") != std::string::npos)
                run.loaded = secondsSince(start);
            else if (out.find("... ERROR\n") != std::string::npos)
                run.failure = "the model did not load";
        }
        pollfd ready{fd, POLLIN, 0};
        if (!XPending(display))
            ::poll(&ready, 1, 2);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !window) {
                window = event.xmap.window;
                run.window = secondsSince(start);
                XSelectInput(display, window, PropertyChangeMask);
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                XFlush(display);
            }
            const bool titleChanged = event.type == PropertyNotify && event.xproperty.window == window;
            if ((titleChanged || (event.type == MapNotify && window)) && window &&
                titleOf(display, window).find("FPS:") != std::string::npos && run.firstFrame < 0)
                run.firstFrame = secondsSince(start);
        }
    }
}

Run runViewer(const XSession& x, const std::string& viewer, const std::string& model, const TempDir& work)
{
    Run run;
    Display* display = XOpenDisplay(x.display.c_str());
    if (!display) {
        run.failure = "cannot open the display " + x.display;
        return run;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    ProgramOptions options;
    options.workDir = work.path;
    options.input = "d\n";
    options.env = {"DISPLAY=" + x.display};
    const std::string outPath = work.file("out"), errPath = work.file("err");
    const Clock::time_point start = Clock::now();
    const int pid = startProgram({viewer, model}, options, outPath, errPath);
    if (pid <= 0)
        run.failure = "cannot start " + viewer;
    else
        watchRun(display, pid, outPath, start, run);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (!run.failure.empty())
        run.failure += "; its standard error: " + readWholeFile(errPath);
    XCloseDisplay(display);
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures {
    double loaded, window, firstFrame;
};

Figures medians(const std::vector<Run>& runs)
{
    std::vector<double> loaded, window, firstFrame;
    for (const Run& run : runs) {
        loaded.push_back(run.loaded);
        window.push_back(run.window);
        firstFrame.push_back(run.firstFrame);
    }
    return Figures{median(loaded), median(window), median(firstFrame)};
}

void printRun(const char* name, size_t number, const Run& run)
{
    if (!run.failure.empty())
        std::printf("  %s run %zu: failed: %s\n", name, number, run.failure.c_str());
    else
        std::printf("  %s run %zu: loaded %.3f s, window %.3f s, first frame %.3f s\n", name, number,
                    run.loaded, run.window, run.firstFrame);
    std::fflush(stdout);
}

struct Options {
    int runs = 3;
    std::string baseline;
    std::string model;
    bool valid = true;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--baseline" && i + 1 < argc)
            options.baseline = argv[++i];
        else if (arg == "--model" && i + 1 < argc)
            options.model = argv[++i];
        else
            options.valid = false;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (!options.valid) {
        std::fprintf(stderr, "usage: first_frame_benchmark [--runs N] [--baseline VIEWER] [--model FILE]\n");
        return 2;
    }
    TempDir scratch;
    std::string model = options.model;
    if (model.empty()) {
        model = scratch.file("large.ogf");
        if (!writer::writeLargeModel(model)) {
            std::fprintf(stderr, "first_frame_benchmark: cannot write %s\n", model.c_str());
            return 1;
        }
    }
    XSession x;
    if (!x.started()) {
        std::fprintf(stderr, "first_frame_benchmark: no X server: %s\n", x.failure.c_str());
        return 1;
    }
    std::printf("model %s; Burning's Video on Xvfb %s; %d runs each\n", model.c_str(), x.display.c_str(),
                options.runs);
    std::vector<std::string> viewers = {MESHLARK_BIN};
    if (!options.baseline.empty())
        viewers.push_back(options.baseline);
    std::vector<std::vector<Run>> runs(viewers.size());
    for (int r = 0; r < options.runs; ++r)
        for (size_t v = 0; v < viewers.size(); ++v) {
            TempDir work;
            runs[v].push_back(runViewer(x, viewers[v], model, work));
            printRun(v == 0 ? "this build" : "baseline", runs[v].size(), runs[v].back());
        }
    bool failed = false;
    std::vector<Figures> figures;
    for (size_t v = 0; v < viewers.size(); ++v) {
        for (const Run& run : runs[v])
            failed = failed || !run.failure.empty();
        figures.push_back(medians(runs[v]));
        std::printf("%s (%s): median load %.3f s, window %.3f s, first frame %.3f s\n",
                    v == 0 ? "this build" : "baseline", viewers[v].c_str(), figures[v].loaded,
                    figures[v].window, figures[v].firstFrame);
    }
    if (figures.size() == 2)
        std::printf("this build / baseline: load %.3f, first frame %.3f\n",
                    figures[0].loaded / figures[1].loaded, figures[0].firstFrame / figures[1].firstFrame);
    return failed ? 1 : 0;
}
