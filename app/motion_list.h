// J: a list of the model's motions over the picture, to play one by name.
//
// What is typed narrows the list to the motions whose names hold it (any
// ASCII case, anywhere in the name); Backspace takes a character back. Up and
// Down move the selection, Page Up and Page Down by a page, Home and End to
// the first and the last; Enter plays the selected motion and closes the
// list, Escape closes it. While it is open every key goes to the list: the
// camera and the other keys see none.
//
// A hands model names thousands of motions: the list shows a page of them
// around the selection, with the number that match.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/key_state_receiver.h"
#include "model/model_container.h"
#include "model/skeleton.h"

struct Viewer;

constexpr irr::EKEY_CODE kMotionListKey = irr::KEY_KEY_J;
// Motions shown at once.
constexpr size_t kMotionListRows = 15;

struct MotionList {
    bool open = false;
    std::string filter;              // typed so far
    std::vector<uint32_t> matches;   // the motions whose names hold the filter, in reference order
    size_t selected = 0;             // into matches
};

// What a key typed into the list asks for.
struct MotionListAnswer {
    enum { Stay, Close, Play } action = Stay;
    uint32_t motion = 0;  // for Play
};

// Opens the list unfiltered, the current motion selected (-1: the first).
void openMotionList(MotionList& list, const Skeleton& skeleton, int32_t currentMotion);

// One key typed into the open list.
MotionListAnswer typeIntoMotionList(MotionList& list, const Skeleton& skeleton, const TypedKey& typed);

// True when name holds part, ASCII letters compared without their case.
bool nameHolds(const std::string& name, const std::string& part);

// The list's lines as drawn: how many match, the filter, a page of rows
// around the selection and a line of help; selectedLine is the row of the
// selection among them, or lines.size() when nothing matches.
struct MotionListLines {
    std::vector<std::wstring> lines;
    size_t selectedLine = 0;
};
MotionListLines motionListLines(const MotionList& list, const Skeleton& skeleton, size_t rows);

// The first of count rows shown on a page of rows that keeps the selection
// in its middle where it can.
size_t firstShownRow(size_t selected, size_t count, size_t rows);

// The viewer's side. J: the motion files read (readMotions), the list opened,
// or one line on standard error when the model has no motion to list. Typing
// goes to the list from J's press on, and ends when the list cannot open.
void openViewerMotionList(Viewer& viewer, ModelContainer& modelWithMotions);

// Every frame while the list is open: the keys typed since the last frame,
// in order; Enter plays the motion selected.
void takeMotionListKeys(Viewer& viewer, irr::u32 now);

// Draws the open list over the picture, between drawing the scene and ending
// it.
void drawOpenMotionList(Viewer& viewer);
