#include "formats/model_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "model/byte_reader.h"
#include "model/game_path.h"
#include "model/load_report.h"
#include "formats/msh/msh_readers.h"
#include "formats/object/object_reader.h"
#include "model/vertex_normals.h"
#include "formats/ogf/fixed_layout_reader.h"
#include "formats/ogf/ogf_format.h"
#include "formats/ogf/ogf_mesh_reader.h"

namespace {

// Offsets and sizes in model files are 32 bits wide.
constexpr size_t kMaxModelFileSize = 0xFFFFFFFFu;

constexpr uint32_t kIdOgf = 1;
constexpr uint32_t kIdCompressedObject = 0x80007777;

// Real models nest children chunks two or three levels deep; the walk follows
// them this deep and refuses deeper nesting, so no file decides how much the
// walk keeps in hand.
constexpr uint32_t kMaxChildrenDepth = 64;

// The chunks the OGF reader reads at the top level of a model of this
// version: damaged, they fail the load. A damaged chunk of any other kind at
// the top level is a damaged tail.
bool ogfReadsChunk(uint32_t formatTag, uint32_t id)
{
    if (id == ogf::kHeader || id == ogf::kTexture)
        return true;
    if (formatTag == kFormatOgfV4)
        return id == ogf::kVerticesV4 || id == ogf::kIndicesV4 || id == ogf::kIndexWindowV4 ||
               id == ogf::kChildrenV4;
    return id == ogf::kBoundingBoxV3 || id == ogf::kVerticesV3 || id == ogf::kIndicesV3 ||
           id == ogf::kChildrenV3;
}

// A chunk header of the OGF walk that cannot be read whole. At the top level
// it ends the walk as a damaged tail, unless it is a chunk the reader reads;
// inside a children chunk it fails the load.
bool ogfHeaderDamaged(const ByteReader& level, bool topLevel, const ModelContainer& model,
                      LoadReport& report)
{
    const size_t at = level.pos;
    ByteReader rest = level;
    ChunkHeader header;
    if (!readChunkHeader(rest, header)) {
        if (topLevel)
            return endAtDamagedTail(report, model.meshCount > 0, at, remaining(level), "",
                                    "the file ends %zu bytes into a chunk header", remaining(level));
        return failAt(report, at, "%zu stray bytes where a chunk header should be", remaining(level));
    }
    if (topLevel && !ogfReadsChunk(model.formatTag, header.id))
        return endAtDamagedTail(report, model.meshCount > 0, at, remaining(level), "",
                                "chunk %u declares %u bytes but only %zu remain", header.id,
                                header.size, remaining(rest));
    return failAt(report, at, "chunk %u declares %u bytes but only %zu remain", header.id,
                  header.size, remaining(rest));
}

// One range of the OGF walk: the whole file, or the data of a children chunk.
struct OgfLevel {
    ByteReader range;
    bool entering;  // chunks whose id equals the child counter are meshes
};

// The OGF walk. Inside a children chunk ("entering"), a chunk whose id equals
// the running child counter is a mesh and reaches the reader as its data
// range; a nested children chunk is entered the same way, up to
// kMaxChildrenDepth levels, kept on a stack of its own. The first chunk that
// breaks the 0, 1, 2, ... sequence, and every chunk after it in that range,
// reaches the reader as a one-chunk range with its header. The counter runs
// on across the whole file.
bool walkOgf(ModelFile& file, uint32_t childrenId, ModelContainer& model, LoadReport& report)
{
    OgfLevel levels[kMaxChildrenDepth + 1];
    uint32_t depth = 0;
    levels[0] = OgfLevel{ByteReader{file.bytes, 0, file.size}, false};
    uint32_t child = 0;
    for (;;) {
        OgfLevel& level = levels[depth];
        if (atEnd(level.range)) {
            if (depth == 0)
                return true;
            --depth;
            continue;
        }
        const size_t at = level.range.pos;
        ChunkHeader header;
        ByteReader data;
        ByteReader rest = level.range;
        if (!readChunkHeader(rest, header) || !takeRange(rest, header.size, data))
            return ogfHeaderDamaged(level.range, depth == 0, model, report);
        level.range = rest;
        if (level.entering && header.id == child) {
            ++child;
            if (!readOgfMesh(file, static_cast<uint32_t>(data.pos), header.size, model, report))
                return false;
        } else if (header.id == childrenId) {
            if (depth == kMaxChildrenDepth)
                return failAt(report, at, "children chunk at depth %u: nested deeper than the %u levels "
                                          "this viewer follows", depth + 1, kMaxChildrenDepth);
            levels[++depth] = OgfLevel{data, true};
        } else {
            level.entering = false;
            if (!readOgfMesh(file, static_cast<uint32_t>(at), header.size + 8, model, report))
                return false;
        }
    }
}

// The chunk header at an offset of the file, or false when the file ends first.
bool headerAt(const ModelFile& file, size_t offset, ChunkHeader& header)
{
    ByteReader r;
    return rangeOfFile(file, offset, kChunkHeaderSize, r) && readChunkHeader(r, header);
}

// A chunk header the fixed-layout walk needs at offset and cannot read: the
// file ends there, cleanly, or a few bytes into it, a damaged tail.
bool endFixedLayoutWalk(const ModelFile& file, size_t offset, const ModelContainer& model,
                        LoadReport& report)
{
    if (offset == file.size)
        return true;
    return endAtDamagedTail(report, model.meshCount > 0, offset, file.size - offset, "",
                            "the file ends %zu bytes into a chunk header", file.size - offset);
}

enum class WalkStep { GoOn, End, Fail };

WalkStep endOrFail(bool goesOn) { return goesOn ? WalkStep::End : WalkStep::Fail; }

// Passes over the chunk at offset and then skip bytes of the chunk headers
// behind it, which the walk does not read: the walk goes on at next, or ends
// when the file ends first (cleanly right behind the chunk, or in a damaged tail).
WalkStep passOverChunk(const ModelFile& file, size_t offset, const ChunkHeader& header,
                       size_t skip, size_t& next, const ModelContainer& model, LoadReport& report)
{
    const size_t chunkEnd = offset + kChunkHeaderSize + header.size;
    if (chunkEnd > file.size)
        return endOrFail(endAtDamagedTail(report, model.meshCount > 0, offset, file.size - offset, "",
                                          "chunk %u declares %u bytes but only %zu remain", header.id,
                                          header.size, file.size - offset - kChunkHeaderSize));
    if (skip > file.size - chunkEnd)
        return endOrFail(endFixedLayoutWalk(file, chunkEnd, model, report));
    next = chunkEnd + skip;
    return WalkStep::GoOn;
}

// The fixed-layout walk: a mesh chunk after another. A file with a header chunk
// starts behind it and behind the header of the chunk that follows it; a file
// whose first chunk is a children chunk starts inside it. After each mesh, a
// chunk of 64 bytes (the size of a header chunk) is passed over together with
// the 16 bytes behind it; a chunk of any other size is the next mesh. Every
// chunk the walk lands on is a mesh, so one that runs past the end of the file
// fails the load; the walk ends where the file ends, at a chunk header cut off
// by the end (a damaged tail), or in a chunk it passes over.
bool walkFixedLayout(ModelFile& file, ModelContainer& model, LoadReport& report)
{
    constexpr size_t kPastNestedHeaders = 2 * kChunkHeaderSize;
    ChunkHeader first;
    headerAt(file, 0, first);
    size_t position = kChunkHeaderSize;
    if (first.id == kIdOgf) {
        const WalkStep step = passOverChunk(file, 0, first, kChunkHeaderSize, position, model, report);
        if (step != WalkStep::GoOn)
            return step == WalkStep::End;
    }
    for (;;) {
        ChunkHeader mesh;
        if (!headerAt(file, position, mesh))
            return endFixedLayoutWalk(file, position, model, report);
        const size_t dataAt = position + kChunkHeaderSize;
        if (!readFixedLayoutMesh(file, static_cast<uint32_t>(dataAt), mesh.size, model, report))
            return false;
        const size_t end = dataAt + mesh.size;
        ChunkHeader next;
        if (!headerAt(file, end, next))
            return endFixedLayoutWalk(file, end, model, report);
        position = end;
        if (next.size == ogf::kHeaderSizeFixedLayout) {
            const WalkStep step = passOverChunk(file, end, next, kPastNestedHeaders, position, model, report);
            if (step != WalkStep::GoOn)
                return step == WalkStep::End;
        }
    }
}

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
        return walkOgf(file, ogf::kChildrenV4, model, report);
    }
    if (id == kIdOgf && size == ogf::kHeaderSizeV3) {
        model.formatTag = kFormatOgfV3;
        return walkOgf(file, ogf::kChildrenV3, model, report);
    }
    if ((id == kIdOgf && size == ogf::kHeaderSizeFixedLayout) || id == kFormatFixedLayoutChildren) {
        model.formatTag = id;
        needsNormals = true;
        return walkFixedLayout(file, model, report);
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
    if (model->totalIndices == 0)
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

LoadResult loadModel(const char* path)
{
    LoadReport report;
    MappedModelFile file;
    if (!mapModelFile(path, file, report))
        return failed(report);
    LoadResult result = loadModelFromBytes(file.bytes, file.size);
    unmapModelFile(file);
    return result;
}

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
    default: return "unknown";
    }
}
