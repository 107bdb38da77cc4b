// The model loader: turns a model file into a filled, checked model container.
//
// The kind of file is told by its first eight bytes (two u32: the first chunk
// id and its size); formatTag records it before any reader runs. The loader
// walks the file's top-level chunks and hands byte ranges to the readers of
// that kind, generates normals for the kinds that carry none, checks the
// container's invariants and sums totalIndices.
//
// A file that cannot be read whole as its kind gives no container and a
// one-line reason (naming the byte offset where the damage was found).
// Recoverable oddities give a container and warnings. Nothing is printed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_container.h"

struct LoadResult {
    ModelHandle model;  // null when the load failed
    std::string failure;
    std::vector<std::string> warnings;
    // The kind the first eight bytes name (a formatTag value), also when the
    // load failed later; 0 when they name no kind this viewer reads.
    uint32_t formatTag = 0;
};

LoadResult loadModel(const char* path);

// The same for a file image already in memory (bytes of size bytes).
LoadResult loadModelFromBytes(const uint8_t* bytes, size_t size);

// Short human name of a formatTag ("OGF version 4", ...).
const char* formatName(uint32_t formatTag);
