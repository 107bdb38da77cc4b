// What every fuzz target in this folder defines, and what they share.
//
// A target is one LLVMFuzzerTestOneInput over one kind of untrusted input. In
// a fuzzing build libFuzzer calls it; otherwise replay_main.cpp does, once per
// file of a corpus. Either way the input lies in a heap block of exactly its
// size, so a read past its end is caught by AddressSanitizer. A target
// returns 0 for every input it survives; an input that breaks a promise of
// the code under test ends the process through fuzzFailure, which libFuzzer
// and the replay treat like any other crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Inputs above this size are passed over, which keeps every run short; a
// megabyte already holds many thousands of chunks, records or pixels.
constexpr size_t kMaxFuzzInput = size_t{1} << 20;

// Reports a broken promise on standard error and aborts.
[[noreturn]] inline void fuzzFailure(const char* target, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}
