// The LZHUF decoder: streams whose bits are worked out by hand from the
// coder's starting tree, round trips through the test encoder, the position
// tables, the size checks, cut matches and streams that end too soon.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>

#include "formats/object/lzhuf.h"
#include "formats/object/lzhuf_tree.h"
#include "writers/lzhuf_writer.h"

using namespace writer;

namespace {

// Expands from an exact-size heap copy of the stream into an exact-size
// buffer, so the sanitizer build catches a read or write one byte too far.
bool expand(const Bytes& stream, size_t outSize, Bytes& out, LzhufFailure& failure)
{
    std::unique_ptr<uint8_t[]> in(new uint8_t[stream.size() ? stream.size() : 1]);
    std::copy(stream.begin(), stream.end(), in.get());
    std::unique_ptr<uint8_t[]> made(new uint8_t[outSize ? outSize : 1]);
    const bool ok = expandLzhuf(in.get(), stream.size(), made.get(), outSize, failure);
    out.assign(made.get(), made.get() + (ok ? outSize : failure.produced));
    return ok;
}

Bytes expanded(const Bytes& stream, size_t outSize)
{
    Bytes out;
    LzhufFailure failure;
    EXPECT_TRUE(expand(stream, outSize, out, failure)) << failure.reason;
    return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// In the starting tree, node 314 + k joins nodes 2k and 2k + 1, the root is
// node 626, and the first child of a node is bit 0. So the code of byte 0 is
// 110001100, of 'A' (65) 111001101, and of the 3-byte match symbol 256
// 10001100. Counting 'A' once moves it to node 313, which gives it the code
// 11000101 and leaves the match symbol's code as it was. A match position
// below 64 is 3 bits 000, then its 6 bits.
TEST(Lzhuf, HandMadeStreamsExpandAsTheCoderDefinesThem)
{
    struct Case {
        const char* what;
        Bytes stream;
        Bytes expected;
    };
    const Case cases[] = {
        {"byte 0: 110001100", {0xC6, 0x00}, {0x00}},
        {"'A' twice: 111001101 11000101", {0xE6, 0xE2, 0x80}, text("AA")},
        {"'A', then 3 bytes from position 0, the byte before: 111001101 10001100 000 000000",
         {0xE6, 0xC6, 0x00, 0x00}, text("AAAA")},
        {"'A', then 3 bytes from position 1, two back: a space, 'A', and the space it just wrote: ... 000 000001",
         {0xE6, 0xC6, 0x00, 0x40}, text("A A ")},
        {"a match before any byte reads spaces: 10001100 000 000000", {0x8C, 0x00, 0x00}, text("   ")},
        // Position 4095 (code 11111111 111111) reaches the byte being written:
        // the part of the ring no byte has been written to yet holds 0.
        {"'A', then 3 bytes from position 4095", {0xE6, 0xC6, 0x7F, 0xFE}, {'A', 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expanded(c.stream, c.expected.size()), c.expected) << c.what;
}

TEST(Lzhuf, MatchRunningPastTheExpandedSizeIsCut)
{
    const Bytes aaaa = {0xE6, 0xC6, 0x00, 0x00};
    EXPECT_EQ(expanded(aaaa, 2), text("AA"));
    EXPECT_EQ(expanded(aaaa, 3), text("AAA"));
}

TEST(Lzhuf, StreamThatEndsTooSoonFailsNamingWhereAndHowMuchWasMade)
{
    Bytes out;
    LzhufFailure failure;
    EXPECT_FALSE(expand({0xE6, 0xC6, 0x00, 0x00}, 5, out, failure));
    ASSERT_NE(failure.reason, nullptr);
    EXPECT_EQ(failure.offset, 4u);
    EXPECT_EQ(failure.produced, 4u);
    EXPECT_EQ(out, text("AAAA"));

    // Every strict prefix of a stream lacks bits of its last symbol.
    const Bytes data = text("a stream of some length, some of it repeated, repeated, repeated.");
    const Bytes stream = lzhufStream(data);
    for (size_t length = 0; length < stream.size(); ++length) {
        LzhufFailure cut;
        EXPECT_FALSE(expand(Bytes(stream.begin(), stream.begin() + length), data.size(), out, cut)) << length;
        EXPECT_EQ(cut.offset, length);
        EXPECT_LT(cut.produced, data.size());
        EXPECT_EQ(out, Bytes(data.begin(), data.begin() + cut.produced)) << length;
    }
}

// The two tables of match positions, by the ranges of the first byte.
TEST(Lzhuf, PositionTablesFollowTheCodersRanges)
{
    struct Case {
        int byte, upperBits, codeLength;
    };
    const Case cases[] = {{0, 0, 3},      {31, 0, 3},     {32, 1, 4},     {47, 1, 4},     {48, 2, 4},
                          {63, 2, 4},     {64, 3, 4},     {79, 3, 4},     {80, 4, 5},     {87, 4, 5},
                          {88, 5, 5},     {143, 11, 5},   {144, 12, 6},   {147, 12, 6},   {148, 13, 6},
                          {191, 23, 6},   {192, 24, 7},   {193, 24, 7},   {194, 25, 7},   {239, 47, 7},
                          {240, 48, 8},   {241, 49, 8},   {255, 63, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(lzhuf::kPositionTables.upperBits[c.byte], c.upperBits) << c.byte;
        EXPECT_EQ(lzhuf::kPositionTables.codeLength[c.byte], c.codeLength) << c.byte;
    }
}

Bytes randomBytes(size_t n, uint32_t seed, int alphabet = 256)
{
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random() % alphabet);
    return bytes;
}

// Text with repeats near and far, so matches of every length and distance occur.
Bytes repetitiveBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < n) {
        if (bytes.size() > 8 && random() % 3 != 0) {
            const size_t back = 1 + random() % std::min<size_t>(bytes.size(), 5000);
            const size_t length = 1 + random() % 80;
            for (size_t k = 0; k < length; ++k)
                bytes.push_back(bytes[bytes.size() - back]);
        } else {
            bytes.push_back(static_cast<uint8_t>(random() % 256));
        }
    }
    bytes.resize(n);
    return bytes;
}

TEST(Lzhuf, RoundTripsOfVariedData)
{
    Bytes everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.push_back(static_cast<uint8_t>(b));
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"no bytes", {}},
        {"one byte", {0x7F}},
        {"61 bytes, one more than the longest match", Bytes(61, 'x')},
        {"spaces like those the ring starts with", Bytes(200, ' ')},
        {"every byte value", everyByte},
        {"a long run: matches of 60 bytes", Bytes(100000, 0)},
        // About 300,000 literals: the tree is rebuilt every few thousand symbols.
        {"random bytes", randomBytes(300000, 1)},
        {"few distinct bytes", randomBytes(200000, 2, 3)},
        {"repeats near and far", repetitiveBytes(400000, 3)},
    };
    for (const Case& c : cases) {
        const Bytes stream = lzhufStream(c.data);
        EXPECT_EQ(expanded(stream, c.data.size()), c.data) << c.what;
    }
}

TEST(Lzhuf, TwoExpansionsRunAtOnce)
{
    const Bytes first = repetitiveBytes(300000, 4);
    const Bytes second = randomBytes(200000, 5);
    const Bytes firstStream = lzhufStream(first), secondStream = lzhufStream(second);
    Bytes firstOut, secondOut;
    std::thread other([&] { firstOut = expanded(firstStream, first.size()); });
    secondOut = expanded(secondStream, second.size());
    other.join();
    EXPECT_EQ(firstOut, first);
    EXPECT_EQ(secondOut, second);
}

TEST(Lzhuf, DeclaredSizesTheCoderCannotMakeAreRefused)
{
    struct Case {
        uint64_t outSize;
        size_t inSize;
        bool refused;
    };
    const Case cases[] = {
        {0, 10, true},
        {1, 1, false},
        {640, 10, false},
        {641, 10, true},
        {uint64_t{1} << 30, size_t{1} << 25, false},
        {(uint64_t{1} << 30) + 1, size_t{1} << 30, true},
        {0xFFFFFFFFu, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lzhufSizeProblem(c.outSize, c.inSize) != nullptr, c.refused) << c.outSize << " from " << c.inSize;
}

}  // namespace
