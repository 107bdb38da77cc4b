// Fixtures for the texture tests: DevIL, a working folder, DDS files made by
// ImageMagick, TGA files read back through the engine, file times.
#pragma once

#include <irrlicht.h>

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "textures/texture_preparation.h"

// ilInit, iluInit and IL_FILE_OVERWRITE, as the program's run does; once per process.
void startDevil();

// A fresh scratch folder that is the working directory while it lives, so
// that temp_tga lands in it.
struct WorkingFolder {
    TempDir dir;
    InWorkingDirectory inside{dir.path};
};

// Writes an 8 x 8 DDS file with ImageMagick's convert, with three mipmap
// levels; draw is an ImageMagick drawing such as "xc:#ff0000" or a list of
// arguments after the size. compression is "dxt1", "dxt5" or "none".
// Creates the folders on the way. Returns convert's error text, "" on success.
std::string makeDds(const std::string& path, const std::string& fill, const std::string& compression,
                    const std::vector<std::string>& drawing = {});

// An engine without a window (the null driver); it lives for the whole process.
irr::IrrlichtDevice& nullDevice();

// An octree node (id 1) over a mesh of `buffers` one-triangle mesh buffers, so
// that it has that many materials; null when the engine made none.
irr::scene::ISceneNode* addTriangleOctreeNode(irr::scene::ISceneManager& scenes, uint32_t buffers);

// The pixel at (x, y), counted from the top left, of an image file as the
// engine reads it, or a colour with alpha 1, red 2, green 3, blue 4 when the
// engine cannot read the file.
irr::video::SColor pixelOf(const std::string& imagePath, uint32_t x, uint32_t y);

// True when every channel is within 12 of the expected one (DXT keeps colours
// to 5 or 6 bits).
bool isNear(irr::video::SColor actual, irr::video::SColor expected);

// Sets a file's modification time, in whole seconds.
void setModificationTime(const std::string& path, time_t when);

bool fileExists(const std::string& path);

// The console printer the texture and material passes get: standard output.
void printToStdout(const char* text);

// gtest prints colours as a r g b,
namespace irr::video {
void PrintTo(const SColor& colour, std::ostream* out);
}

// and outcomes by name.
void PrintTo(TextureOutcome outcome, std::ostream* out);
