// The LZHUF decoder of compressed object files.
//
// LZHUF is the 1988 LZSS + adaptive Huffman coder of Haruyasu Yoshizaki and
// Haruhiko Okumura, here with a 4096-byte ring buffer, matches of 3 to 60
// bytes and the tree rebuilt at a root frequency of 0x4000 (formats/object/lzhuf_tree.h).
// A compressed object file stores the expanded size in front of the stream;
// the stream itself does not say where it ends.
//
// Contract:
//   - lzhufSizeProblem is the check a caller of untrusted data makes on the
//     declared expanded size before it allocates the output: it refuses 0,
//     more than 64 times the compressed bytes (more than the coder can make)
//     and more than 1 GiB. expandLzhuf itself takes any outSize, 0 included.
//   - expandLzhuf reads no byte outside in[0, inSize) and writes no byte
//     outside out[0, outSize): a match that runs past outSize is cut. On
//     success all outSize bytes are written; bytes of the stream left over
//     after them do not matter. It fails only when the stream ends before
//     outSize bytes are made: failure then holds a static reason, the offset
//     in the stream where it ended (inSize) and how many bytes were made, and
//     out[0, produced) holds them.
//   - Any bytes at all may be passed as the stream: every code decodes to some
//     symbol and every match position lies in the ring, so nothing but the
//     stream's end can fail. The output is determined by the stream alone: a
//     match that reaches back before the first byte reads spaces (0x20), or
//     0 from the ring's last 60 bytes, which no coder's stream reaches.
//   - No global or static mutable state: calls may run at once in any threads.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest expanded size a compressed object file may declare.
constexpr uint64_t kMaxLzhufExpandedSize = uint64_t{1} << 30;
// The coder makes at most this many bytes from one compressed byte (a match
// of 60 bytes takes at least 10 bits).
constexpr uint64_t kMaxLzhufExpansion = 64;

// Null when outSize bytes may be expanded from inSize compressed bytes, or a
// short reason ("an expanded size of 0", ...) why not.
const char* lzhufSizeProblem(uint64_t outSize, size_t inSize);

struct LzhufFailure {
    const char* reason = nullptr;  // static text
    size_t offset = 0;             // byte of the stream at which it was found
    size_t produced = 0;           // expanded bytes made by then
};

// Expands the stream in[0, inSize) into out[0, outSize). See the contract above.
bool expandLzhuf(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                 LzhufFailure& failure);
