// The window's title as window managers read it.
//
// The engine sets only WM_NAME (and WM_ICON_NAME), converted by the locale:
// window managers do not read it as UTF-8, and in the C locale a title with
// letters beyond ASCII is not set at all. The viewer therefore also sets
// _NET_WM_NAME and _NET_WM_ICON_NAME (UTF8_STRING), and, where the locale
// cannot write the caption, WM_NAME and WM_ICON_NAME in its stead, through a
// connection to the X server of its own.
//
// OpenGL tells which window is the engine's. The software renderers do not:
// the viewer then lets the engine name its window with a name of its own,
// unique to the process, and looks for the window that carries it.
#pragma once

#include <irrlicht.h>

#include <string>

struct WindowTitle {
    void* display = nullptr;    // the viewer's own X connection (a Display)
    unsigned long window = 0;   // the engine's window; 0 while unknown
    int searchesLeft = 3;       // attempts to find the window by its name
};

// The caption's characters from a path's bytes: UTF-8 sequences become the
// characters they encode; every byte that does not start a well-formed
// sequence becomes the character of the same number, as if the path were
// Latin-1.
std::wstring pathCharacters(const char* path);

// The caption as UTF-8.
std::string utf8Of(const std::wstring& text);

// The caption with a question mark for every letter the locale cannot write.
std::wstring captionForLocale(const std::wstring& caption);

// Gives the caption to the engine and, where there is an X window, sets the
// window's names.
void showWindowCaption(WindowTitle& title, irr::IrrlichtDevice& device, const std::wstring& caption);

// Closes the viewer's X connection, before the device goes.
void closeWindowTitle(WindowTitle& title);
