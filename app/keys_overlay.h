// H: every key and what it does, over the picture; H again hides it. And the
// hint the viewer starts with, over the bottom of the picture for a few
// seconds (or until a key is pressed), which says where to begin.
#pragma once

#include <irrlicht.h>

#include <string>
#include <vector>

// The start hint, as shown in the window.
extern const wchar_t* const kStartHint;
// The same, once on standard error at start.
extern const char* const kStartHintLine;
// How long the hint shows, from the first frame drawn.
constexpr irr::u32 kStartHintMilliseconds = 6000;

struct KeyHelp {
    const wchar_t* keys;
    const wchar_t* action;
};

// Every key of the viewer, in the order the overlay lists them.
const std::vector<KeyHelp>& keyHelp();

// The overlay's lines: keys, then what they do, in two columns.
std::vector<std::wstring> keysOverlayLines();

// Draws the overlay in the middle of the window, over a dark backdrop.
void drawKeysOverlay(irr::video::IVideoDriver& driver, irr::gui::IGUIFont& font);

// Draws the start hint near the bottom of the window.
void drawStartHint(irr::video::IVideoDriver& driver, irr::gui::IGUIFont& font);
