// The adaptive Huffman model of LZHUF (Yoshizaki and Okumura, 1988), shared by
// the decoder (formats/object/lzhuf.cpp) and the test encoder (writers/lzhuf_writer.cpp),
// which must keep the very same tree symbol for symbol.
//
// Parameters of the object files' coder: a ring buffer of 4096 bytes, a
// look-ahead of 60 bytes and matches of at least 3 bytes, so 314 symbols
// (0-255 literal bytes, 256 + k a match of k + 3 bytes); frequencies are
// halved and the tree rebuilt when the root's frequency reaches 0x4000.
//
// The tree has kNodes nodes numbered so that frequencies never decrease with
// the node number; the root is node kRoot. son[n] is the first of node n's two
// children (the second is son[n] + 1), or symbol + kNodes for a leaf. parent[]
// is indexed by node, and by symbol + kNodes for the node that holds a leaf.
// Everything lives in the LzhufTree value: two coders can run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzhuf {

constexpr uint32_t kRingSize = 4096;      // N
constexpr uint32_t kLookAhead = 60;       // F: the longest match
constexpr uint32_t kThreshold = 2;        // a match is longer than this
constexpr uint32_t kSymbols = 256 - kThreshold + kLookAhead;  // 314
constexpr uint32_t kNodes = 2 * kSymbols - 1;                 // 627
constexpr uint32_t kRoot = kNodes - 1;
constexpr uint32_t kRebuildFrequency = 0x4000;
constexpr uint32_t kFirstMatchSymbol = 256;
// Where the first byte is written; the ring before it holds spaces.
constexpr uint32_t kFirstWrite = kRingSize - kLookAhead;
constexpr uint8_t kRingFill = 0x20;

// Length in bytes of the match a symbol of 256 and up stands for.
constexpr uint32_t matchLength(uint32_t symbol) { return symbol - (255 - kThreshold); }

// Match positions: the upper 6 bits come from the first byte i of the code,
// which also tells how many bits the code has in all (6 + codeLength[i]).
struct PositionTables {
    uint8_t upperBits[256];
    uint8_t codeLength[256];
};

constexpr PositionTables makePositionTables()
{
    // Runs of equal code length: first byte, bytes per upper-bits value, length.
    struct Run {
        int first, width, length;
    };
    constexpr Run runs[] = {{0, 32, 3},   {32, 16, 4}, {80, 8, 5},
                            {144, 4, 6}, {192, 2, 7}, {240, 1, 8}};
    PositionTables t{};
    int upper = 0;
    for (size_t r = 0; r < sizeof runs / sizeof runs[0]; ++r) {
        const int end = r + 1 < sizeof runs / sizeof runs[0] ? runs[r + 1].first : 256;
        for (int i = runs[r].first; i < end; ++i) {
            t.upperBits[i] = static_cast<uint8_t>(upper + (i - runs[r].first) / runs[r].width);
            t.codeLength[i] = static_cast<uint8_t>(runs[r].length);
        }
        upper += (end - runs[r].first) / runs[r].width;
    }
    return t;
}

constexpr PositionTables kPositionTables = makePositionTables();

struct LzhufTree {
    uint32_t freq[kNodes + 1];  // freq[kNodes] is a sentinel larger than any frequency
    uint32_t parent[kNodes + kSymbols];
    uint32_t son[kNodes];
};

// Every symbol with frequency 1, paired off from the lowest nodes upward.
inline void startTree(LzhufTree& t)
{
    for (uint32_t i = 0; i < kSymbols; ++i) {
        t.freq[i] = 1;
        t.son[i] = i + kNodes;
        t.parent[i + kNodes] = i;
    }
    for (uint32_t i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
        t.freq[j] = t.freq[i] + t.freq[i + 1];
        t.son[j] = i;
        t.parent[i] = t.parent[i + 1] = j;
    }
    t.freq[kNodes] = 0xFFFF;
    t.parent[kRoot] = 0;
}

// Halves every leaf's frequency (rounding up) and builds the tree anew.
inline void rebuildTree(LzhufTree& t)
{
    uint32_t j = 0;
    for (uint32_t i = 0; i < kNodes; ++i)
        if (t.son[i] >= kNodes) {
            t.freq[j] = (t.freq[i] + 1) / 2;
            t.son[j] = t.son[i];
            ++j;
        }
    // Join the two lowest nodes each time; the new node goes after every node
    // of equal frequency, keeping the frequencies in order.
    for (uint32_t i = 0, j = kSymbols; j < kNodes; i += 2, ++j) {
        const uint32_t f = t.freq[i] + t.freq[i + 1];
        uint32_t k = j - 1;
        while (f < t.freq[k])
            --k;
        ++k;
        const size_t moved = (j - k) * sizeof(uint32_t);
        std::memmove(&t.freq[k + 1], &t.freq[k], moved);
        t.freq[k] = f;
        std::memmove(&t.son[k + 1], &t.son[k], moved);
        t.son[k] = i;
    }
    for (uint32_t i = 0; i < kNodes; ++i) {
        const uint32_t k = t.son[i];
        if (k >= kNodes)
            t.parent[k] = i;
        else
            t.parent[k] = t.parent[k + 1] = i;
    }
}

// Counts one more use of the symbol: its node and every node above it gain 1,
// and a node that now outweighs the nodes after it swaps places with the last
// of them, so the frequencies stay in order. The sentinel ends the search.
inline void countSymbol(LzhufTree& t, uint32_t symbol)
{
    if (t.freq[kRoot] == kRebuildFrequency)
        rebuildTree(t);
    uint32_t c = t.parent[symbol + kNodes];
    do {
        const uint32_t k = ++t.freq[c];
        if (k > t.freq[c + 1]) {
            uint32_t l = c + 1;
            while (k > t.freq[++l]) {
            }
            --l;
            t.freq[c] = t.freq[l];
            t.freq[l] = k;

            const uint32_t i = t.son[c];
            t.parent[i] = l;
            if (i < kNodes)
                t.parent[i + 1] = l;
            const uint32_t j = t.son[l];
            t.son[l] = i;
            t.parent[j] = c;
            if (j < kNodes)
                t.parent[j + 1] = c;
            t.son[c] = j;
            c = l;
        }
        c = t.parent[c];
    } while (c != 0);
}

}  // namespace lzhuf
