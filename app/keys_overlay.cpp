/*
 * Holds the table of keys and their actions, draws it in the middle of the window over a dark
 * backdrop, and draws the start hint near the bottom. Both drawings measure their text with the
 * given font on every call. The overlay sizes two columns from the widest key and the widest
 * action, and clamps its corner to the window, so a table larger than the window starts at its
 * edge. keyHelp and keysOverlayLines give the same table, in the same order, for other uses.
 */
#include "app/keys_overlay.h"

#include <algorithm>

using irr::core::recti;

const wchar_t* const kStartHint = L"F: frame the model    H: keys";
const char* const kStartHintLine = "meshlark: F frames the model, H lists the keys";

namespace {

// Alpha 230 of 255: almost opaque, so the text reads over any picture.
const irr::video::SColor kBackdrop(230, 16, 16, 16);
const irr::video::SColor kText(255, 240, 240, 240);
const irr::s32 kPadding = 8;
const irr::s32 kLineGap = 2;
const irr::s32 kColumnGap = 16;
const irr::s32 kHintFromBottom = 24;

// The order here is the order on screen and in keyHelp; a new row enlarges the backdrop by itself.
const std::vector<KeyHelp> kKeys = {
    {L"mouse", L"turn the camera"},
    {L"arrows, W A S D", L"move forward, back, sideways"},
    {L"left / right button", L"move forward / back"},
    {L"Space, C", L"jump, crouch"},
    {L"TAB", L"wireframe on / off"},
    {L"HOME", L"home view"},
    {L"END", L"back to the starting view"},
    {L"left Shift, Page Up", L"camera up by the step"},
    {L"left Ctrl, Page Down", L"camera down by the step"},
    {L"F7, F8", L"step times 10, times 0.1"},
    {L"O", L"walk mode (stays on)"},
    {L"F", L"frame the model from its front"},
    {L"1, 3, 7", L"front, right side, top view"},
    {L"9", L"the opposite side of the view"},
    {L"M", L"orbit mode on / off"},
    {L"L", L"shading of every mesh on / off"},
    {L"G", L"sky box / plain backdrop"},
    {L"I", L"panel of facts on / off"},
    {L"H", L"this list on / off"},
    {L"N, P", L"next / previous model of the folder"},
    {L"K", L"play / pause the motion"},
    {L"], [", L"next / previous motion"},
    {L"J", L"list of the motions"},
    {L"., ,", L"one key forward / back"},
    {L"=, -", L"motion faster / slower"},
    {L"R", L"motion loops / plays once"},
    {L"B", L"bones on / off"},
    {L"F12", L"save a picture of the window"},
};

irr::s32 lineHeight(irr::gui::IGUIFont& font)
{
    // Measured on letters with an ascender and a descender, so every row has the same height.
    return static_cast<irr::s32>(font.getDimension(L"Ag").Height) + kLineGap;
}

irr::s32 widthOf(irr::gui::IGUIFont& font, const wchar_t* text)
{
    return static_cast<irr::s32>(font.getDimension(text).Width);
}

}  // namespace

const std::vector<KeyHelp>& keyHelp() { return kKeys; }

std::vector<std::wstring> keysOverlayLines()
{
    std::vector<std::wstring> lines;
    for (const KeyHelp& key : kKeys)
        lines.push_back(std::wstring(key.keys) + L"  " + key.action);
    return lines;
}

void drawKeysOverlay(irr::video::IVideoDriver& driver, irr::gui::IGUIFont& font)
{
    irr::s32 keysWidth = 0, actionsWidth = 0;
    for (const KeyHelp& key : kKeys) {
        keysWidth = std::max(keysWidth, widthOf(font, key.keys));
        actionsWidth = std::max(actionsWidth, widthOf(font, key.action));
    }
    const irr::s32 step = lineHeight(font);
    // Widest key, the gap, widest action, and padding on both sides.
    const irr::s32 width = keysWidth + kColumnGap + actionsWidth + 2 * kPadding;
    const irr::s32 height = step * static_cast<irr::s32>(kKeys.size()) + 2 * kPadding;
    const irr::core::dimension2d<irr::u32> screen = driver.getScreenSize();
    // Centres the box; in a smaller window the max keeps it at the edge: a 500-pixel box in a
    // 400-pixel window starts at 0, not at -50.
    const irr::s32 left = std::max(0, (static_cast<irr::s32>(screen.Width) - width) / 2);
    const irr::s32 top = std::max(0, (static_cast<irr::s32>(screen.Height) - height) / 2);
    driver.draw2DRectangle(kBackdrop, recti(left, top, left + width, top + height));
    irr::s32 y = top + kPadding;
    for (const KeyHelp& key : kKeys) {
        const irr::s32 x = left + kPadding;
        font.draw(key.keys, recti(x, y, x + keysWidth, y + step), kText);
        // The action's box reaches the backdrop's right edge.
        font.draw(key.action, recti(x + keysWidth + kColumnGap, y, left + width, y + step), kText);
        y += step;
    }
}

void drawStartHint(irr::video::IVideoDriver& driver, irr::gui::IGUIFont& font)
{
    const irr::s32 width = widthOf(font, kStartHint) + 2 * kPadding;
    // One line plus half the padding above and half below, matching the text drawn kPadding / 2
    // down.
    const irr::s32 height = lineHeight(font) + kPadding;
    const irr::core::dimension2d<irr::u32> screen = driver.getScreenSize();
    const irr::s32 left = std::max(0, (static_cast<irr::s32>(screen.Width) - width) / 2);
    // kHintFromBottom pixels above the bottom edge, clamped to 0 in a window too short for the
    // hint.
    const irr::s32 top = std::max(0, static_cast<irr::s32>(screen.Height) - kHintFromBottom - height);
    driver.draw2DRectangle(kBackdrop, recti(left, top, left + width, top + height));
    font.draw(kStartHint, recti(left + kPadding, top + kPadding / 2, left + width, top + height), kText);
}
