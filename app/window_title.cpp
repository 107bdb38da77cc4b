#include "app/window_title.h"

// Xlib's headers define macros (None, Status, Bool) that clash with other
// names; they stay in this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cwchar>

namespace {

// The well-formed UTF-8 sequences by their first byte: how many bytes, and
// the range the second byte must lie in (the others lie in 0x80..0xBF). The
// ranges leave out overlong forms, surrogates and values above U+10FFFF.
struct SequenceForm {
    unsigned char firstLow, firstHigh;
    int length;
    unsigned char secondLow, secondHigh;
};

const SequenceForm kSequenceForms[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// The length of the well-formed sequence at bytes (which end with a zero),
// with its character in *character; 0 when there is none.
int decodeSequence(const unsigned char* bytes, char32_t* character)
{
    for (const SequenceForm& form : kSequenceForms) {
        if (bytes[0] < form.firstLow || bytes[0] > form.firstHigh)
            continue;
        if (bytes[1] < form.secondLow || bytes[1] > form.secondHigh)
            return 0;
        char32_t value = bytes[0] & (0xFF >> (form.length + 1));
        for (int i = 1; i < form.length; ++i) {
            if (!isContinuation(bytes[i]))
                return 0;
            value = (value << 6) | (bytes[i] & 0x3F);
        }
        *character = value;
        return form.length;
    }
    return 0;
}

void appendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
        return;
    }
    const int length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    text += static_cast<char>(lead[length] | (c >> (6 * (length - 1))));
    for (int shift = 6 * (length - 2); shift >= 0; shift -= 6)
        text += static_cast<char>(0x80 | ((c >> shift) & 0x3F));
}

Display* displayOf(const WindowTitle& title) { return static_cast<Display*>(title.display); }

int ignoreXError(Display*, XErrorEvent*) { return 0; }

bool isNamed(Display* display, Window window, const std::string& name)
{
    char* found = nullptr;
    if (!XFetchName(display, window, &found) || !found)
        return false;
    const bool same = name == found;
    XFree(found);
    return same;
}

// The window with that name under window, depth first.
Window findNamedWindow(Display* display, Window window, const std::string& name)
{
    if (isNamed(display, window, name))
        return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = findNamedWindow(display, children[i], name);
    if (children)
        XFree(children);
    return found;
}

// Lets the engine name its window with a name no other window has, and looks
// for it. The engine's connection sends the name only when it next talks to
// the server; asking it where the pointer is makes it send and wait for the
// answer, so the server has the name before the search looks.
Window findEngineWindow(Display* display, irr::IrrlichtDevice& device)
{
    const std::string marker = "meshlark-window-" + std::to_string(::getpid());
    device.setWindowCaption(std::wstring(marker.begin(), marker.end()).c_str());
    if (irr::gui::ICursorControl* cursor = device.getCursorControl())
        cursor->getRelativePosition();
    // Windows may go away while the search looks at them.
    XErrorHandler previous = XSetErrorHandler(ignoreXError);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    Window found = focus > PointerRoot && isNamed(display, focus, marker)
                       ? focus
                       : findNamedWindow(display, DefaultRootWindow(display), marker);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

// The engine makes its window of a fixed size (the same smallest and largest
// size in its hints) and would unmap and map it again to change that, which
// loses the input focus; told the hints directly, window managers let the
// user resize it, and the render loop follows the new size.
void allowResizing(Display* display, Window window)
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    hints->flags = PMinSize;
    hints->min_width = hints->min_height = 64;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    XFlush(display);
}

void findWindow(WindowTitle& title, irr::IrrlichtDevice& device)
{
    if (!title.display)
        title.display = XOpenDisplay(nullptr);
    if (!title.display) {
        title.searchesLeft = 0;
        return;
    }
    const irr::video::SExposedVideoData& exposed = device.getVideoDriver()->getExposedVideoData();
    if (device.getVideoDriver()->getDriverType() == irr::video::EDT_OPENGL)
        title.window = exposed.OpenGLLinux.X11Window;
    if (!title.window) {
        --title.searchesLeft;
        title.window = findEngineWindow(displayOf(title), device);
    }
    if (title.window)
        allowResizing(displayOf(title), title.window);
}

void setUtf8Property(Display* display, Window window, const char* name, const std::string& text)
{
    XChangeProperty(display, window, XInternAtom(display, name, False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// _NET_WM_NAME and _NET_WM_ICON_NAME; WM_NAME and WM_ICON_NAME too when the
// engine could not set them.
void setWindowNames(const WindowTitle& title, const std::string& text, bool withOldNames)
{
    Display* display = displayOf(title);
    const Window window = title.window;
    setUtf8Property(display, window, "_NET_WM_NAME", text);
    setUtf8Property(display, window, "_NET_WM_ICON_NAME", text);
    // STRING when Latin-1 holds every letter, else COMPOUND_TEXT; in any locale.
    char* list = const_cast<char*>(text.c_str());
    XTextProperty property;
    if (withOldNames && Xutf8TextListToTextProperty(display, &list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(display, window, &property);
        XSetWMIconName(display, window, &property);
        XFree(property.value);
    }
    XFlush(display);
}

bool localeCanWrite(wchar_t character)
{
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, character, &state) != static_cast<size_t>(-1);
}

}  // namespace

std::wstring pathCharacters(const char* path)
{
    std::wstring characters;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(path);
    while (*bytes) {
        char32_t character = *bytes;
        const int length = *bytes < 0x80 ? 1 : decodeSequence(bytes, &character);
        characters += static_cast<wchar_t>(character);
        bytes += length > 0 ? length : 1;
    }
    return characters;
}

std::string utf8Of(const std::wstring& text)
{
    std::string utf8;
    for (wchar_t c : text)
        appendUtf8(utf8, static_cast<char32_t>(c));
    return utf8;
}

std::wstring captionForLocale(const std::wstring& caption)
{
    std::wstring written = caption;
    for (wchar_t& character : written)
        if (!localeCanWrite(character))
            character = L'?';
    return written;
}

void showWindowCaption(WindowTitle& title, irr::IrrlichtDevice& device, const std::wstring& caption)
{
    // The null driver has no window.
    const bool hasWindow = device.getVideoDriver()->getDriverType() != irr::video::EDT_NULL;
    if (hasWindow && !title.window && title.searchesLeft > 0)
        findWindow(title, device);
    // The engine converts the caption by the locale, and a caption with a
    // letter the locale cannot write it refuses (and leaks its conversion).
    // The viewer then sets the window's names itself, or, without the window,
    // gives the engine the caption with question marks for those letters.
    const std::wstring forLocale = captionForLocale(caption);
    const bool engineCanWrite = forLocale == caption;
    if (engineCanWrite || !title.window)
        device.setWindowCaption(forLocale.c_str());
    if (title.window)
        setWindowNames(title, utf8Of(caption), !engineCanWrite);
}

void closeWindowTitle(WindowTitle& title)
{
    if (title.display)
        XCloseDisplay(displayOf(title));
    title.display = nullptr;
    title.window = 0;
}
