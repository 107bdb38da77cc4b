// Fuzz target: the LZHUF decoder of compressed object files.
//
// The input is what such a file holds in its 0x80007777 chunk: the expanded
// size (u32) and the stream. The size is checked as the loader checks it
// before the output is allocated. The decoder keeps its contract
// (formats/object/lzhuf.h): it reads and writes only inside its two buffers, which
// AddressSanitizer sees, and a failure has a reason and counts within them.
#include <memory>

#include "formats/object/lzhuf.h"
#include "fuzz/fuzz_target.h"
#include "model/byte_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > kMaxFuzzInput)
        return 0;
    const uint32_t expanded = loadU32(data);
    const uint8_t* stream = data + 4;
    const size_t streamSize = size - 4;
    if (lzhufSizeProblem(expanded, streamSize))
        return 0;
    std::unique_ptr<uint8_t[]> out(new uint8_t[expanded]);
    LzhufFailure failure;
    if (!expandLzhuf(stream, streamSize, out.get(), expanded, failure) &&
        (!failure.reason || failure.offset > streamSize || failure.produced >= expanded))
        fuzzFailure("lzhuf", "a failure without a reason, or with counts outside the buffers");
    return 0;
}
