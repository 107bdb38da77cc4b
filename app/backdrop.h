// G: the sky box, or a plain backdrop on which dark and light models both
// stand out: a neutral grey gradient, lighter at the top, with a faint grid
// on the ground at the model's lowest point. The sky box is the default.
#pragma once

#include <irrlicht.h>

// The grey at the top and the bottom of the plain backdrop.
const irr::video::SColor kBackdropTop(255, 168, 168, 168);
const irr::video::SColor kBackdropBottom(255, 96, 96, 96);

// The ground grid under a model: lines spaced evenly (1, 2 or 5 times a power
// of ten, some ten across the model) over a square twice the model's size,
// level with its lowest point.
struct GroundGrid {
    float height = 0.0f;
    float spacing = 1.0f;
    irr::core::vector2df low, high;  // x and z of the square's corners
    bool empty = true;
};
GroundGrid groundGridUnder(const irr::core::aabbox3df& model);

// The gradient over the whole window; after beginScene, before the scene.
void drawBackdropGradient(irr::video::IVideoDriver& driver);

// The grid's lines, hidden where the model stands in front of them; after
// the scene.
void drawGroundGrid(irr::video::IVideoDriver& driver, const GroundGrid& grid);
