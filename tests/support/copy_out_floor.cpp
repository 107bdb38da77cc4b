/*
 * Measures the least work a model load must do. It maps the file read-only, walks its top-level
 * chunks to the children chunk, and records where each child's version-4 vertex and index chunks
 * lie. The spans point into the mapping, so copyOut must run before the file is unmapped. The
 * totals size one block, rounded up to 2 MiB, into which 32 bytes per vertex and 2 per index are
 * copied before everything is unmapped.
 */
#include "tests/support/copy_out_floor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/ogf/ogf_format.h"
#include "model/byte_reader.h"

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Points at the first vertex record inside the mapped file. The layout supplies the stride and the
// offsets of position, u/v and normal.
struct VertexSpan {
    const uint8_t* records;
    uint32_t count;
    const ogf::VertexLayout* layout;
};

struct IndexSpan {
    const uint8_t* indices;
    uint32_t count;
};

// The running totals fix the block size and the offsets of the normal and index sections.
struct KeptBytes {
    std::vector<VertexSpan> vertices;
    std::vector<IndexSpan> indices;
    size_t vertexCount = 0;
    size_t indexCount = 0;
};

void findInMesh(ByteReader mesh, KeptBytes& kept)
{
    ChunkHeader header;
    ByteReader data;
    // The walk ends as soon as a header cannot be read or its body cannot be taken.
    while (readChunkHeader(mesh, header) && takeRange(mesh, header.size, data)) {
        uint32_t first = 0, second = 0;
        // A vertex chunk begins with two u32 values: a format number looked up as a layout, and
        // the vertex count. A chunk with an unknown layout, or one too short for its count, is
        // skipped.
        if (header.id == ogf::kVerticesV4 && readU32(data, first) && readU32(data, second)) {
            const ogf::VertexLayout* layout = ogf::findVertexLayout(true, first);
            if (layout && countFits(data, second, layout->stride)) {
                kept.vertices.push_back(VertexSpan{cursor(data), second, layout});
                kept.vertexCount += second;
            }
        } else if (header.id == ogf::kIndicesV4 && readU32(data, first) && countFits(data, first, 2)) {
            kept.indices.push_back(IndexSpan{cursor(data), first});
            kept.indexCount += first;
        }
    }
}

void findInFile(ByteReader file, KeptBytes& kept)
{
    ChunkHeader header;
    ByteReader data;
    while (readChunkHeader(file, header) && takeRange(file, header.size, data)) {
        // Only children chunks are entered. Each chunk inside one is treated as a mesh.
        if (header.id != ogf::kChildrenV4)
            continue;
        ByteReader child;
        while (readChunkHeader(data, header) && takeRange(data, header.size, child))
            findInMesh(child, kept);
    }
}

// Position and u/v side by side, then the normals, then the indices.
void copyOut(const KeptBytes& kept, uint8_t* out)
{
    uint8_t* vertices = out;
    // The block holds 20 bytes per vertex (position and u/v), then 12 per vertex (normals), then 2
    // per index, matching the 32 * vertices + 2 * indices that copyOutModel reserves.
    uint8_t* normals = vertices + 20 * kept.vertexCount;
    uint8_t* indices = normals + 12 * kept.vertexCount;
    for (const VertexSpan& span : kept.vertices)
        for (uint32_t i = 0; i < span.count; ++i) {
            // i is widened so the offset is computed in size_t.
            const uint8_t* record = span.records + size_t{i} * span.layout->stride;
            std::memcpy(vertices, record + span.layout->position, 12);
            std::memcpy(vertices + 12, record + span.layout->uv, 8);
            std::memcpy(normals, record + span.layout->normal, 12);
            vertices += 20;
            normals += 12;
        }
    for (const IndexSpan& span : kept.indices) {
        std::memcpy(indices, span.indices, 2 * size_t{span.count});
        indices += 2 * size_t{span.count};
    }
}

// Fresh anonymous memory of size bytes (a multiple of 2 MiB) in the pages
// asked for; huge pages need it on a 2 MiB boundary.
uint8_t* mapBlock(size_t size, CopyOutPages pages)
{
    const bool huge = pages == CopyOutPages::Huge;
    // Huge pages map 2 MiB extra, so a 2 MiB boundary with size bytes after it always lies inside
    // the mapping.
    const size_t slack = huge ? kHugePage : 0;
    void* mapped = ::mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    // The start is rounded up past itself. Starting 1 MiB after a boundary, aligned is the next
    // boundary, and 1 MiB is cut from each end. Starting on a boundary, aligned is 2 MiB on, the
    // whole extra head is cut, and no tail is left.
    const uintptr_t aligned = (start + slack) / kHugePage * kHugePage;
    if (huge) {
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (aligned < start + slack)
            ::munmap(reinterpret_cast<void*>(aligned + size), start + slack - aligned);
    }
    uint8_t* block = huge ? reinterpret_cast<uint8_t*>(aligned) : static_cast<uint8_t*>(mapped);
    ::madvise(block, size, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    return block;
}

}  // namespace

size_t copyOutModel(const std::string& path, CopyOutPages pages)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // An empty or unopenable file returns 0 with nothing mapped.
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size <= 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* file = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (file == MAP_FAILED)
        return 0;
    KeptBytes kept;
    findInFile(ByteReader{static_cast<const uint8_t*>(file), 0, size}, kept);
    const size_t keptBytes = 32 * kept.vertexCount + 2 * kept.indexCount;
    // Rounds up to whole 2 MiB units, e.g. 3 MiB gives 4 MiB. Zero kept bytes give no block, so
    // the result is 0.
    const size_t blockSize = (keptBytes + kHugePage - 1) / kHugePage * kHugePage;
    uint8_t* block = blockSize == 0 ? nullptr : mapBlock(blockSize, pages);
    if (block) {
        // The block is released right after the copy. Only the time to fault it in and fill it
        // counts.
        copyOut(kept, block);
        ::munmap(block, blockSize);
    }
    ::munmap(file, size);
    return block ? keptBytes : 0;
}
