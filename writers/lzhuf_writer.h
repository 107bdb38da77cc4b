// The LZHUF encoder of the test writer: compressed object files for tests,
// fuzz seeds and benchmarks. It keeps the decoder's adaptive tree
// (formats/object/lzhuf_tree.h) and finds matches greedily, the longest within the
// last 4096 bytes (the spaces the ring starts with included).
//
//   Bytes file = compressedObjectFile(objectFile({objectMesh(mesh)}, surfaces));
#pragma once

#include "writers/model_writer.h"

namespace writer {

// The LZHUF stream of data, its last byte padded with 0 bits.
Bytes lzhufStream(const Bytes& data);

// Chunk 0x80007777 holding the expanded size and the stream of the data of
// the plain object file's 0x7777 chunk (bytes after that chunk are dropped).
Bytes compressedObjectFile(const Bytes& plainObjectFile);

}  // namespace writer
