/*
 * Supports the texture tests with a one-time DevIL start, DDS images made by running ImageMagick's
 * convert, and a process-wide null Irrlicht device. That device reads images back and hosts octree
 * nodes. Pixels are compared with a tolerance, file times and existence can be set or checked, and
 * gtest printers are supplied. The DevIL start and the device live in function-local statics, so
 * each is made on first use and shared by every later test in the process.
 */
#include "tests/support/texture_fixtures.h"

#include <IL/il.h>
#include <IL/ilu.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

void startDevil()
{
    // The initialiser of a static local runs once, on the first call, even when several threads
    // call at once.
    static const bool started = [] {
        ilInit();
        iluInit();
        ilEnable(IL_FILE_OVERWRITE);
        return true;
    }();
    (void)started;
}

std::string makeDds(const std::string& path, const std::string& fill, const std::string& compression,
                    const std::vector<std::string>& drawing)
{
    // Writing an empty file first creates the parent folders; convert then overwrites that file.
    writeFile(path, std::string());  // the folders on the way
    // With fill "xc:#ff0000" and compression "dxt1" this runs convert -size 8x8 xc:#ff0000 -define
    // dds:compression=dxt1 -define dds:mipmaps=3 path, with any drawing arguments placed before
    // the defines.
    std::vector<std::string> argv = {MESHLARK_CONVERT, "-size", "8x8", fill};
    argv.insert(argv.end(), drawing.begin(), drawing.end());
    for (const std::string& option : {"dds:compression=" + compression, std::string("dds:mipmaps=3")}) {
        argv.push_back("-define");
        argv.push_back(option);
    }
    argv.push_back(path);
    const ProgramRun run = runProgram(argv);
    // Any exit other than 0, including -1 for a killed run, yields the message with convert's
    // error output.
    return run.exitCode == 0 ? "" : "convert failed (" + std::to_string(run.exitCode) + "): " + run.err;
}

irr::IrrlichtDevice& nullDevice()
{
    static irr::IrrlichtDevice* device = [] {
        irr::IrrlichtDevice* made = irr::createDevice(irr::video::EDT_NULL);
        if (!made)
            std::abort();
        // The logger is silenced so the device's messages do not fill the test output.
        made->getLogger()->setLogLevel(irr::ELL_NONE);
        return made;
    }();
    return *device;
}

irr::scene::ISceneNode* addTriangleOctreeNode(irr::scene::ISceneManager& scenes, uint32_t buffers)
{
    using namespace irr;
    scene::SMesh* mesh = new scene::SMesh;
    const video::SColor white(255, 255, 255, 255);
    for (uint32_t i = 0; i < buffers; ++i) {
        scene::SMeshBuffer* buffer = new scene::SMeshBuffer;
        // Each buffer holds one triangle at depth z = i with a normal along -Z, so the mesh gets
        // one buffer, and so one material, per count.
        buffer->Vertices.push_back(video::S3DVertex(0, 0, float(i), 0, 0, -1, white, 0, 0));
        buffer->Vertices.push_back(video::S3DVertex(1, 0, float(i), 0, 0, -1, white, 1, 0));
        buffer->Vertices.push_back(video::S3DVertex(0, 1, float(i), 0, 0, -1, white, 0, 1));
        for (u16 index : {0, 1, 2})
            buffer->Indices.push_back(index);
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer);
        // The mesh takes its own reference in addMeshBuffer, so this drop leaves the mesh holding
        // the buffer.
        buffer->drop();
    }
    mesh->recalculateBoundingBox();
    // The arguments are no parent (the scene root), id 1, a minimum of 0 polygons per octree node,
    // and no node when the mesh pointer is null; the drop after it releases this function's
    // reference to the mesh.
    scene::ISceneNode* node = scenes.addOctreeSceneNode(static_cast<scene::IMesh*>(mesh), nullptr, 1, 0, false);
    mesh->drop();
    return node;
}

irr::video::SColor pixelOf(const std::string& imagePath, uint32_t x, uint32_t y)
{
    irr::video::IImage* image = nullDevice().getVideoDriver()->createImageFromFile(imagePath.c_str());
    if (!image)
        return irr::video::SColor(1, 2, 3, 4);
    const irr::video::SColor colour = image->getPixel(x, y);
    image->drop();
    return colour;
}

bool isNear(irr::video::SColor actual, irr::video::SColor expected)
{
    // With expected red 255, actual red 243 to 255 passes and 242 fails; all four channels must
    // pass.
    const int tolerance = 12;
    return std::abs(int(actual.getAlpha()) - int(expected.getAlpha())) <= tolerance &&
           std::abs(int(actual.getRed()) - int(expected.getRed())) <= tolerance &&
           std::abs(int(actual.getGreen()) - int(expected.getGreen())) <= tolerance &&
           std::abs(int(actual.getBlue()) - int(expected.getBlue())) <= tolerance;
}

void setModificationTime(const std::string& path, time_t when)
{
    // Access and modification times are both set to when with zero nanoseconds; flag 0 follows
    // symbolic links.
    const timespec times[2] = {{when, 0}, {when, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        std::abort();
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void printToStdout(const char* text) { std::fputs(text, stdout); }

namespace irr::video {
void PrintTo(const SColor& colour, std::ostream* out)
{
    *out << "argb(" << colour.getAlpha() << ", " << colour.getRed() << ", " << colour.getGreen() << ", "
         << colour.getBlue() << ")";
}
}  // namespace irr::video

void PrintTo(TextureOutcome outcome, std::ostream* out)
{
    // Indexed by the enumerator's value, so the order here must match TextureOutcome's
    // declaration.
    const char* const names[] = {"Converted", "Reused", "SourceMissing", "ConversionFailed", "Refused"};
    *out << names[static_cast<int>(outcome)];
}
