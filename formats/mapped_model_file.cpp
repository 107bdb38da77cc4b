#include "formats/mapped_model_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "model/game_path.h"

namespace {

// Offsets and sizes in model files are 32 bits wide.
constexpr uint64_t kMaxModelFileSize = 0xFFFFFFFFu;

// The guarded mapping of this thread. Plain data with no constructor, so the
// signal handler reads it without any lazy set-up.
struct GuardedMapping {
    uintptr_t begin;
    uintptr_t end;  // page-aligned end of the mapping
    bool cut;
};

thread_local GuardedMapping tGuarded;

struct sigaction gPreviousBusHandler;
uintptr_t gPageSize;

// Hands a fault that is none of ours to the handler from before, or, when
// there was none, restores the default action: returning re-runs the faulting
// instruction, which then ends the process with SIGBUS as it would have.
void passOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = gPreviousBusHandler;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGBUS, &standard, nullptr);
}

// Only system calls here: the handler may have interrupted anything. The raw
// mmap call goes around any wrapper that a sanitizer puts on mmap.
void onBusError(int signal, siginfo_t* info, void* context)
{
    GuardedMapping& guarded = tGuarded;
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (guarded.begin != 0 && at >= guarded.begin && at < guarded.end) {
        const uintptr_t page = at & ~(gPageSize - 1);
        const long zeros = ::syscall(SYS_mmap, page, guarded.end - page, PROT_READ,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == static_cast<long>(page)) {
            guarded.cut = true;
            return;
        }
    }
    passOn(signal, info, context);
}

bool installBusHandler()
{
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        gPageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction handler = {};
        handler.sa_sigaction = onBusError;
        handler.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&handler.sa_mask);
        installed = ::sigaction(SIGBUS, &handler, &gPreviousBusHandler) == 0;
    });
    return installed;
}

}  // namespace

bool mapModelFile(const char* path, MappedModelFile& out, LoadReport& report)
{
    out = MappedModelFile{nullptr, 0, -1, 0, 0};
    const RegularFile file = openRegularGameFile(path);
    if (file.otherType)
        return failLoad(report, "not a regular file: %s", file.otherType);
    if (file.descriptor < 0)
        return failLoad(report, "cannot open: %s", systemErrorText(file.error).c_str());
    out.descriptor = file.descriptor;
    out.modifiedSeconds = file.modified.tv_sec;
    out.modifiedNanoseconds = file.modified.tv_nsec;
    out.size = static_cast<size_t>(file.size);
    if (file.size > kMaxModelFileSize) {
        unmapModelFile(out);
        return failLoad(report, "larger than 4 GiB, too large to be a model file");
    }
    if (out.size == 0)
        return true;
    void* bytes = ::mmap(nullptr, out.size, PROT_READ, MAP_PRIVATE, out.descriptor, 0);
    if (bytes == MAP_FAILED) {
        const int error = errno;
        unmapModelFile(out);
        return failLoad(report, "cannot map: %s", systemErrorText(error).c_str());
    }
    out.bytes = static_cast<const uint8_t*>(bytes);
    return true;
}

bool modelFileChanged(const MappedModelFile& file)
{
    struct stat info;
    if (::fstat(file.descriptor, &info) != 0)
        return true;
    return static_cast<size_t>(info.st_size) != file.size ||
           info.st_mtim.tv_sec != file.modifiedSeconds ||
           info.st_mtim.tv_nsec != file.modifiedNanoseconds;
}

void unmapModelFile(MappedModelFile& file)
{
    if (file.bytes)
        ::munmap(const_cast<uint8_t*>(file.bytes), file.size);
    if (file.descriptor >= 0)
        ::close(file.descriptor);
    file = MappedModelFile{nullptr, 0, -1, 0, 0};
}

bool guardMapping(const MappedModelFile& file)
{
    if (!file.bytes || !installBusHandler())
        return false;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(file.bytes);
    const uintptr_t end = (begin + file.size + gPageSize - 1) & ~(gPageSize - 1);
    tGuarded = GuardedMapping{begin, end, false};
    // The handler must see the guard before the first read of the mapping.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return true;
}

bool endMappingGuard()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool cut = tGuarded.cut;
    tGuarded = GuardedMapping{0, 0, false};
    return cut;
}
