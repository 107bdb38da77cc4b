/*
 * Keeps the J list of motions over the picture. Opening it empties the filter and selects the
 * current motion. Each typed key then edits the filter, moves the selection or asks to close or
 * play, and drawing turns the state into text lines on a dark panel. All of these share the
 * MotionList state: the filter, matches as motion indices, and selected as an index into matches.
 * narrow rebuilds matches after every change to the filter and keeps the selected motion while it
 * still matches. The viewer's side starts typing when the list opens and stops it on every close,
 * and takeMotionListKeys runs each frame, stopping at the first key that closes the list.
 */
#include "app/motion_list.h"

#include <algorithm>
#include <cstdio>

#include "app/info_panel.h"
#include "app/viewer.h"
#include "app/window_title.h"

using irr::core::recti;

namespace {

const irr::s32 kTop = 40;      // from the window's top edge
const irr::s32 kPadding = 6;   // around the text
const irr::s32 kLineGap = 2;
// SColor takes ARGB: the alpha of 0xD0 lets the picture show faintly through the backdrop, while
// the bar and the text are fully opaque.
const irr::video::SColor kBackdrop(0xD0101010);   // near black, mostly opaque
const irr::video::SColor kSelection(0xFF3A5A8C);  // a muted blue bar
const irr::video::SColor kText(0xFFFFFFFF);
// Names longer than this many characters are cut, ending in "...".
const size_t kLongestListedName = 56;
// Characters the filter holds at most; no motion name is longer.
const size_t kLongestFilter = 64;

// Only A to Z fold, without any locale, so other bytes, those of UTF-8 names among them, compare
// as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Widens byte by byte, which suits the ASCII text it is given here.
std::wstring text(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Characters below 0x20 become '?'; a name longer than 56 characters, say 60, is cut to its first
// 53 plus "...", 56 in all.
std::wstring listedName(const std::string& name)
{
    std::wstring characters = pathCharacters(name.c_str());
    for (wchar_t& c : characters)
        if (c < 0x20)
            c = L'?';
    if (characters.size() > kLongestListedName)
        characters = characters.substr(0, kLongestListedName - 3) + L"...";
    return characters;
}

// The character a typed key adds to the filter, or 0: printable ASCII only,
// from the engine's character, else from the letter and digit keys.
char filterCharacter(const TypedKey& typed)
{
    // A printable character from the engine wins; any other non-zero character adds nothing, so
    // only keys that bring no character at all fall back to their key code, letters in lower case.
    if (typed.character >= 0x20 && typed.character < 0x7F)
        return static_cast<char>(typed.character);
    if (typed.character != 0)
        return 0;
    if (typed.key >= irr::KEY_KEY_A && typed.key <= irr::KEY_KEY_Z)
        return static_cast<char>('a' + (typed.key - irr::KEY_KEY_A));
    if (typed.key >= irr::KEY_KEY_0 && typed.key <= irr::KEY_KEY_9)
        return static_cast<char>('0' + (typed.key - irr::KEY_KEY_0));
    return 0;
}

// The matches of the filter; the selection stays on its motion while that
// still matches, else goes to the first match.
void narrow(MotionList& list, const Skeleton& skeleton)
{
    // The selection is remembered as a motion index rather than a row, since rows renumber when
    // matches are rebuilt.
    const bool hadSelection = list.selected < list.matches.size();
    const uint32_t selectedMotion = hadSelection ? list.matches[list.selected] : 0;
    list.matches.clear();
    for (uint32_t m = 0; m < skeleton.motions.size(); ++m)
        if (nameHolds(skeleton.motions[m].name, list.filter))
            list.matches.push_back(m);
    // Starting from row 0 sends a selection that no longer matches to the first match; on an empty
    // list 0 is not below the size, which the callers read as nothing selected.
    list.selected = 0;
    if (!hadSelection)
        return;
    const auto kept = std::find(list.matches.begin(), list.matches.end(), selectedMotion);
    if (kept != list.matches.end())
        list.selected = static_cast<size_t>(kept - list.matches.begin());
}

// Clamps rather than wraps: from row 3 of 10, a step of -15 stops at row 0 and one of 15 at row 9,
// which is how Home and End reach the ends by passing the match count.
void moveSelection(MotionList& list, long step)
{
    if (list.matches.empty())
        return;
    const long last = static_cast<long>(list.matches.size()) - 1;
    list.selected = static_cast<size_t>(std::min(std::max(static_cast<long>(list.selected) + step, 0L), last));
}

// Ending typing here hands keys back to the camera and the other keys.
void closeList(Viewer& viewer)
{
    viewer.motionList.open = false;
    viewer.keys.stopTyping();
}

}  // namespace

// Matches are primed with the current motion (or 0 for -1) so that narrow, which keeps a
// still-matching selection, lands on it; with the empty filter every motion matches, so motion 7
// ends on row 7.
void openMotionList(MotionList& list, const Skeleton& skeleton, int32_t currentMotion)
{
    list.open = true;
    list.filter.clear();
    // Narrowing keeps the selection where it was.
    list.matches.assign(1, currentMotion >= 0 ? static_cast<uint32_t>(currentMotion) : 0);
    list.selected = 0;
    narrow(list, skeleton);
}

MotionListAnswer typeIntoMotionList(MotionList& list, const Skeleton& skeleton, const TypedKey& typed)
{
    const long page = static_cast<long>(kMotionListRows);
    MotionListAnswer answer;
    switch (typed.key) {
    case irr::KEY_ESCAPE:
        answer.action = MotionListAnswer::Close;
        break;
    case irr::KEY_RETURN:
        // Enter on an empty list asks for nothing and the list stays open.
        if (list.selected < list.matches.size()) {
            answer.action = MotionListAnswer::Play;
            answer.motion = list.matches[list.selected];
        }
        break;
    case irr::KEY_UP: moveSelection(list, -1); break;
    case irr::KEY_DOWN: moveSelection(list, 1); break;
    case irr::KEY_PRIOR: moveSelection(list, -page); break;
    case irr::KEY_NEXT: moveSelection(list, page); break;
    case irr::KEY_HOME: moveSelection(list, -static_cast<long>(list.matches.size())); break;
    case irr::KEY_END: moveSelection(list, static_cast<long>(list.matches.size())); break;
    case irr::KEY_BACK:
        if (!list.filter.empty()) {
            list.filter.pop_back();
            narrow(list, skeleton);
        }
        break;
    default:
        // Characters past the 64th are dropped; each accepted one narrows the list at once.
        if (const char c = filterCharacter(typed)) {
            if (list.filter.size() < kLongestFilter) {
                list.filter += c;
                narrow(list, skeleton);
            }
        }
        break;
    }
    return answer;
}

// std::search with an empty part returns name.begin(), which is name.end() for an empty name, so
// the empty-part test makes the empty filter hold every name, empty ones too.
bool nameHolds(const std::string& name, const std::string& part)
{
    const auto found = std::search(name.begin(), name.end(), part.begin(), part.end(),
                                   [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    return found != name.end() || part.empty();
}

// With 15 rows and 100 matches, selection 40 starts the page at 33, putting it on the eighth row;
// selection 3 starts at 0, and 98 at 85, the last full page.
size_t firstShownRow(size_t selected, size_t count, size_t rows)
{
    if (count <= rows)
        return 0;
    const size_t centred = selected > rows / 2 ? selected - rows / 2 : 0;
    return std::min(centred, count - rows);
}

MotionListLines motionListLines(const MotionList& list, const Skeleton& skeleton, size_t rows)
{
    MotionListLines shown;
    const size_t count = list.matches.size();
    const std::string total = groupedDigits(skeleton.motions.size());
    // Without a filter the first line counts all motions; with one it gives how many of them hold
    // it.
    shown.lines.push_back(list.filter.empty() ? text("motions: " + total)
                                              : text("motions: " + groupedDigits(count) + " of " + total + " hold \"") +
                                                    listedName(list.filter) + L"\"");
    shown.lines.push_back(L"find: " + listedName(list.filter) + L"_");
    const size_t first = firstShownRow(list.selected, count, rows);
    const size_t end = std::min(count, first + rows);
    for (size_t row = first; row < end; ++row) {
        const uint32_t motion = list.matches[row];
        shown.lines.push_back(text(std::to_string(motion + 1) + "  ") + listedName(skeleton.motions[motion].name));
    }
    if (count == 0)
        shown.lines.push_back(L"(no motion's name holds that)");
    shown.lines.push_back(L"arrows: choose   Enter: play   Esc: close");
    // Rows follow the count and find lines, so the selection's line is 2 plus its place on the
    // page; with nothing matching, lines.size() is no line and no bar is drawn.
    shown.selectedLine = count == 0 ? shown.lines.size() : 2 + (list.selected - first);
    return shown;
}

void openViewerMotionList(Viewer& viewer, ModelContainer& model)
{
    if (!model.skeleton || model.skeleton->motions.empty()) {
        std::fprintf(stderr, "meshlark: no motion to list: %s\n",
                     model.skeleton ? "the model names none that could be read" : "the model has no skeleton");
        // Closing here also ends the typing that J's press began.
        closeList(viewer);
        return;
    }
    openMotionList(viewer.motionList, *model.skeleton, viewer.playback.motion);
    viewer.keys.startTyping();
}

void takeMotionListKeys(Viewer& viewer, irr::u32 now)
{
    // A list that is marked open on a model with no skeleton is closed rather than read.
    if (!viewer.motionList.open || !viewer.model.skeleton) {
        closeList(viewer);
        return;
    }
    // Keys after the one that closes the list, in the same frame, are not handled by it.
    for (const TypedKey& typed : viewer.keys.takeTypedKeys()) {
        const MotionListAnswer answer = typeIntoMotionList(viewer.motionList, *viewer.model.skeleton, typed);
        if (answer.action == MotionListAnswer::Stay)
            continue;
        closeList(viewer);
        if (answer.action == MotionListAnswer::Play)
            playMotion(viewer.playback, viewer.scene, viewer.model, answer.motion, now);
        return;
    }
}

void drawOpenMotionList(Viewer& viewer)
{
    if (!viewer.motionList.open || !viewer.model.skeleton)
        return;
    irr::gui::IGUIEnvironment* gui = viewer.scene.device->getGUIEnvironment();
    irr::gui::IGUIFont* font = gui ? gui->getBuiltInFont() : nullptr;
    if (!font)
        return;
    const MotionListLines shown = motionListLines(viewer.motionList, *viewer.model.skeleton, kMotionListRows);
    irr::s32 width = 0;
    // Line height comes from a sample with an ascender and a descender, plus the gap; the panel is
    // as wide as the widest line, centred and kept from the left edge.
    const irr::s32 lineHeight = static_cast<irr::s32>(font->getDimension(L"Ag").Height) + kLineGap;
    for (const std::wstring& line : shown.lines)
        width = std::max(width, static_cast<irr::s32>(font->getDimension(line.c_str()).Width));
    const irr::s32 screenWidth = static_cast<irr::s32>(viewer.scene.driver->getScreenSize().Width);
    const irr::s32 left = std::max(0, (screenWidth - width) / 2 - kPadding);
    const irr::s32 height = lineHeight * static_cast<irr::s32>(shown.lines.size());
    irr::video::IVideoDriver& driver = *viewer.scene.driver;
    driver.draw2DRectangle(kBackdrop, recti(left, kTop, left + width + 2 * kPadding, kTop + height + 2 * kPadding));
    irr::s32 top = kTop + kPadding;
    for (size_t i = 0; i < shown.lines.size(); ++i) {
        const recti row(left + kPadding, top, left + kPadding + width, top + lineHeight);
        // The bar spans the whole panel and sits half a gap higher, between this row and the one
        // above.
        if (i == shown.selectedLine)
            driver.draw2DRectangle(kSelection, recti(left, top - kLineGap / 2, left + width + 2 * kPadding,
                                                     top + lineHeight - kLineGap / 2));
        font->draw(shown.lines[i].c_str(), row, kText);
        top += lineHeight;
    }
}
