#include "formats/object/lzhuf.h"

#include <algorithm>

#include "formats/object/lzhuf_tree.h"

namespace {

using namespace lzhuf;

constexpr uint32_t kRingMask = kRingSize - 1;

// The stream's bits, most significant first. The next count bits wait at the
// top of bits. A bit asked for past the end reads as 0 and sets ranOut.
struct BitInput {
    const uint8_t* bytes;
    size_t size;
    size_t pos;
    uint64_t bits;
    uint32_t count;
    bool ranOut;
};

void refill(BitInput& in)
{
    while (in.count <= 56 && in.pos < in.size) {
        in.bits |= uint64_t{in.bytes[in.pos++]} << (56 - in.count);
        in.count += 8;
    }
}

// n bits as a number, 1 <= n <= 8.
uint32_t takeBits(BitInput& in, uint32_t n)
{
    if (in.count < n) {
        refill(in);
        if (in.count < n) {
            in.ranOut = true;
            in.count = n;  // the missing bits read as 0
        }
    }
    const uint32_t value = static_cast<uint32_t>(in.bits >> (64 - n));
    in.bits <<= n;
    in.count -= n;
    return value;
}

// Walks from the root to a leaf, one bit per level, and counts the symbol.
// Past the end of the stream the bits read as 0; the walk ends all the same,
// since a node's children always have lower numbers than the node.
uint32_t decodeSymbol(LzhufTree& tree, BitInput& in)
{
    uint32_t node = tree.son[kRoot];
    while (node < kNodes)
        node = tree.son[node + takeBits(in, 1)];
    const uint32_t symbol = node - kNodes;
    countSymbol(tree, symbol);
    return symbol;
}

// The first byte gives the upper 6 bits and the code's length; the low 6 bits
// are the last 6 bits of that byte followed by the code's remaining bits.
uint32_t decodePosition(BitInput& in)
{
    uint32_t code = takeBits(in, 8);
    const uint32_t upper = kPositionTables.upperBits[code];
    const uint32_t more = kPositionTables.codeLength[code] - 2u;
    code = (code << more) | takeBits(in, more);
    return (upper << 6) | (code & 0x3F);
}

// Everything one expansion keeps: the tree and the ring of the last 4096 bytes.
struct Expansion {
    LzhufTree tree;
    uint8_t ring[kRingSize];
};

}  // namespace

const char* lzhufSizeProblem(uint64_t outSize, size_t inSize)
{
    if (outSize == 0)
        return "an expanded size of 0";
    if (outSize > kMaxLzhufExpandedSize)
        return "more than 1 GiB";
    if (outSize > kMaxLzhufExpansion * uint64_t{inSize})
        return "more than 64 times its compressed bytes, more than the coder can make of them";
    return nullptr;
}

bool expandLzhuf(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                 LzhufFailure& failure)
{
    Expansion e;
    startTree(e.tree);
    // Matches may reach back before the first byte: into spaces, and (in a
    // stream no coder made) into the look-ahead's part of the ring, kept at 0.
    std::fill(e.ring, e.ring + kFirstWrite, kRingFill);
    std::fill(e.ring + kFirstWrite, e.ring + kRingSize, 0);
    uint32_t r = kFirstWrite;
    BitInput bits{in, inSize, 0, 0, 0, false};
    size_t made = 0;
    while (made < outSize) {
        const uint32_t symbol = decodeSymbol(e.tree, bits);
        if (symbol < kFirstMatchSymbol) {
            if (bits.ranOut)
                break;
            out[made++] = e.ring[r] = static_cast<uint8_t>(symbol);
            r = (r + 1) & kRingMask;
            continue;
        }
        const uint32_t position = decodePosition(bits);
        if (bits.ranOut)
            break;
        const uint32_t from = (r - position - 1) & kRingMask;
        const size_t length = std::min<size_t>(matchLength(symbol), outSize - made);
        // Byte by byte: a match may overlap the bytes it writes.
        for (size_t k = 0; k < length; ++k) {
            const uint8_t byte = e.ring[(from + k) & kRingMask];
            out[made++] = e.ring[r] = byte;
            r = (r + 1) & kRingMask;
        }
    }
    if (made == outSize)
        return true;
    failure.reason = "the compressed stream ends before the expanded size is reached";
    failure.offset = inSize;
    failure.produced = made;
    return false;
}
