// F12: a picture of what the window shows, as a PNG file in the working
// directory, named after the model and numbered so that no file is
// overwritten: lark_camp-1.png, lark_camp-2.png, ...
//
// The frame is read after the scene is drawn and before it is shown. Under
// OpenGL that is the back buffer (the engine's own screenshot reads the front
// buffer, which Mesa's software renderer leaves black); the software
// renderers draw into a buffer of their own, which the engine's screenshot
// copies.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

// An image in rows from the top, three bytes (red, green, blue) per pixel.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

// "NAME-N.png", NAME the model file's name without its folders (slashes or
// backslashes) and extension; "model" when nothing is left of it.
std::string pictureName(const char* modelPath, unsigned number);

// The frame drawn so far; empty when the driver cannot give it.
Picture readDrawnFrame(irr::video::IVideoDriver& driver);

// The picture as PNG bytes, by the engine's PNG writer; empty on failure.
std::vector<uint8_t> encodePng(irr::video::IVideoDriver& driver, irr::io::IFileSystem& files,
                               const Picture& picture);

// Writes the bytes to the first file NAME-N.png, N from number up, that does
// not exist yet, and says on standard error which file it wrote, or why it
// could not (nothing is left behind then). Afterwards number is one past the
// file's. Returns whether the file is written.
bool writePictureFile(const std::vector<uint8_t>& png, const char* modelPath, unsigned& number);

// All of it, for the frame between drawAll and endScene; a picture that
// cannot be made is one line on standard error.
void takePicture(irr::video::IVideoDriver& driver, irr::io::IFileSystem& files, const char* modelPath,
                 unsigned& number);
