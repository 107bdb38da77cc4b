// A structural check of a converted TGA file, without decoding it.
//
// The converted files are the viewer's cache: a run killed while writing one,
// or a full disk, can leave a file cut short. DevIL writes TGA files
// uncompressed (image types 1, 2 and 3), where the 18-byte header, the image
// ID and the colour map tell exactly how many bytes the pixels take: a file
// holding fewer is damaged. Run-length encoded files (types 9 to 11) can be
// judged by their header only.
#pragma once

#include <string>

// "" when the TGA file at path (taken as it is) is whole as far as its header
// tells, else why not, as a phrase that follows the file's name.
std::string tgaFileProblem(const std::string& path);

// The image ID of the TGA file at path: the free text its header may carry
// between the header and the pixels. "" when it has none or the file cannot
// be read.
std::string tgaImageId(const std::string& path);
