// Model files on disk: what is refused before reading, the mapped bytes and
// their bounds, what a load leaves behind, and the container's release.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <utility>
#include <vector>

#include "model/game_path.h"
#include "tests/support/model_checks.h"
#include "tests/support/run_program.h"
#include "writers/large_model.h"
#include "writers/msh_writer.h"

// Present only in builds with the leak checker, and with AddressSanitizer.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" int __asan_address_is_poisoned(const volatile void* address) __attribute__((weak));

using namespace writer;

namespace {

OgfMesh triangleMesh()
{
    return OgfMesh{"t", "s", 0x112, {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 1}},
                   {0, 1, 2}, {0, 0, 0}, {1, 1, 0}, 1};
}

Bytes oneMeshModel() { return ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(triangleMesh())}); }

// The model followed by a top-level chunk of another id (which the walk
// passes over) that brings the file to exactly `size` bytes; that chunk
// declares `overrun` bytes more than it holds.
Bytes paddedModel(size_t size, uint32_t overrun = 0)
{
    const Bytes model = oneMeshModel();
    const size_t padding = size - model.size() - 8;
    return model + chunkDeclaring(20, static_cast<uint32_t>(padding) + overrun, zeros(padding));
}

size_t pageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

// The load runs on a thread of its own. One that still waits after ten
// seconds fails the test and is let go by opening the FIFO for writing.
LoadResult loadWithoutWaiting(const std::string& path)
{
    std::future<LoadResult> pending = std::async(std::launch::async, [path] { return loadModel(path.c_str()); });
    if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << path << ": the load is still waiting";
        const int writer = ::open(resolveGamePath(path).c_str(), O_WRONLY | O_NONBLOCK);
        pending.wait();
        if (writer >= 0)
            ::close(writer);
    }
    return pending.get();
}

bool makeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path.c_str());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return bound;
}

TEST(ModelFile, RefusesWhatIsNoRegularFileByItsTypeWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe.ogf").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.ogf").c_str(), 0700), 0);
    ASSERT_TRUE(makeSocket(dir.file("socket.ogf")));
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("pipe.ogf"), "not a regular file: a FIFO"},
        {dir.path + "\\PIPE.ogf", "not a regular file: a FIFO"},  // found through the game path
        {dir.file("folder.ogf"), "not a regular file: a directory"},
        {dir.file("socket.ogf"), "not a regular file: a socket"},
        {"/dev/null", "not a regular file: a character device"},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadWithoutWaiting(c.path);
        EXPECT_FALSE(result.model) << c.path;
        EXPECT_EQ(result.failure, c.reason) << c.path;
    }
}

// The mapping holds exactly the file's bytes: a file ending on a page
// boundary, or just behind one, fails or loads as its bytes in memory do.
TEST(ModelFile, LoadsFromTheFileAsFromItsBytes)
{
    const size_t page = pageSize();
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"seven bytes", Bytes{1, 0, 0, 0, 44, 0, 0}},
        {"one page", paddedModel(page)},
        {"one page and a byte", paddedModel(page + 1)},
        {"last chunk runs past the page and the file", paddedModel(page, 8)},
        {"header cut off at the end of a page", paddedModel(page - 5) + Bytes{2, 0, 0, 0, 9}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        writeFile(dir.file("model.ogf"), c.file);
        const LoadResult fromFile = loadModel(dir.file("model.ogf").c_str());
        const LoadResult fromBytes = loadBytes(c.file);
        ASSERT_EQ(fromFile.model != nullptr, fromBytes.model != nullptr) << c.what << ": " << fromFile.failure;
        EXPECT_EQ(fromFile.failure, fromBytes.failure) << c.what;
        EXPECT_EQ(fromFile.warnings, fromBytes.warnings) << c.what;
        if (fromFile.model) {
            EXPECT_EQ(fromFile.model->meshCount, 1u) << c.what;
            EXPECT_EQ(fromFile.model->totalIndices, 3u) << c.what;
            expectInvariants(*fromFile.model);
        }
    }
    // A passed-over chunk that runs past the end is a damaged tail: the mesh
    // before it loads, with a warning.
    const std::vector<std::string> warnings = loadBytes(paddedModel(page, 8)).warnings;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("chunk 0x14 declares " + std::to_string(page - oneMeshModel().size()) +
                               " bytes but only " + std::to_string(page - oneMeshModel().size() - 8) +
                               " remain"),
              std::string::npos)
        << warnings[0];
}

// Offsets in model files are 32 bits wide. Sparse files of either size take
// no room on disk.
TEST(ModelFile, RefusesFilesBeyondFourGiBBeforeMappingThem)
{
    TempDir dir;
    const std::string largest = dir.file("largest.ogf"), tooLarge = dir.file("too_large.ogf");
    writeFile(largest, Bytes{});
    writeFile(tooLarge, Bytes{});
    if (::truncate(largest.c_str(), 0xFFFFFFFFll) != 0 || ::truncate(tooLarge.c_str(), 0x100000000ll) != 0)
        GTEST_SKIP() << "this file system holds no files of 4 GiB";
    // The largest file is mapped and read: its first id is zero.
    EXPECT_NE(loadModel(largest.c_str()).failure.find("first id is 0x00000000"), std::string::npos);
    EXPECT_EQ(loadModel(tooLarge.c_str()).failure, "larger than 4 GiB, too large to be a model file");
}

size_t openDescriptors()
{
    size_t count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++count;
        ::closedir(fds);
    }
    return count;
}

bool mapsMention(const std::string& text)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(ModelFile, LeavesNoMappingAndNoDescriptorBehind)
{
    TempDir dir;
    writeFile(dir.file("good.ogf"), oneMeshModel());
    const Bytes whole = oneMeshModel();
    writeFile(dir.file("damaged.ogf"), Bytes(whole.begin(), whole.end() - 1));
    writeFile(dir.file("empty.ogf"), Bytes{});
    writeFile(dir.file("too_large.ogf"), Bytes{});
    // Left empty where the file system holds no sparse files of this size.
    const bool sparse = ::truncate(dir.file("too_large.ogf").c_str(), 0x100000000ll) == 0;
    SCOPED_TRACE(sparse ? "too_large.ogf has 4 GiB" : "too_large.ogf is empty");
    ASSERT_EQ(::mkfifo(dir.file("pipe.ogf").c_str(), 0600), 0);

    const size_t before = openDescriptors();
    {
        const LoadResult good = loadModel(dir.file("good.ogf").c_str());
        ASSERT_TRUE(good.model) << good.failure;
        // The model lives on; the file is no longer needed.
        EXPECT_FALSE(mapsMention(dir.path));
    }
    for (const char* name : {"damaged.ogf", "empty.ogf", "too_large.ogf", "pipe.ogf", "missing.ogf"})
        EXPECT_FALSE(loadWithoutWaiting(dir.file(name)).model) << name;
    EXPECT_FALSE(mapsMention(dir.path));
    EXPECT_EQ(openDescriptors(), before);
}

TEST(ModelContainer, StartsWithEveryByteZero)
{
    static const ModelContainer zero{};
    ModelHandle first = createModelContainer();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::memcmp(first.get(), &zero, sizeof zero), 0);
    // A second container is fresh too, whatever the first held.
    first->meshes[kMaxMeshRecords - 1].radius = 1;
    first->totalIndices = 3;
    first->formatTag = kFormatOgfV4;
    first->viewCentre = Vec3{1, 2, 3};
    first.reset();
    const ModelHandle second = createModelContainer();
    ASSERT_TRUE(second);
    EXPECT_EQ(std::memcmp(second.get(), &zero, sizeof zero), 0);
}

// Records below meshCount and the one at meshCount (which readers fill ahead
// of opening it) are released; nothing beyond them is looked at. A release
// that freed the foreign pointers would abort, one that missed a block would
// show as a leak in the sanitizer build.
TEST(ModelContainer, ReleaseVisitsOnlyWhatALoadUsed)
{
    static MeshVertex foreignVertices[1];
    static uint16_t foreignIndices[1];
    static char foreignName[] = "foreign";
    ModelHandle model = createModelContainer();
    ASSERT_TRUE(model);
    for (uint32_t b = 0; b < 3; ++b) {
        MeshRecord& record = model->meshes[b];
        ASSERT_TRUE(allocateBlock(*model, 4, record.vertices) && allocateBlock(*model, 4, record.normals) &&
                    allocateBlock(*model, 6, record.indices));
        record.surfaceName = copyName("surface", 7);
    }
    model->meshCount = 2;
    ASSERT_TRUE(appendTextureEntry(*model, "t", 1, "s", 1));
    model->meshes[3] = MeshRecord{4, foreignVertices, nullptr, 1, foreignIndices, 0, foreignName, {}, {}, {}, 0};
    model->meshes[kMaxMeshRecords - 1].vertices = foreignVertices;
    model->textures[1] = TextureEntry{foreignName, foreignName};
    model.reset();
}

// The container is no heap block, yet what hangs off a live one is reachable.
TEST(ModelContainer, BlocksOfALiveContainerAreNoLeaks)
{
    if (!__lsan_do_recoverable_leak_check)
        GTEST_SKIP() << "a build without the leak checker";
    ModelHandle model = createModelContainer();
    ASSERT_TRUE(model);
    ASSERT_TRUE(allocateBlock(*model, 1000, model->meshes[0].vertices));
    ASSERT_TRUE(appendTextureEntry(*model, "t", 1, "s", 1));
    model->meshCount = 1;
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

// A load hands the pages of a mapped file back as it passes them; bytes in
// memory it leaves alone (handing those back would wipe them). Both give the
// same model, to the last vertex.
TEST(ModelFile, PassedPagesHandedBackLoseNothing)
{
    TempDir dir;
    const std::string path = dir.file("large.ogf");
    ASSERT_TRUE(writer::writeLargeModel(path, writer::LargeModelShape{12, 100, 1, 4}));
    std::ifstream in(path, std::ios::binary);
    const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(image.size(), size_t{8} << 20);
    const Bytes untouched = image;
    const LoadResult fromFile = loadModel(path.c_str());
    const LoadResult fromBytes = loadModelFromBytes(image.data(), image.size());
    EXPECT_TRUE(image == untouched) << "the bytes in memory were changed";
    ASSERT_TRUE(fromFile.model && fromBytes.model) << fromFile.failure << fromBytes.failure;
    ASSERT_EQ(fromFile.model->meshCount, 12u);
    for (uint32_t b = 0; b < 12; ++b) {
        const MeshRecord& a = fromFile.model->meshes[b];
        const MeshRecord& c = fromBytes.model->meshes[b];
        ASSERT_EQ(a.vertexCount, c.vertexCount);
        ASSERT_EQ(a.indexCount, c.indexCount);
        EXPECT_EQ(std::memcmp(a.vertices, c.vertices, sizeof(MeshVertex) * a.vertexCount), 0) << b;
        EXPECT_EQ(std::memcmp(a.normals, c.normals, sizeof(Vec3) * a.vertexCount), 0) << b;
        EXPECT_EQ(std::memcmp(a.indices, c.indices, 2 * size_t{a.indexCount}), 0) << b;
    }
    const MeshVertex& last = fromFile.model->meshes[11].vertices[9999];
    EXPECT_GT(last.x, 0.0f);
    EXPECT_FLOAT_EQ(last.u, 1.0f);
}

// Sets the cold limit of huge pages for one scope.
struct ColdHugePageLimit {
    int64_t before;
    explicit ColdHugePageLimit(int64_t nanoseconds) : before(setColdHugePageNanoseconds(nanoseconds)) {}
    ~ColdHugePageLimit() { setColdHugePageNanoseconds(before); }
};

// Blocks of every size, from the first small region to ones that need a
// region of their own: each zeroed, 16-byte aligned and apart from the others,
// whether huge pages come warm or every one counts as cold, so that the
// pages faulted in ahead of the readers, and the switch to ordinary pages,
// keep what earlier blocks hold. Each block is written as soon as it is
// handed out, as readers do.
TEST(ModelContainer, GeometryBlocksAreZeroedAlignedAndApart)
{
    for (const int64_t coldLimit : {int64_t{2'000'000}, int64_t{0}}) {
        SCOPED_TRACE(coldLimit == 0 ? "every huge page cold" : "huge pages as they come");
        const ColdHugePageLimit limit(coldLimit);
        ModelHandle model = createModelContainer();
        ASSERT_TRUE(model);
        const uint32_t counts[] = {1, 7, 100000, 3, 600000, 5000000, 2, 3000000};
        std::vector<std::pair<uint8_t*, size_t>> blocks;
        for (uint32_t count : counts) {
            uint16_t* block = nullptr;
            ASSERT_TRUE(allocateBlock(*model, count, block)) << count;
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << count;
            for (uint32_t i = 0; i < count; i += 4093)
                ASSERT_EQ(block[i], 0) << count;
            EXPECT_EQ(block[count - 1], 0) << count;
            std::memset(block, static_cast<int>(blocks.size() + 1), size_t{count} * 2);
            blocks.emplace_back(reinterpret_cast<uint8_t*>(block), size_t{count} * 2);
        }
        for (size_t b = 0; b < blocks.size(); ++b) {
            const auto [bytes, size] = blocks[b];
            for (size_t i = 0; i < size; i += 4093)
                ASSERT_EQ(bytes[i], b + 1) << "block " << b << " was written over at " << i;
            EXPECT_EQ(bytes[size - 1], b + 1) << "block " << b << " was written over";
        }
        uint16_t* none = reinterpret_cast<uint16_t*>(1);
        EXPECT_TRUE(allocateBlock(*model, 0, none));
        EXPECT_EQ(none, nullptr);
    }
}

size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * pageSize();
}

// The loader reserves a region of the file's size, though it keeps less of
// the file: the pages faulted in ahead of the blocks stay within a few MiB
// of what has been handed out, and the rest costs no memory.
TEST(ModelContainer, AReservationCostsMemoryOnlyAsItsBlocksAreHandedOut)
{
    for (const int64_t coldLimit : {int64_t{2'000'000}, int64_t{0}}) {
        SCOPED_TRACE(coldLimit == 0 ? "every huge page cold" : "huge pages as they come");
        const ColdHugePageLimit limit(coldLimit);
        BlockArena arena{};
        const size_t before = residentBytes();
        ASSERT_TRUE(arenaReserve(arena, size_t{512} << 20));
        size_t handedOut = 0;
        for (const size_t bytes : {size_t{100}, size_t{3} << 20, size_t{5000}, size_t{12} << 20}) {
            ASSERT_NE(arenaAllocate(arena, bytes), nullptr);
            handedOut += bytes;
        }
        const size_t grown = residentBytes() - before;
        EXPECT_GE(grown, handedOut - (size_t{1} << 20)) << "the blocks were not faulted in ahead";
        EXPECT_LE(grown, handedOut + (size_t{8} << 20));
        releaseArena(arena);
        EXPECT_LE(residentBytes(), before + (size_t{2} << 20));
    }
}

// In the AddressSanitizer build the byte behind a block is poisoned, as it is
// behind a malloc block, so a reader that reads one element too far is caught.
TEST(ModelContainer, TheByteBehindAGeometryBlockIsPoisoned)
{
    if (!__asan_address_is_poisoned)
        GTEST_SKIP() << "a build without AddressSanitizer";
    ModelHandle model = createModelContainer();
    ASSERT_TRUE(model);
    for (uint32_t count : {1u, 10u, 4096u}) {
        MeshVertex* block = nullptr;
        ASSERT_TRUE(allocateBlock(*model, count, block));
        const uint8_t* end = reinterpret_cast<const uint8_t*>(block + count);
        EXPECT_FALSE(__asan_address_is_poisoned(end - 1)) << count;
        EXPECT_TRUE(__asan_address_is_poisoned(end)) << count;
    }
}

// Loads that fail after a reader allocated blocks: the sanitizer build's leak
// checker sees whether the release found them.
TEST(ModelContainer, FailedLoadsReleaseWhatTheirReadersAllocated)
{
    const MshMesh mesh{{{{1, 2, 3}, {0, 1, 0}, 0, 0}, {{4, 5, 6}, {0, 1, 0}, 1, 0}, {{7, 8, 9}, {0, 1, 0}, 0, 1}},
                       {0, 1, 2}};
    // The msh reader fills record 0 before it counts it: indices, then a
    // vertex count the file cannot hold.
    Bytes msh = mshStringHeaderFile("s", "t.dds", mesh);
    msh.resize(msh.size() - 8);
    // The second child's vertices are read, then its index chunk promises
    // more indices than it holds.
    const OgfMesh second = triangleMesh();
    const Bytes secondChild = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + ogfTexture("t", "s") +
                              ogfVerticesV4(second.layout, second.vertices) + chunk(4, u32(5) + u16(0) + u16(1) + u16(2));
    const Bytes ogf = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(triangleMesh()), secondChild});
    EXPECT_NE(loadBytes(msh).failure.find("promises 3 vertices"), std::string::npos);
    EXPECT_NE(loadBytes(ogf).failure.find("index chunk promises 5 indices"), std::string::npos);
}

}  // namespace
