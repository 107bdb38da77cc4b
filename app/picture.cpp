/*
 * Makes a PNG of the frame being drawn in three steps, which takePicture chains, stopping with one
 * standard-error line at the first step that comes back empty. readDrawnFrame fills a Picture
 * whose rows run from the top: under OpenGL it reads the back buffer through three GL functions
 * found at run time, and with other drivers it copies the engine's screenshot image. encodePng has
 * the engine's PNG writer fill a memory file. writePictureFile creates the first numbered name
 * that does not exist yet and leaves the caller's counter one past it, so later pictures carry on
 * from there.
 */
#include "app/picture.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/game_path.h"

namespace {

// The few OpenGL calls needed, looked up in the GL library the engine has
// loaded, so that building needs no GL headers.
using GlGetIntegerv = void (*)(unsigned, int*);
using GlReadBuffer = void (*)(unsigned);
using GlReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
const unsigned kGlBack = 0x0405;
const unsigned kGlReadBufferName = 0x0C02;
const unsigned kGlPackAlignment = 0x0D05;
const unsigned kGlRgba = 0x1908;
const unsigned kGlUnsignedByte = 0x1401;

// Numbers tried before giving up on a free name.
const unsigned kMostPictures = 100000;
const char* const kDefaultName = "model";

struct GlReading {
    GlGetIntegerv getIntegerv;
    GlReadBuffer readBuffer;
    GlReadPixels readPixels;
};

// RTLD_DEFAULT searches the symbols already loaded into the process. The result is true only when
// all three are found; readBackBuffer gives an empty picture otherwise.
bool findGl(GlReading& gl)
{
    gl.getIntegerv = reinterpret_cast<GlGetIntegerv>(dlsym(RTLD_DEFAULT, "glGetIntegerv"));
    gl.readBuffer = reinterpret_cast<GlReadBuffer>(dlsym(RTLD_DEFAULT, "glReadBuffer"));
    gl.readPixels = reinterpret_cast<GlReadPixels>(dlsym(RTLD_DEFAULT, "glReadPixels"));
    return gl.getIntegerv && gl.readBuffer && gl.readPixels;
}

Picture emptyPicture(uint32_t width, uint32_t height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    // The product is widened to size_t before multiplying so that it cannot overflow in 32 bits;
    // 800 by 600 gives 1,440,000 bytes.
    picture.rgb.resize(size_t(width) * height * 3);
    return picture;
}

// The back buffer, with the read buffer and row alignment put back as found.
Picture readBackBuffer(const irr::core::dimension2d<irr::u32>& size)
{
    GlReading gl;
    if (!findGl(gl) || size.Width == 0 || size.Height == 0)
        return Picture{};
    // GL pads each row it returns to the pack alignment, so the current setting is read to work
    // out the real row length.
    int alignment = 4;
    int previousBuffer = static_cast<int>(kGlBack);
    gl.getIntegerv(kGlPackAlignment, &alignment);
    gl.getIntegerv(kGlReadBufferName, &previousBuffer);
    const size_t unaligned = size_t(size.Width) * 4;
    // Each row is rounded up to the next multiple of the alignment: 801 pixels give 3204 bytes,
    // which become 3208 at an alignment of 8 and stay 3204 at 4.
    const size_t stride = (unaligned + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
    std::vector<uint8_t> rgba(stride * size.Height);
    // The back buffer holds the frame drawn so far. The previous read buffer is put back at once,
    // so the engine's own GL state stays as it was.
    gl.readBuffer(kGlBack);
    gl.readPixels(0, 0, static_cast<int>(size.Width), static_cast<int>(size.Height), kGlRgba,
                  kGlUnsignedByte, rgba.data());
    gl.readBuffer(static_cast<unsigned>(previousBuffer));

    // OpenGL's rows run from the bottom.
    Picture picture = emptyPicture(size.Width, size.Height);
    for (uint32_t y = 0; y < size.Height; ++y) {
        // The picture's top row, y 0, is taken from GL's last row, Height - 1.
        const uint8_t* from = rgba.data() + stride * (size.Height - 1 - y);
        uint8_t* to = picture.rgb.data() + size_t(y) * size.Width * 3;
        for (uint32_t x = 0; x < size.Width; ++x, from += 4, to += 3)
            std::memcpy(to, from, 3);
    }
    return picture;
}

Picture readScreenShot(irr::video::IVideoDriver& driver)
{
    // When the driver gives no screenshot, the result is an empty picture, and takePicture reports
    // that.
    irr::video::IImage* shot = driver.createScreenShot();
    if (!shot)
        return Picture{};
    const irr::core::dimension2d<irr::u32> size = shot->getDimension();
    Picture picture = emptyPicture(size.Width, size.Height);
    uint8_t* to = picture.rgb.data();
    for (irr::u32 y = 0; y < size.Height; ++y)
        for (irr::u32 x = 0; x < size.Width; ++x, to += 3) {
            const irr::video::SColor colour = shot->getPixel(x, y);
            to[0] = static_cast<uint8_t>(colour.getRed());
            to[1] = static_cast<uint8_t>(colour.getGreen());
            to[2] = static_cast<uint8_t>(colour.getBlue());
        }
    // The screenshot is released once its pixels are copied.
    shot->drop();
    return picture;
}

std::string modelName(const char* modelPath)
{
    std::string name = modelPath;
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    const size_t dot = name.rfind('.');
    // A dot at position 0 is not taken as an extension: ".hidden" stays ".hidden", while
    // "maps/lark_camp.obj" becomes "lark_camp".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    // A path that ends in a separator, such as "maps/", leaves nothing and gives "model".
    return name.empty() ? kDefaultName : name;
}

// Writes and closes; false with errno set when any step failed.
bool writeAndClose(FILE* file, const std::vector<uint8_t>& bytes)
{
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // errno is saved before fclose, which can change it, so that a failed write reports the
    // write's own error.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written)
        errno = writeError;
    return written && closed;
}

}  // namespace

std::string pictureName(const char* modelPath, unsigned number)
{
    return modelName(modelPath) + "-" + std::to_string(number) + ".png";
}

Picture readDrawnFrame(irr::video::IVideoDriver& driver)
{
    if (driver.getDriverType() == irr::video::EDT_OPENGL)
        return readBackBuffer(driver.getScreenSize());
    return readScreenShot(driver);
}

std::vector<uint8_t> encodePng(irr::video::IVideoDriver& driver, irr::io::IFileSystem& files,
                               const Picture& picture)
{
    if (picture.rgb.empty())
        return {};
    irr::video::IImage* image = driver.createImageFromData(
        irr::video::ECF_R8G8B8, irr::core::dimension2d<irr::u32>(picture.width, picture.height),
        const_cast<uint8_t*>(picture.rgb.data()), false);
    if (!image)
        return {};
    // More than a PNG of the picture can ever take: deflate adds a few bytes
    // per block to data it cannot shrink.
    std::vector<uint8_t> png(picture.rgb.size() + picture.rgb.size() / 8 + 65536);
    irr::io::IWriteFile* file =
        files.createMemoryWriteFile(png.data(), static_cast<irr::s32>(png.size()), "picture.png", false);
    const bool encoded = file && driver.writeImageToFile(image, file);
    // The memory file's position is the number of bytes the writer produced. A failed encoding
    // leaves the vector empty, and takePicture treats that as failure.
    png.resize(encoded ? static_cast<size_t>(file->getPos()) : 0);
    if (file)
        file->drop();
    image->drop();
    return png;
}

bool writePictureFile(const std::vector<uint8_t>& png, const char* modelPath, unsigned& number)
{
    for (; number < kMostPictures; ++number) {
        const std::string name = pictureName(modelPath, number);
        // "x": made new or not at all, so no picture is ever overwritten.
        FILE* file = openGameFile(name, "wbx");
        if (!file && errno == EEXIST)
            continue;
        if (file && writeAndClose(file, png)) {
            std::fprintf(stderr, "meshlark: picture %s saved\n", name.c_str());
            // Afterwards number points one past the file just written, so the next picture starts
            // its search there.
            ++number;
            return true;
        }
        // The number stays free for the next try.
        const int error = errno;
        if (file)
            std::remove(resolveGamePath(name).c_str());
        std::fprintf(stderr, "meshlark: picture %s: %s\n", name.c_str(), std::strerror(error));
        return false;
    }
    // This is reached only when every number from the starting one up to the limit already has a
    // file.
    std::fprintf(stderr, "meshlark: picture %s-N.png: every number below %u is taken\n",
                 modelName(modelPath).c_str(), kMostPictures);
    return false;
}

void takePicture(irr::video::IVideoDriver& driver, irr::io::IFileSystem& files, const char* modelPath,
                 unsigned& number)
{
    const Picture frame = readDrawnFrame(driver);
    if (frame.rgb.empty()) {
        std::fprintf(stderr, "meshlark: picture: the driver gives no picture of its frame\n");
        return;
    }
    const std::vector<uint8_t> png = encodePng(driver, files, frame);
    if (png.empty()) {
        std::fprintf(stderr, "meshlark: picture: the engine could not make a PNG of it\n");
        return;
    }
    writePictureFile(png, modelPath, number);
}
