#include "formats/ogf/ogf_model_walk.h"

#include "formats/ogf/fixed_layout_reader.h"
#include "formats/ogf/ogf_format.h"
#include "formats/ogf/ogf_mesh_reader.h"
#include "model/chunk_walk.h"

namespace {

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

// An IK chunk at the top level after the meshes, which the skeleton reader
// reads up to the end of the file: cut by it, nothing is left out.
bool ikDataCutByTheFileEnd(uint32_t formatTag, uint32_t id, const ModelContainer& model)
{
    const uint32_t ikData = formatTag == kFormatOgfV4 ? ogf::kIkDataV4 : ogf::kIkDataV3;
    return id == ikData && model.meshCount > 0;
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
    if (topLevel && ikDataCutByTheFileEnd(model.formatTag, plainChunkId(header.id), model))
        return true;
    if (topLevel && !ogfReadsChunk(model.formatTag, plainChunkId(header.id)))
        return endAtDamagedTail(report, model.meshCount > 0, at, remaining(level), "",
                                "chunk 0x%X declares %u bytes but only %zu remain", header.id,
                                header.size, remaining(rest));
    return failAt(report, at, "chunk 0x%X declares %u bytes but only %zu remain", header.id,
                  header.size, remaining(rest));
}

// One range of the OGF walk: the whole file, or the data of a children chunk.
struct OgfLevel {
    ByteReader range;
    bool entering;  // chunks whose id equals the child counter are meshes
};

}  // namespace

// The OGF walk. Inside a children chunk ("entering"), a chunk whose id equals
// the running child counter is a mesh and reaches the reader as its data
// range; a nested children chunk is entered the same way, up to
// kMaxChildrenDepth levels, kept on a stack of its own. The first chunk that
// breaks the 0, 1, 2, ... sequence, and every chunk after it in that range,
// reaches the reader as a one-chunk range with its header. The counter runs
// on across the whole file.
bool walkOgfModel(ModelFile& file, uint32_t childrenId, ModelContainer& model, LoadReport& report)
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
        const uint32_t id = plainChunkId(header.id);
        if (level.entering && id == child) {
            ++child;
            if (!readOgfMesh(file, static_cast<uint32_t>(data.pos), header.size, model, report))
                return false;
        } else if (id == childrenId) {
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

namespace {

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
                                          "chunk 0x%X declares %u bytes but only %zu remain", header.id,
                                          header.size, file.size - offset - kChunkHeaderSize));
    if (skip > file.size - chunkEnd)
        return endOrFail(endFixedLayoutWalk(file, chunkEnd, model, report));
    next = chunkEnd + skip;
    return WalkStep::GoOn;
}

}  // namespace

// The fixed-layout walk: a mesh chunk after another. A file with a header chunk
// starts behind it and behind the header of the chunk that follows it; a file
// whose first chunk is a children chunk starts inside it. After each mesh, a
// chunk of 64 bytes (the size of a header chunk) is passed over together with
// the 16 bytes behind it; a chunk of any other size is the next mesh. Every
// chunk the walk lands on is a mesh, so one that runs past the end of the file
// fails the load; the walk ends where the file ends, at a chunk header cut off
// by the end (a damaged tail), or in a chunk it passes over.
bool walkFixedLayoutModel(ModelFile& file, ModelContainer& model, LoadReport& report)
{
    constexpr size_t kPastNestedHeaders = 2 * kChunkHeaderSize;
    ChunkHeader first;
    headerAt(file, 0, first);
    size_t position = kChunkHeaderSize;
    if (plainChunkId(first.id) == ogf::kHeader) {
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

