#include "formats/model_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/editor_motion/editor_motion_files.h"
#include "formats/editor_motion/editor_motion_reader.h"
#include "formats/mapped_model_file.h"
#include "formats/msh/msh_readers.h"
#include "formats/object/object_reader.h"
#include "formats/ogf/ogf_format.h"
#include "formats/ogf/ogf_model_walk.h"
#include "formats/skeleton/motion_references.h"
#include "formats/skeleton/skeleton_reader.h"
#include "model/byte_reader.h"
#include "model/chunk_walk.h"
#include "model/game_path.h"
#include "model/load_report.h"
#include "model/skeleton.h"
#include "model/vertex_normals.h"

namespace {

// Offsets and sizes in model files are 32 bits wide.
constexpr size_t kMaxModelFileSize = 0xFFFFFFFFu;

constexpr uint32_t kIdCompressedObject = 0x80007777;

// Records whose vertices could not be decoded keep no geometry at all.
void dropLeftOutRecords(ModelContainer& model, const LoadReport& report)
{
    for (uint32_t index : report.recordsLeftOut) {
        clearRecordVertices(model.meshes[index]);
        clearRecordIndices(model.meshes[index]);
    }
}

// Whether an index of the block refers past vertexCount vertices. Sixteen
// running flags side by side let the compiler check eight or sixteen indices
// in one step: a big model's millions of indices are checked at the speed of
// reading them, and the slow search for the first culprit runs only on a
// damaged file.
MESHLARK_PER_ELEMENT bool someIndexRefersPast(const uint16_t* indices, uint32_t count,
                                              uint32_t vertexCount)
{
    if (count == 0 || vertexCount > 0xFFFF)
        return false;
    if (vertexCount == 0)
        return true;
    const uint16_t last = static_cast<uint16_t>(vertexCount - 1);
    constexpr uint32_t kLanes = 16;
    uint16_t past[kLanes] = {};
    uint32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const uint16_t* run = indices + i;
        for (uint32_t k = 0; k < kLanes; ++k)
            past[k] |= run[k] > last;
    }
    uint16_t any = 0;
    for (; i < count; ++i)
        any |= indices[i] > last;
    for (uint16_t lane : past)
        any |= lane;
    return any != 0;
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
    if (someIndexRefersPast(record.indices, record.indexCount, record.vertexCount))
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

bool isFinitePoint(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The box of every vertex position that is a finite point; false when there is none.
bool finiteVertexBox(const ModelContainer& model, Vec3& min, Vec3& max)
{
    bool found = false;
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        const MeshRecord& record = model.meshes[b];
        for (uint32_t k = 0; k < record.vertexCount; ++k) {
            const Vec3 p{record.vertices[k].x, record.vertices[k].y, record.vertices[k].z};
            if (!isFinitePoint(p))
                continue;
            min = found ? Vec3{std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)} : p;
            max = found ? Vec3{std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)} : p;
            found = true;
        }
    }
    return found;
}

// Some real files carry a root box whose corners are so large that the
// centre computed from them is infinite, or corners that are not numbers: a
// camera placed there shows nothing. The centre of the box of the model's
// own vertices takes its place (halved before adding, so that it cannot
// overflow in turn); a model without such vertices gets the origin.
void settleViewCentre(ModelContainer& model, LoadReport& report)
{
    if (isFinitePoint(model.viewCentre))
        return;
    const char* const notFinite = "the view centre the file's bounding box gives is not a finite point";
    Vec3 min{}, max{};
    if (!finiteVertexBox(model, min, max)) {
        model.viewCentre = Vec3{0, 0, 0};
        warnLoad(report, "%s, and there are no vertices to centre on: the origin is taken instead", notFinite);
        return;
    }
    model.viewCentre = Vec3{min.x * 0.5f + max.x * 0.5f, min.y * 0.5f + max.y * 0.5f,
                            min.z * 0.5f + max.z * 0.5f};
    // Said in the file's own axes; the container keeps y negated.
    warnLoad(report, "%s; the centre of the model's vertices, (%g, %g, %g), is taken instead", notFinite,
             static_cast<double>(model.viewCentre.x), static_cast<double>(-model.viewCentre.y),
             static_cast<double>(model.viewCentre.z));
}

LoadResult failed(LoadReport& report, uint32_t formatTag = 0)
{
    return LoadResult{nullptr, report.failure, report.warnings, formatTag};
}

// The OGF kinds, told by the first chunk's id without bit 31, which tools set
// on plain OGF chunks, and by its size.
bool walkOgfFile(ModelFile& file, uint32_t firstId, uint32_t size, ModelContainer& model,
                 LoadReport& report, bool& needsNormals)
{
    if (firstId == ogf::kHeader && size == ogf::kHeaderSizeV4) {
        model.formatTag = kFormatOgfV4;
        return walkOgfModel(file, ogf::kChildrenV4, model, report) && readSkeleton(file, model, report);
    }
    if (firstId == ogf::kHeader && size == ogf::kHeaderSizeV3) {
        model.formatTag = kFormatOgfV3;
        return walkOgfModel(file, ogf::kChildrenV3, model, report) && readSkeleton(file, model, report);
    }
    if ((firstId == ogf::kHeader && size == ogf::kHeaderSizeFixedLayout) ||
        firstId == kFormatFixedLayoutChildren) {
        model.formatTag = firstId;
        needsNormals = true;
        return walkFixedLayoutModel(file, model, report);
    }
    return failLoad(report, "OGF header chunk of %u bytes is no version this viewer reads "
                            "(44, 4 or 64 bytes)", size);
}

// Picks the walk for the kind the leading header names; fills formatTag first.
// Object and msh files are told by their first id as it stands: in an object
// file bit 31 does mean compression. An .skls file has no header to tell it
// by: its name does (path, when the load has one).
bool walkFile(ModelFile& file, const char* path, ModelContainer& model, LoadReport& report, bool& needsNormals)
{
    bool several = false;
    const bool editorName = path && isEditorMotionFileName(path, several);
    if ((editorName && several) || looksLikeSklFile(file.bytes, file.size)) {
        model.formatTag = kFormatEditorMotionFile;
        return readEditorMotionFile(file, several, path && editorName && !several ? fileStem(path) : "", model, report);
    }
    const uint32_t id = loadU32(file.bytes);
    const uint32_t size = loadU32(file.bytes + 4);
    needsNormals = false;
    switch (id) {
    case kFormatObject:
        model.formatTag = kFormatObject;
        needsNormals = true;
        return walkObjectFile(file, model, report);
    case kIdCompressedObject:
        // Expanded, it is an ordinary object file.
        model.formatTag = kFormatObject;
        needsNormals = true;
        return walkCompressedObjectFile(file, model, report);
    case kFormatMshString:
        model.formatTag = kFormatMshString;
        return readMshStringHeader(file, model, report);
    case kFormatMshFixed:
        model.formatTag = kFormatMshFixed;
        return readMshFixedHeader(file, model, report);
    default:
        break;
    }
    const uint32_t firstId = plainChunkId(id);
    if (firstId == ogf::kHeader || firstId == kFormatFixedLayoutChildren)
        return walkOgfFile(file, firstId, size, model, report, needsNormals);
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

// A file image: bytes in memory, or a mapping of the file, whose pages the
// walk hands back as it passes them.
LoadResult loadFileImage(const uint8_t* bytes, size_t size, bool mapped, const char* path)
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
    // What the readers keep of a file is about as large as the file at most,
    // so one reservation of its size holds the blocks of all but object files.
    arenaReserve(model->blocks, size);
    ModelFile file{bytes, size, 0, mapped};
    bool needsNormals = false;
    if (!walkFile(file, path, *model, report, needsNormals))
        return failed(report, model->formatTag);
    dropLeftOutRecords(*model, report);
    if (!checkInvariants(*model, report))
        return failed(report, model->formatTag);
    // The normal pass indexes vertices through the indices, which are checked now.
    if (needsNormals)
        generateVertexNormals(*model);
    sumIndices(*model);
    settleViewCentre(*model, report);
    // It loads all the same: meshlark-info may want to summarise it.
    if (model->totalIndices == 0 && model->formatTag != kFormatMotionFile &&
        model->formatTag != kFormatEditorMotionFile)
        warnLoad(report, "the file holds no triangles to draw");
    const uint32_t formatTag = model->formatTag;
    return LoadResult{std::move(model), "", report.warnings, formatTag};
}

}  // namespace

LoadResult loadModelFromBytes(const uint8_t* bytes, size_t size)
{
    return loadFileImage(bytes, size, false, nullptr);
}

namespace {

// A file that changes under every load this often in a row is left alone.
constexpr int kLoadsOfAChangingFile = 3;

// Motion files are known by their paths only once the loader knows the path:
// a motion file names itself, a model's references resolve beside it.
void placeMotions(LoadResult& result, const char* path, const LoadOptions& options)
{
    Skeleton* skeleton = result.model ? result.model->skeleton : nullptr;
    if (!skeleton)
        return;
    if (result.formatTag == kFormatMotionFile || result.formatTag == kFormatEditorMotionFile) {
        for (MotionSource& source : skeleton->sources)
            source.path = path;
        return;
    }
    GameFolders folders = gameFoldersForModel(path, options.baseGamedata);
    if (!options.meshesFolder.empty())
        folders.ownMeshes = options.meshesFolder;
    resolveMotionReferences(*skeleton, folders, result.warnings);
}

// The file is mapped, and its reads guarded: when another program cuts it
// short or writes it while it loads, that load is thrown away and the file
// loaded again as it now is, so the answer is the one its bytes give.
LoadResult loadMappedFile(const char* path)
{
    for (int load = 1;; ++load) {
        LoadReport report;
        MappedModelFile file;
        if (!mapModelFile(path, file, report))
            return failed(report);
        const bool guarded = guardMapping(file);
        LoadResult result = loadFileImage(file.bytes, file.size, true, path);
        const bool cut = guarded && endMappingGuard();
        const bool changed = cut || modelFileChanged(file);
        unmapModelFile(file);
        if (!changed)
            return result;
        if (load == kLoadsOfAChangingFile) {
            failLoad(report, "the file changed while it was read, %d times in a row", load);
            return failed(report, result.formatTag);
        }
    }
}

}  // namespace

LoadResult loadModel(const char* path, const LoadOptions& options)
{
    LoadResult result = loadMappedFile(path);
    placeMotions(result, path, options);
    return result;
}

LoadResult loadModel(const char* path) { return loadModel(path, LoadOptions{}); }

bool isModelFileName(const std::string& name)
{
    for (const char* ending : {".ogf", ".object", ".msh"}) {
        const size_t length = std::strlen(ending);
        if (name.size() > length && equalIgnoringAsciiCase(name.c_str() + name.size() - length, ending))
            return true;
    }
    return false;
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
    case kFormatMotionFile: return "motion file";
    case kFormatEditorMotionFile: return "editor motion file";
    default: return "unknown";
    }
}
