// The copy-out floor of a model load: what no loader of a version-4 OGF
// model can do without. It maps the file, finds the vertex and index chunks
// of its meshes, and copies out the bytes a loader keeps (each vertex's
// position, u/v and normal; every index) into one block of fresh memory. It
// negates nothing and checks nothing beyond the bounds of the chunks. The
// load benchmarks set the loader's time against it.
#pragma once

#include <cstddef>
#include <string>

// The pages of the block copied into. Ordinary pages are the floor: fresh 4
// KiB pages come warm wherever the machine runs. Transparent huge pages are
// cheaper to fault in only where the kernel has warm 2 MiB blocks to give; a
// virtual machine that hands its free memory back to its host gives them cold.
enum class CopyOutPages { Ordinary, Huge };

// Bytes copied out of the file, or 0 when it cannot be mapped or holds no
// mesh this walk finds (children chunk 9, version-4 vertex and index chunks).
size_t copyOutModel(const std::string& path, CopyOutPages pages = CopyOutPages::Ordinary);
