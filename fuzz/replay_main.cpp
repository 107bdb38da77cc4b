// Runs a fuzz target over inputs once each, for builds without libFuzzer.
//
//   fuzz_TARGET FILE_OR_FOLDER...
//
// Each argument is an input file or a folder of input files (not descended
// into, taken in name order). Each input is named on standard error before it
// runs, so the log of a crash names it. An input that crashes ends the process
// as it would under libFuzzer: a signal, or the sanitizers' report and exit
// code. Exit code 1 when an argument cannot be read or a folder holds no file,
// so a wrong path cannot make an empty replay pass.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace fs = std::filesystem;

namespace {

bool readWholeFile(const fs::path& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Hands the input over in a block of exactly its size.
bool replayFile(const fs::path& path)
{
    std::vector<char> bytes;
    if (!readWholeFile(path, bytes)) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::fprintf(stderr, "replay: input %s (%zu bytes)\n", path.c_str(), bytes.size());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    return true;
}

// The regular files of a folder in name order, or of one file: itself.
bool inputsOf(const fs::path& argument, std::vector<fs::path>& inputs)
{
    std::error_code error;
    if (fs::is_regular_file(argument, error)) {
        inputs.push_back(argument);
        return true;
    }
    if (!fs::is_directory(argument, error)) {
        std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argument.c_str());
        return false;
    }
    const size_t before = inputs.size();
    for (const fs::directory_entry& entry : fs::directory_iterator(argument, error))
        if (entry.is_regular_file(error))
            inputs.push_back(entry.path());
    std::sort(inputs.begin() + static_cast<std::ptrdiff_t>(before), inputs.end());
    if (error || inputs.size() == before) {
        std::fprintf(stderr, "replay: the folder %s holds no input\n", argument.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 1;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
        if (!inputsOf(argv[i], inputs))
            return 1;
    for (const fs::path& input : inputs)
        if (!replayFile(input))
            return 1;
    std::printf("replay: %zu inputs, none crashed\n", inputs.size());
    return 0;
}
