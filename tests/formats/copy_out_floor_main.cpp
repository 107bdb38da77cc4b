// copy_out_floor [--huge-pages] FILE: copies out of a version-4 OGF model the
// bytes a loader keeps, into fresh memory of ordinary pages (or transparent
// huge pages), and nothing else (tests/support/copy_out_floor.h). Set beside
// `meshlark-info FILE`, it tells how close a load comes to the floor:
//
//   build/tests/formats/copy_out_floor large.ogf
#include <cstdio>
#include <cstring>

#include "tests/support/copy_out_floor.h"

int main(int argc, char** argv)
{
    const bool huge = argc == 3 && std::strcmp(argv[1], "--huge-pages") == 0;
    if (argc != 2 && !huge) {
        std::fprintf(stderr, "usage: copy_out_floor [--huge-pages] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    const size_t kept = copyOutModel(path, huge ? CopyOutPages::Huge : CopyOutPages::Ordinary);
    if (kept == 0) {
        std::fprintf(stderr, "copy_out_floor: %s: nothing to copy out\n", path);
        return 1;
    }
    std::printf("%s: %zu bytes copied out\n", path, kept);
    return 0;
}
