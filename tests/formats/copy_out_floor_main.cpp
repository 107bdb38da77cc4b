// copy_out_floor FILE: copies out of a version-4 OGF model the bytes a loader
// keeps, into huge-page memory, and nothing else (tests/support/copy_out_floor.h).
// Set beside `meshlark-info FILE`, it tells how close a load comes to the floor:
//
//   build/tests/formats/copy_out_floor large.ogf
#include <cstdio>

#include "tests/support/copy_out_floor.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: copy_out_floor FILE\n");
        return 2;
    }
    const size_t kept = copyOutModel(argv[1]);
    if (kept == 0) {
        std::fprintf(stderr, "copy_out_floor: %s: nothing to copy out\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes copied out\n", argv[1], kept);
    return 0;
}
