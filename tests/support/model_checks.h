// Loading fixtures from memory and checking the container's invariants.
#pragma once

#include "formats/model_loader.h"
#include "writers/model_writer.h"

// Loads a file image from a heap copy of exactly its size, so that a read one
// byte past the end is caught by AddressSanitizer.
LoadResult loadBytes(const Bytes& file);

// The invariants every consumer relies on, as gtest expectations.
void expectInvariants(const ModelContainer& model);

// A loaded model or the failure as a test failure.
const ModelContainer& loaded(const LoadResult& result);

// Loads the file and expects it to load; an empty model stands in after a
// reported failure, so the test goes on without crashing.
ModelHandle mustLoad(const Bytes& file);
