#include "formats/model_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "formats/msh/msh_readers.h"
#include "formats/object/object_reader.h"
#include "formats/ogf/ogf_format.h"
#include "formats/ogf/ogf_model_walk.h"
#include "formats/skeleton/motion_references.h"
#include "formats/skeleton/skeleton_reader.h"
#include "model/byte_reader.h"
#include "model/game_path.h"
#include "model/load_report.h"
#include "model/skeleton.h"
#include "model/vertex_normals.h"

namespace {

// Offsets and sizes in model files are 32 bits wide.
constexpr size_t kMaxModelFileSize = 0xFFFFFFFFu;

constexpr uint32_t kIdOgf = 1;
constexpr uint32_t kIdCompressedObject = 0x80007777;

// Records whose vertices could not be decoded keep no geometry at all.
void dropLeftOutRecords(ModelContainer& model, const LoadReport& report)
{
    for (uint32_t index : report.recordsLeftOut) {
        clearRecordVertices(model.meshes[index]);
        clearRecordIndices(model.meshes[index]);
    }
}

bool checkRecord(ModelContainer& model, uint32_t b, LoadReport& report)
{
    MeshRecord& record = model.meshes[b];
    if (record.indexCount % 3 != 0) {
        const uint32_t extra = record.indexCount % 3;
        warnLoad(report, "mesh %u: %u indices do not make whole triangles, the last %u are dropped",
                 b, record.indexCount, extra);
        record.indexCount -= extra;
    }
    for (uint32_t i = 0; i < record.indexCount; ++i)
        if (record.indices[i] >= record.vertexCount)
            return failLoad(report, "mesh %u: index %u (position %u) refers past its %u vertices", b,
                            record.indices[i], i, record.vertexCount);
    if (model.textureCount > 0 && record.textureIndex >= model.textureCount)
        return failLoad(report, "mesh %u: texture entry %u does not exist (%u entries)", b,
                        record.textureIndex, model.textureCount);
    return true;
}

// Checks what every consumer relies on before anyone reads the model.
bool checkInvariants(ModelContainer& model, LoadReport& report)
{
    for (uint32_t b = 0; b < model.meshCount; ++b)
        if (!checkRecord(model, b, report))
            return false;
    return true;
}

void sumIndices(ModelContainer& model)
{
    model.totalIndices = 0;
    for (uint32_t b = 0; b < model.meshCount; ++b)
        model.totalIndices += model.meshes[b].indexCount;
}

LoadResult failed(LoadReport& report, uint32_t formatTag = 0)
{
    return LoadResult{nullptr, report.failure, report.warnings, formatTag};
}

// Picks the walk for the kind the leading header names; fills formatTag first.
bool walkFile(ModelFile& file, ModelContainer& model, LoadReport& report, bool& needsNormals)
{
    const uint32_t id = loadU32(file.bytes);
    const uint32_t size = loadU32(file.bytes + 4);
    needsNormals = false;
    if (id == kIdOgf && size == ogf::kHeaderSizeV4) {
        model.formatTag = kFormatOgfV4;
        return walkOgfModel(file, ogf::kChildrenV4, model, report) && readSkeleton(file, model, report);
    }
    if (id == kIdOgf && size == ogf::kHeaderSizeV3) {
        model.formatTag = kFormatOgfV3;
        return walkOgfModel(file, ogf::kChildrenV3, model, report) && readSkeleton(file, model, report);
    }
    if ((id == kIdOgf && size == ogf::kHeaderSizeFixedLayout) || id == kFormatFixedLayoutChildren) {
        model.formatTag = id;
        needsNormals = true;
        return walkFixedLayoutModel(file, model, report);
    }
    if (id == kIdOgf)
        return failLoad(report, "OGF header chunk of %u bytes is no version this viewer reads "
                                "(44, 4 or 64 bytes)", size);
    if (id == kFormatObject) {
        model.formatTag = kFormatObject;
        needsNormals = true;
        return walkObjectFile(file, model, report);
    }
    if (id == kIdCompressedObject) {
        // Expanded, it is an ordinary object file.
        model.formatTag = kFormatObject;
        needsNormals = true;
        return walkCompressedObjectFile(file, model, report);
    }
    if (id == kFormatMshString) {
        model.formatTag = kFormatMshString;
        return readMshStringHeader(file, model, report);
    }
    if (id == kFormatMshFixed) {
        model.formatTag = kFormatMshFixed;
        return readMshFixedHeader(file, model, report);
    }
    switch (motionFileKind(file.bytes, file.size)) {
    case MotionFileKind::Motions:
        model.formatTag = kFormatMotionFile;
        return readMotionFile(file, model, report);
    case MotionFileKind::Scrambled:
        model.formatTag = kFormatMotionFile;
        return failLoad(report, "a scrambled motion file (chunk ids with bit 23 set), which this viewer cannot read");
    case MotionFileKind::None: break;
    }
    return failLoad(report, "not a model file this viewer knows: first id is 0x%08X", id);
}

}  // namespace

LoadResult loadModelFromBytes(const uint8_t* bytes, size_t size)
{
    LoadReport report;
    if (size < kChunkHeaderSize) {
        failLoad(report, "too short to be a model file");
        return failed(report);
    }
    if (size > kMaxModelFileSize) {
        failLoad(report, "larger than 4 GiB, too large to be a model file");
        return failed(report);
    }
    ModelHandle model = createModelContainer();
    if (!model) {
        failLoad(report, "out of memory for the model");
        return failed(report);
    }
    ModelFile file{bytes, size, 0};
    bool needsNormals = false;
    if (!walkFile(file, *model, report, needsNormals))
        return failed(report, model->formatTag);
    dropLeftOutRecords(*model, report);
    if (!checkInvariants(*model, report))
        return failed(report, model->formatTag);
    // The normal pass indexes vertices through the indices, which are checked now.
    if (needsNormals)
        generateVertexNormals(*model);
    sumIndices(*model);
    // It loads all the same: meshlark-info may want to summarise it.
    if (model->totalIndices == 0 && model->formatTag != kFormatMotionFile)
        warnLoad(report, "the file holds no triangles to draw");
    const uint32_t formatTag = model->formatTag;
    return LoadResult{std::move(model), "", report.warnings, formatTag};
}

namespace {

// A model file's bytes, mapped read-only for the length of one load.
struct MappedModelFile {
    const uint8_t* bytes;  // null for an empty file: there is nothing to map
    size_t size;
};

// Maps the file, or fails with the reason: it cannot be opened, is no regular
// file (a FIFO would block the open; it is refused before it is opened), or is
// too large for 32-bit offsets. The readers see the bytes only through
// ByteReader, so every bound check stays as it was for bytes in memory.
bool mapModelFile(const char* path, MappedModelFile& out, LoadReport& report)
{
    out = MappedModelFile{nullptr, 0};
    const RegularFile file = openRegularGameFile(path);
    if (file.otherType)
        return failLoad(report, "not a regular file: %s", file.otherType);
    if (file.descriptor < 0)
        return failLoad(report, "cannot open: %s", systemErrorText(file.error).c_str());
    bool mapped = true;
    if (file.size > kMaxModelFileSize) {
        mapped = failLoad(report, "larger than 4 GiB, too large to be a model file");
    } else if (file.size > 0) {
        void* bytes = ::mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.descriptor, 0);
        if (bytes == MAP_FAILED)
            mapped = failLoad(report, "cannot map: %s", systemErrorText(errno).c_str());
        else
            out = MappedModelFile{static_cast<const uint8_t*>(bytes), static_cast<size_t>(file.size)};
    }
    ::close(file.descriptor);  // the mapping does not need it
    return mapped;
}

void unmapModelFile(const MappedModelFile& file)
{
    if (file.bytes)
        ::munmap(const_cast<uint8_t*>(file.bytes), file.size);
}

}  // namespace

namespace {

// Motion files are known by their paths only once the loader knows the path:
// a motion file names itself, a model's references resolve beside it.
void placeMotions(LoadResult& result, const char* path, const LoadOptions& options)
{
    Skeleton* skeleton = result.model ? result.model->skeleton : nullptr;
    if (!skeleton)
        return;
    if (result.formatTag == kFormatMotionFile) {
        if (!skeleton->sources.empty())
            skeleton->sources[0].path = path;
        return;
    }
    const std::string meshes = options.meshesFolder.empty() ? meshesFolderFor(path) : options.meshesFolder;
    resolveMotionReferences(*skeleton, meshes, result.warnings);
}

}  // namespace

LoadResult loadModel(const char* path, const LoadOptions& options)
{
    LoadReport report;
    MappedModelFile file;
    if (!mapModelFile(path, file, report))
        return failed(report);
    LoadResult result = loadModelFromBytes(file.bytes, file.size);
    unmapModelFile(file);
    placeMotions(result, path, options);
    return result;
}

LoadResult loadModel(const char* path) { return loadModel(path, LoadOptions{}); }

const char* formatName(uint32_t formatTag)
{
    switch (formatTag) {
    case kFormatObject: return "object";
    case kFormatOgfV4: return "OGF version 4";
    case kFormatOgfV3: return "OGF version 3";
    case kFormatFixedLayoutHeader:
    case kFormatFixedLayoutChildren: return "fixed-layout OGF";
    case kFormatMshString: return "msh (counted-string header)";
    case kFormatMshFixed: return "msh (fixed header)";
    case kFormatMotionFile: return "motion file";
    default: return "unknown";
    }
}
