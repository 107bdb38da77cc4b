// The chunks of one object mesh up to its surface faces: the box, positions,
// faces, vertex references, and the surface faces that open one record per
// surface the mesh uses.
#include <string>

#include "formats/object/object_format.h"
#include "formats/object/object_tables.h"

namespace object {

size_t offsetIn(const ByteReader& r, const uint8_t* p) { return static_cast<size_t>(p - r.bytes); }

bool readName(ByteReader& r, size_t limit, const char* what, std::string_view& name,
              LoadReport& report)
{
    const size_t at = r.pos;
    const char* text;
    size_t length;
    if (!readCString(r, text, length))
        return failAt(report, at, "%s is not terminated inside its chunk", what);
    if (length > limit)
        return failAt(report, at, "%s of %zu characters is longer than the %zu the format allows",
                      what, length, limit);
    name = std::string_view(text, length);
    return true;
}

bool skipName(ByteReader& r, const char* what, LoadReport& report)
{
    std::string_view unused;
    return readName(r, SIZE_MAX, what, unused, report);
}

// A u32 count and that many records of stride bytes, left in place in the file.
bool readFileArray(ByteReader data, size_t at, uint32_t stride, const char* what, FileArray& out,
                   LoadReport& report)
{
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "%s chunk is too short for its count", what);
    if (!countFits(data, count, stride))
        return failAt(report, at, "%s chunk promises %u records of %u bytes but holds only %zu bytes",
                      what, count, stride, remaining(data));
    out = FileArray{cursor(data), count, true};
    return true;
}

// The box goes into the record the next surface-faces chunk opens first; its
// centre is offered as the view centre.
bool readBoundingBox(ByteReader data, size_t at, ModelContainer& model, LoadReport& report)
{
    Vec3 min, max;
    if (!readVec3(data, min) || !readVec3(data, max))
        return failAt(report, at, "bounding-box chunk is shorter than 24 bytes");
    offerViewCentre(model, boxCentre(min, max));
    if (model.meshCount < kMaxMeshRecords)
        setRecordBox(model.meshes[model.meshCount], min, max);
    return true;
}

namespace {

// Gives every reference vertex the position its face corners name.
MESHLARK_PER_ELEMENT bool placeReferencePositions(const ByteReader& data, MeshTables& t,
                                                  LoadReport& report)
{
    const uint32_t referenceCount = static_cast<uint32_t>(t.references.size());
    for (uint32_t f = 0; f < t.faces.count; ++f)
        for (uint32_t c = 0; c < 3; ++c) {
            const uint8_t* corner = t.faces.bytes + size_t{f} * kFaceBytes + c * kCornerBytes;
            const uint32_t position = loadU32(corner);
            const uint32_t reference = loadU32(corner + 4);
            if (position >= t.positions.count)
                return failAt(report, offsetIn(data, corner),
                              "face %u corner %u names position %u of only %u", f, c, position,
                              t.positions.count);
            if (reference >= referenceCount)
                return failAt(report, offsetIn(data, corner),
                              "face %u corner %u names vertex reference %u of only %u", f, c,
                              reference, referenceCount);
            const Vec3 p = loadVec3(t.positions.bytes + size_t{position} * kPositionBytes);
            MeshVertex& vertex = t.references[reference];
            vertex.x = p.x;
            vertex.y = -p.y;
            vertex.z = p.z;
        }
    return true;
}

// Entries of (u8 n, n pairs of u32 map number and u32 index) up to the chunk's
// end; the first pair of each entry with n >= 1 fills the next slot.
MESHLARK_PER_ELEMENT bool readReferenceEntries(ByteReader data, MeshTables& t, LoadReport& report)
{
    size_t slot = 0;
    t.entryBytes = data.bytes;
    t.entryOffsets.assign(t.referenceMap.size(), kNoReferenceEntry);
    for (size_t at = data.pos; at < data.end;) {
        const uint8_t pairs = data.bytes[at];
        const size_t next = at + 1 + size_t{pairs} * 8;
        if (next > data.end)
            return failAt(report, at, "vertex reference of %u pairs runs past its chunk", pairs);
        if (pairs > 0) {
            if (slot == t.referenceMap.size())
                return failAt(report, at, "vertex references chunk holds more than its %zu references",
                              t.referenceMap.size());
            const uint8_t* pair = data.bytes + at + 1;
            t.referenceMap[slot] = ReferenceSlot{loadU32(pair), loadU32(pair + 4)};
            t.entryOffsets[slot] = static_cast<uint32_t>(at);
            ++slot;
        }
        at = next;
    }
    return true;
}

}  // namespace

bool readReferences(ByteReader data, size_t at, MeshTables& t, LoadReport& report)
{
    if (!t.positions.present)
        return failAt(report, at, "vertex references come before the mesh's positions");
    if (!t.faces.present)
        return failAt(report, at, "vertex references come before the mesh's faces");
    // Records waiting for the vertex maps index the references they were read against.
    if (!t.pending.empty())
        return failAt(report, at, "vertex references come again before the vertex maps");
    if (t.facesPlaced)
        return failAt(report, at, "vertex references come again for the same faces");
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "vertex references chunk is too short for its count");
    // Every reference has an entry of at least its one-byte pair count.
    if (!countFits(data, count, 1))
        return failAt(report, at, "vertex references chunk promises %u references but holds only %zu bytes",
                      count, remaining(data));
    t.references.assign(count, MeshVertex{0, 0, 0, 0, 0});
    t.referenceMap.assign(count, ReferenceSlot{kNoMap, 0});
    t.hasReferences = true;
    if (!placeReferencePositions(data, t, report))
        return false;
    t.facesPlaced = true;
    t.positions = FileArray{};
    return readReferenceEntries(data, t, report);
}

namespace {

// The three vertex references of each of the group's count faces, whose
// numbers start at the cursor.
MESHLARK_PER_ELEMENT bool collectGroupCorners(const ByteReader& data, uint32_t group, uint32_t count,
                                              const MeshTables& t, PendingRecord& pending,
                                              LoadReport& report)
{
    pending.corners.reserve(size_t{count} * 3);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* number = cursor(data) + size_t{i} * 4;
        const uint32_t face = loadU32(number);
        if (face >= t.faces.count)
            return failAt(report, offsetIn(data, number), "surface group %u names face %u of only %u",
                          group, face, t.faces.count);
        for (uint32_t c = 0; c < 3; ++c) {
            const uint8_t* corner = t.faces.bytes + size_t{face} * kFaceBytes + c * kCornerBytes;
            const uint32_t reference = loadU32(corner + 4);
            if (reference >= t.references.size())
                return failAt(report, offsetIn(data, corner),
                              "face %u corner %u names vertex reference %u of only %zu", face, c,
                              reference, t.references.size());
            pending.corners.push_back(reference);
        }
    }
    return true;
}

// One group of a surface-faces chunk opens the record at meshCount.
bool readSurfaceGroup(ByteReader& data, uint32_t group, MeshTables& t, ModelContainer& model,
                      LoadReport& report)
{
    std::string_view name;
    if (!readName(data, kMaxSurfaceName, "surface name", name, report))
        return false;
    const size_t at = data.pos;
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "surface faces chunk ends before a face count");
    if (!countFits(data, count, 4))
        return failAt(report, at, "surface group %u promises %u faces but its chunk holds only %zu bytes",
                      group, count, remaining(data));
    if (model.meshCount >= kMaxMeshRecords)
        return failLoad(report, "the model has more than %u meshes, the viewer's limit", kMaxMeshRecords);

    PendingRecord pending{model.meshCount, {}};
    if (!collectGroupCorners(data, group, count, t, pending, report))
        return false;
    skipBytes(data, size_t{count} * 4);

    MeshRecord& record = model.meshes[model.meshCount];
    if (group != 0) {
        // Every record of the mesh shares the mesh's box centre and radius;
        // only the first keeps the box itself.
        record.centre = model.meshes[model.meshCount - 1].centre;
        record.radius = model.meshes[model.meshCount - 1].radius;
    }
    record.surfaceName = copyName(name.data(), name.size());
    if (!record.surfaceName)
        return failLoad(report, "out of memory for surface names");
    ++model.meshCount;
    t.pending.push_back(std::move(pending));
    return true;
}

}  // namespace

bool readSurfaceFaces(ByteReader data, size_t at, MeshTables& t, ModelContainer& model,
                      LoadReport& report)
{
    if (!t.faces.present)
        return failAt(report, at, "surface faces come before the mesh's faces");
    if (!t.hasReferences)
        return failAt(report, at, "surface faces come before the mesh's vertex references");
    uint16_t groups;
    if (!readU16(data, groups))
        return failAt(report, at, "surface faces chunk is too short for its group count");
    for (uint32_t g = 0; g < groups; ++g)
        if (!readSurfaceGroup(data, g, t, model, report))
            return false;
    t.faces = FileArray{};
    return true;
}

}  // namespace object
