#include "writers/lzhuf_writer.h"

#include <algorithm>
#include <vector>

#include "formats/object/lzhuf_tree.h"

namespace writer {

namespace {

using namespace lzhuf;

// Bits, most significant first, packed into bytes.
struct BitOutput {
    Bytes bytes;
    uint64_t pending = 0;
    uint32_t count = 0;
};

void putBits(BitOutput& out, uint32_t value, uint32_t n)
{
    out.pending = (out.pending << n) | (value & ((uint64_t{1} << n) - 1));
    out.count += n;
    while (out.count >= 8) {
        out.count -= 8;
        out.bytes.push_back(static_cast<uint8_t>(out.pending >> out.count));
    }
}

void flushBits(BitOutput& out)
{
    if (out.count > 0)
        putBits(out, 0, 8 - out.count);
}

// The symbol's code is the path from the root to its leaf: found from the
// leaf upward, written from the root down.
void putSymbol(BitOutput& out, LzhufTree& tree, uint32_t symbol)
{
    std::vector<uint8_t> upward;
    for (uint32_t node = tree.parent[symbol + kNodes]; node != kRoot; node = tree.parent[node])
        upward.push_back(static_cast<uint8_t>(node - tree.son[tree.parent[node]]));
    for (auto bit = upward.rbegin(); bit != upward.rend(); ++bit)
        putBits(out, *bit, 1);
    countSymbol(tree, symbol);
}

// The first byte whose upper bits are the position's carries the prefix of
// the code; the 6 low bits of the position follow.
void putPosition(BitOutput& out, uint32_t position)
{
    const uint32_t upper = position >> 6;
    uint32_t first = 0;
    while (kPositionTables.upperBits[first] != upper)
        ++first;
    const uint32_t length = kPositionTables.codeLength[first];
    putBits(out, first >> (8 - length), length);
    putBits(out, position & 0x3F, 6);
}

// Earlier places of each 3-byte string, newest first, in the text the ring
// holds: kFirstWrite spaces followed by the data.
struct MatchFinder {
    const Bytes& text;
    std::vector<int64_t> head;
    std::vector<int64_t> previous;
};

constexpr size_t kHashSize = 1 << 16;
constexpr int kMostCandidates = 256;

size_t hashAt(const Bytes& text, size_t at)
{
    return ((text[at] << 8) ^ (text[at + 1] << 4) ^ text[at + 2] * 251u) & (kHashSize - 1);
}

void insertPlace(MatchFinder& finder, size_t at)
{
    if (at + 3 > finder.text.size())
        return;
    const size_t hash = hashAt(finder.text, at);
    finder.previous[at] = finder.head[hash];
    finder.head[hash] = static_cast<int64_t>(at);
}

// The longest match for text[at...] within the ring: length and distance back.
void longestMatch(const MatchFinder& finder, size_t at, uint32_t& length, uint32_t& distance)
{
    length = 0;
    const Bytes& text = finder.text;
    if (at + 3 > text.size())
        return;
    const size_t most = std::min<size_t>(kLookAhead, text.size() - at);
    int candidates = kMostCandidates;
    for (int64_t from = finder.head[hashAt(text, at)]; from >= 0 && candidates-- > 0;
         from = finder.previous[from]) {
        const size_t back = at - static_cast<size_t>(from);
        if (back > kRingSize)
            break;
        size_t k = 0;
        while (k < most && text[from + k] == text[at + k])
            ++k;
        if (k > length) {
            length = static_cast<uint32_t>(k);
            distance = static_cast<uint32_t>(back);
        }
    }
}

}  // namespace

Bytes lzhufStream(const Bytes& data)
{
    LzhufTree tree;
    startTree(tree);
    Bytes text(kFirstWrite, kRingFill);
    text += data;
    MatchFinder finder{text, std::vector<int64_t>(kHashSize, -1), std::vector<int64_t>(text.size(), -1)};
    for (size_t at = 0; at < kFirstWrite; ++at)
        insertPlace(finder, at);

    BitOutput out;
    for (size_t at = kFirstWrite; at < text.size();) {
        uint32_t length, distance;
        longestMatch(finder, at, length, distance);
        if (length <= kThreshold) {
            putSymbol(out, tree, text[at]);
            length = 1;
        } else {
            putSymbol(out, tree, length + (255 - kThreshold));
            putPosition(out, distance - 1);
        }
        for (uint32_t k = 0; k < length; ++k)
            insertPlace(finder, at + k);
        at += length;
    }
    flushBits(out);
    return out.bytes;
}

Bytes compressedObjectFile(const Bytes& plainObjectFile)
{
    const Bytes content(plainObjectFile.begin() + 8, plainObjectFile.end());
    const uint32_t declared = plainObjectFile[4] | plainObjectFile[5] << 8 | plainObjectFile[6] << 16 |
                              uint32_t(plainObjectFile[7]) << 24;
    const Bytes data(content.begin(), content.begin() + std::min<size_t>(declared, content.size()));
    return chunk(0x80007777, u32(static_cast<uint32_t>(data.size())) + lzhufStream(data));
}

}  // namespace writer
