// The texture root: the folder prefix that every texture name of a model is
// looked up under.
//
// The viewer takes it from "Brivane.cfg", else "Brivaner.cfg", in the working
// directory, as raw text: at most 260 bytes, ending early at a zero byte, with
// the line breaks at its end dropped (a root ending in one could never name a
// file, and editors end every file with one). Without either file it is
// "gamedata\textures\". The root is a plain prefix: a root that does not end
// in a separator is glued to the texture name.
#pragma once

#include <cstddef>
#include <string>

// The most bytes read from a configuration file.
constexpr size_t kTextureRootConfigBytes = 260;

extern const char* const kDefaultTextureRoot;

// The root the configuration files in the working directory give, or the default.
std::string configuredTextureRoot();

// The textures folder beside the nearest folder named gamedata (in any letter
// case) among the folders on path, with a '/' at its end: where a game folder
// keeps the textures of the models under it. "" when no folder on the way is
// named so. The path is found as game paths are (backslashes, any letter
// case: game_path.h). A relative path is taken from the working directory,
// and the folder is given relative to it too, so that reasons read as the
// user wrote the path.
std::string texturesBesideGamedata(const std::string& path);
