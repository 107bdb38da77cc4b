// A model file that another program cuts short, or keeps writing, while it
// loads: the load ends with the reason the file as it now is gives, never
// with SIGBUS; in the loader, the viewer and a folder check.
//
// The cut comes from a child process at a moment the test controls: the file
// is written, flushed and dropped from the page cache, and the child watches
// (mincore) for the page an eighth into the file to come back, which it does
// when the loader, reading from the disk front to back, gets there; it then
// cuts the file to a sixteenth of its size. The loader has most of the file
// still to read, in pages that are gone. On a file system whose
// pages cannot be dropped (tmpfs) the child cuts at once instead, and the
// tests still see the reason of the cut file. The loads run at the lowest
// priority, so that on a busy machine the child, not the load, gets the
// processor first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "formats/mapped_model_file.h"
#include "formats/model_loader.h"
#include "tests/support/run_program.h"
#include "writers/large_model.h"

namespace {

// About 29 MB: long enough to read from the disk that the cut lands well
// inside the load.
const writer::LargeModelShape kShape{40, 100, 1, 20};

enum class Cut { MidLoad, AtOnce, NeverSeen };

const char* cutName(Cut cut)
{
    return cut == Cut::MidLoad ? "in the middle of the load" : cut == Cut::AtOnce ? "at once" : "never";
}

size_t pageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

bool pageCached(const uint8_t* mapping, size_t offset)
{
    unsigned char cached = 0;
    const size_t page = offset / pageSize() * pageSize();
    return ::mincore(const_cast<uint8_t*>(mapping) + page, pageSize(), &cached) == 0 && (cached & 1);
}

// Writes the model and drops its pages from the page cache; returns its size.
size_t writeUncachedModel(const std::string& path)
{
    EXPECT_TRUE(writer::writeLargeModel(path, kShape));
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    ::fstat(fd, &info);
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    return static_cast<size_t>(info.st_size);
}

double secondsNow()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// In the child: only system calls until _exit. Exit code: 0 cut when the
// watched page came in, 1 cut at once (it was cached already), 2 cut after
// waiting a minute for it in vain.
[[noreturn]] void cutWhenPageComesIn(const std::string& path, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    void* mapping = fd < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED)
        ::_exit(3);
    const uint8_t* bytes = static_cast<const uint8_t*>(mapping);
    int code = pageCached(bytes, size / 8) ? 1 : 2;
    for (const double deadline = secondsNow() + 60; code == 2 && secondsNow() < deadline;)
        if (pageCached(bytes, size / 8))
            code = 0;
    ::_exit(::ftruncate(fd, static_cast<off_t>(size / 16)) == 0 ? code : 3);
}

// A child process that cuts the file to a sixteenth once a reader has read
// an eighth of it.
int startCutter(const std::string& path, size_t size)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        cutWhenPageComesIn(path, size);
    return pid;
}

Cut waitForCutter(int pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 2) << "the cutter failed";
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    return code == 0 ? Cut::MidLoad : code == 1 ? Cut::AtOnce : Cut::NeverSeen;
}

// The loader at the lowest priority, on a thread of its own (a thread's
// priority, once lowered, cannot be raised again).
LoadResult loadAtLowestPriority(const std::string& path)
{
    LoadResult result;
    std::thread loading([&] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
        result = loadModel(path.c_str());
    });
    loading.join();
    return result;
}

ProgramRun runAtLowestPriority(std::vector<std::string> argv, const ProgramOptions& options = {})
{
    argv.insert(argv.begin(), {"/usr/bin/nice", "-n", "19"});
    return runProgram(argv, options);
}

// What a load of the file as it now is says.
std::string reasonOfFileNow(const std::string& path)
{
    const LoadResult now = loadModel(path.c_str());
    EXPECT_FALSE(now.model) << "a model cut to a sixteenth still loads";
    return now.failure;
}

// Runs attempt (which returns whether the cut landed in the load) up to
// three times: on a busy machine the load may now and then be over before
// the child gets to cut, and the whole model then loads, rightly.
template <typename Attempt>
void untilTheCutLandsInTheLoad(Attempt attempt)
{
    for (int tries = 0; tries < 3; ++tries)
        if (attempt())
            return;
    ADD_FAILURE() << "three times in a row the load was over before the cut";
}

TEST(CutShortLoad, TheLoaderGivesTheReasonOfTheCutFile)
{
    TempDir dir;
    const std::string path = dir.file("cut.ogf");
    untilTheCutLandsInTheLoad([&] {
        const size_t size = writeUncachedModel(path);
        const int cutter = startCutter(path, size);
        EXPECT_GT(cutter, 0);
        const LoadResult cutLoad = loadAtLowestPriority(path);
        const Cut cut = waitForCutter(cutter);
        EXPECT_NE(cut, Cut::NeverSeen);
        if (cutLoad.model)
            return false;
        EXPECT_EQ(cutLoad.failure, reasonOfFileNow(path)) << "cut " << cutName(cut);
        EXPECT_NE(cutLoad.failure.find("only"), std::string::npos) << cutLoad.failure;
        return true;
    });
}

TEST(CutShortLoad, TheViewerSaysErrorAndTheReason)
{
    TempDir dir;
    const std::string path = dir.file("cut.ogf");
    ProgramOptions options;
    options.workDir = dir.path;
    untilTheCutLandsInTheLoad([&] {
        const size_t size = writeUncachedModel(path);
        const int cutter = startCutter(path, size);
        EXPECT_GT(cutter, 0);
        const ProgramRun run = runAtLowestPriority({MESHLARK_BIN, "cut.ogf"}, options);
        const Cut cut = waitForCutter(cutter);
        EXPECT_EQ(run.exitCode, 1) << "cut " << cutName(cut) << "; a signal gives -1\n" << run.err;
        if (run.out.find("Loading: cut.ogf ... OK\n") != std::string::npos)
            return false;
        EXPECT_NE(run.out.find("Loading: cut.ogf ... ERROR\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "meshlark: cut.ogf: " + reasonOfFileNow(path) + "\n");
        return true;
    });
}

TEST(CutShortLoad, AFolderCheckReportsTheCutFileAndTheRest)
{
    TempDir dir;
    const std::string path = dir.file("meshes/cut.ogf");
    writeFile(dir.file("meshes/whole.ogf"), std::string());
    ASSERT_TRUE(writer::writeLargeModel(dir.file("meshes/whole.ogf"), writer::LargeModelShape{1, 10, 1, 1}));
    untilTheCutLandsInTheLoad([&] {
        const size_t size = writeUncachedModel(path);
        const int cutter = startCutter(path, size);
        EXPECT_GT(cutter, 0);
        const ProgramRun run = runAtLowestPriority({MESHLARK_INFO_BIN, "--check", dir.file("meshes")});
        const Cut cut = waitForCutter(cutter);
        EXPECT_EQ(run.exitCode, 1) << "cut " << cutName(cut) << "; a signal gives -1\n" << run.err;
        if (run.out.find("all                2       2       0") != std::string::npos)
            return false;
        EXPECT_NE(run.out.find(path + ": " + reasonOfFileNow(path) + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("all                2       1       1"), std::string::npos) << run.out;
        return true;
    });
}

// A child that sets the file's modification time, a new one each time, until
// it is killed; it has begun when this returns.
int startToucher(const std::string& path)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        for (long tick = 1;; ++tick) {
            const timespec times[2] = {{0, UTIME_OMIT}, {tick / 1000000000, tick % 1000000000}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    struct stat info {};
    for (const double deadline = secondsNow() + 60; secondsNow() < deadline;)
        if (::stat(path.c_str(), &info) == 0 && info.st_mtim.tv_sec == 0)
            break;
    EXPECT_EQ(info.st_mtim.tv_sec, 0) << "the toucher did not begin";
    return pid;
}

TEST(CutShortLoad, AFileWrittenUnderEveryLoadIsGivenUpOnAfterThree)
{
    TempDir dir;
    const std::string path = dir.file("busy.ogf");
    ASSERT_TRUE(writer::writeLargeModel(path, kShape));
    // Each load must overlap a change; on a busy machine one may slip
    // between two, and the model then loads, rightly.
    LoadResult busy;
    for (int tries = 0; tries < 3 && (tries == 0 || busy.model); ++tries) {
        const int toucher = startToucher(path);
        ASSERT_GT(toucher, 0);
        busy = loadAtLowestPriority(path);
        ::kill(toucher, SIGKILL);
        ::waitpid(toucher, nullptr, 0);
    }
    EXPECT_FALSE(busy.model);
    EXPECT_EQ(busy.failure, "the file changed while it was read, 3 times in a row");
    EXPECT_EQ(busy.formatTag, kFormatOgfV4);
    EXPECT_TRUE(loadModel(path.c_str()).model) << "left alone, it loads";
}

// The guard itself, with the cut made before the reads: what the loader
// sees when the cut comes between two of its reads.
struct MappedBytes {
    TempDir dir;
    MappedModelFile file{};
    std::string path;

    explicit MappedBytes(size_t size) : path(dir.file("bytes.ogf"))
    {
        writeFile(path, std::string(size, '\xAB'));
        LoadReport report;
        EXPECT_TRUE(mapModelFile(path.c_str(), file, report)) << report.failure;
    }
    ~MappedBytes() { unmapModelFile(file); }

    // Cut by another process, as a tool exporting the file would.
    void cutTo(size_t size) const
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(::truncate(path.c_str(), static_cast<off_t>(size)) == 0 ? 0 : 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

uint8_t readByte(const uint8_t* bytes, size_t offset) { return *static_cast<const volatile uint8_t*>(bytes + offset); }

TEST(MappingGuard, PagesCutAwayReadAsZerosAndTheGuardTellsOfTheCut)
{
    const size_t page = pageSize();
    MappedBytes mapped(8 * page + 100);
    ASSERT_TRUE(guardMapping(mapped.file));
    EXPECT_EQ(readByte(mapped.file.bytes, 5 * page), 0xAB);
    mapped.cutTo(2 * page + 10);
    EXPECT_EQ(readByte(mapped.file.bytes, 2 * page), 0xAB) << "the page the file still reaches into";
    for (size_t offset : {5 * page + 1, 3 * page, 8 * page + 99})
        EXPECT_EQ(readByte(mapped.file.bytes, offset), 0) << offset;
    EXPECT_TRUE(endMappingGuard());
    EXPECT_TRUE(modelFileChanged(mapped.file));
}

TEST(MappingGuard, AnUncutFileIsNoCut)
{
    MappedBytes mapped(3 * pageSize());
    ASSERT_TRUE(guardMapping(mapped.file));
    EXPECT_EQ(readByte(mapped.file.bytes, 3 * pageSize() - 1), 0xAB);
    EXPECT_FALSE(endMappingGuard());
    EXPECT_FALSE(modelFileChanged(mapped.file));
}

// A fault that is not in the guarded mapping is still a fault: the program
// ends, as it did before the guard.
TEST(MappingGuardDeathTest, AFaultOutsideTheGuardedMappingEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t page = pageSize();
    MappedBytes guarded(4 * page);
    MappedBytes other(4 * page);
    ASSERT_TRUE(guardMapping(guarded.file));
    EXPECT_DEATH(
        {
            other.cutTo(page);
            readByte(other.file.bytes, 3 * page);
        },
        "");
    EXPECT_FALSE(endMappingGuard());
}

}  // namespace
