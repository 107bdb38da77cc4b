// Every path the program opens goes through here.
//
// Game data comes from a case-insensitive file system and names its files with
// backslashes (gamedata\textures\prop\prop_Lampa_G). On Linux a path is first
// mapped to slashes; when that exact path does not exist, each component is
// looked up in its folder without regard to ASCII case. The first folder entry
// that matches is taken.
#pragma once

#include <cstdio>
#include <string>

// The path as it exists on disk, or, when some component cannot be found, the
// slash-mapped path with the components from there on as given.
std::string resolveGamePath(const std::string& path);

// fopen of the resolved path.
FILE* openGameFile(const std::string& path, const char* mode);
