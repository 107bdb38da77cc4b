/*
 * Runs child programs for tests through fork and execv, connecting their standard streams to pipes
 * or files, writing the given input and closing it, and reaping them with a deadline that ends in
 * SIGKILL. runProgram collects the output itself; startProgram leaves the child running and
 * returns its pid for a later waitProgram. TempDir, InWorkingDirectory and writeFile give tests
 * scratch folders, a scoped working directory and files written together with their parent
 * folders.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// fd is reset to -1, so a second call on the same variable does nothing.
void closeIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Runs only in the forked child and never returns: exit code 126 means the working directory could
// not be entered, 127 that execv failed. argv[0] must be a path, because execv does not search
// PATH.
[[noreturn]] void execChild(const std::vector<std::string>& argv, const ProgramOptions& options,
                            int in, int out, int err)
{
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0)
        ::_exit(126);
    // putenv stores the pointer rather than copying the string; the strings stay alive in the
    // child until execv replaces it.
    for (const std::string& entry : options.env)
        ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// Writes the whole input to the child's standard input and closes it.
void feedInput(int fd, const std::string& input)
{
    ::signal(SIGPIPE, SIG_IGN);
    // SIGPIPE is ignored above, so writing to a child that has already exited makes write fail
    // instead of killing the test process; the result is dropped.
    if (!input.empty())
        (void)!::write(fd, input.data(), input.size());
    ::close(fd);
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options)
{
    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC keeps every pipe end from passing through execv; dup2 in the child makes copies on
    // 0, 1 and 2 without the flag.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
        ::pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(argv, options, inPipe[0], outPipe[1], errPipe[1]);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    // The input is written and closed before any output is read, so the child sees end of file on
    // its standard input.
    feedInput(inPipe[1], options.input);

    ProgramRun run;
    int fds[2] = {outPipe[0], errPipe[0]};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool killed = false;
    // Loops until both output pipes reach end of file or fail; a finished descriptor becomes -1,
    // which poll ignores.
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd polls[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        // The 200 ms poll timeout lets the deadline be checked even while the child prints
        // nothing.
        if (::poll(polls, 2, 200) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR count as readable, so a closed pipe gets one more read that
            // returns 0 and closes it.
            if (fds[i] < 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
            if (got <= 0)
                closeIfOpen(fds[i]);
            else
                sinks[i]->append(buffer, static_cast<size_t>(got));
        }
        // After the kill the loop keeps draining until both pipes close, which happens once the
        // killed child's ends are released.
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    closeIfOpen(fds[0]);
    closeIfOpen(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by any signal, including the timeout's SIGKILL, gives -1.
    run.exitCode = exitCodeOf(status);
    return run;
}

int startProgram(const std::vector<std::string>& argv, const ProgramOptions& options,
                 const std::string& outPath, const std::string& errPath)
{
    // O_TRUNC empties existing files, so nothing from an earlier run remains in them.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int out = ::open(outPath.c_str(), flags, 0644);
    int err = ::open(errPath.c_str(), flags, 0644);
    int inPipe[2];
    // closeIfOpen closes whichever of the two opens succeeded and skips the other.
    if (out < 0 || err < 0 || ::pipe2(inPipe, O_CLOEXEC) != 0) {
        closeIfOpen(out);
        closeIfOpen(err);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(argv, options, inPipe[0], out, err);
    ::close(inPipe[0]);
    ::close(out);
    ::close(err);
    feedInput(inPipe[1], options.input);
    // A failed fork returns -1 here as well.
    return pid;
}

int waitProgram(int pid, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    pid_t waited;
    // Polls every 50 ms with WNOHANG: waitpid gives 0 while the child runs, its pid once it has
    // exited, or -1 on error, which yields -1 below.
    while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(50 * 1000);
    }
    return waited == pid ? exitCodeOf(status) : -1;
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with mode
    // 0700.
    char pattern[] = "/tmp/meshlark-test-XXXXXX";
    path = ::mkdtemp(pattern);
}

// FTW_DEPTH visits each folder's contents before the folder, so it is empty when remove deletes
// it; FTW_PHYS removes symbolic links themselves instead of following them; 16 is the most
// descriptors nftw keeps open.
TempDir::~TempDir()
{
    ::nftw(path.c_str(),
           [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); }, 16,
           FTW_DEPTH | FTW_PHYS);
}

InWorkingDirectory::InWorkingDirectory(const std::string& folder)
{
    // getcwd with a null buffer and size 0 allocates the string, which is freed below; "/" is used
    // when it fails.
    char* here = ::getcwd(nullptr, 0);
    previous = here ? here : "/";
    std::free(here);
    // Aborts rather than reporting, so a test never goes on in the wrong folder.
    if (::chdir(folder.c_str()) != 0)
        std::abort();
}

InWorkingDirectory::~InWorkingDirectory()
{
    if (::chdir(previous.c_str()) != 0)
        std::abort();
}

static void makeParents(const std::string& path)
{
    // Creates each prefix that ends before a slash, skipping a leading one: "/tmp/a/b/f" makes
    // /tmp, /tmp/a and /tmp/a/b. mkdir errors, such as a folder that already exists, are ignored.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    makeParents(path);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    // With no bytes the file is still created or truncated to empty.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

void writeFile(const std::string& path, const std::string& text)
{
    writeFile(path, Bytes(text.begin(), text.end()));
}
