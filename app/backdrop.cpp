/*
 * Works out a ground grid under a model's bounding box and draws the plain backdrop's grey
 * gradient and that grid through the video driver. groundGridUnder fills a GroundGrid once from
 * the box, and drawGroundGrid draws it each frame after the scene, while the gradient needs
 * nothing but the driver.
 */
#include "app/backdrop.h"

#include <algorithm>
#include <cmath>

namespace {

// A little darker than the gradient where it runs: seen, not loud.
const irr::video::SColor kGridColour(255, 80, 80, 80);
const float kLinesAcross = 10.0f;
const int kMostLines = 200;

// Rounds a tenth of size up to 1, 2 or 5 times a power of ten: for size 37, rough is 3.7, power is
// 1 and 5 is the first step at least 3.7.
float niceSpacing(float size)
{
    const float rough = size / kLinesAcross;
    const float power = std::pow(10.0f, std::floor(std::log10(rough)));
    for (float step : {1.0f, 2.0f, 5.0f})
        if (step * power >= rough)
            return step * power;
    // Reached when rough is above five times its power, for example 7, which gives 10.
    return 10.0f * power;
}

}  // namespace

GroundGrid groundGridUnder(const irr::core::aabbox3df& model)
{
    GroundGrid grid;
    const irr::core::vector3df extent = model.getExtent();
    const float size = std::max(extent.X, extent.Z);
    // A zero, negative, NaN or infinite size leaves the grid empty, and drawGroundGrid then draws
    // nothing.
    if (!(size > 0.0f) || !std::isfinite(size))
        return grid;
    grid.spacing = niceSpacing(size);
    const irr::core::vector3df centre = model.getCenter();
    // Half the square's side is rounded up to whole spacings, so size 37 with spacing 5 gives 40,
    // a side of 80.
    const float half = std::ceil(size / grid.spacing) * grid.spacing;
    // Snapping the centre to the spacing keeps the lines on multiples of it: a centre x of 12.3
    // becomes 10, so the square runs from -30 to 50.
    const float x = std::round(centre.X / grid.spacing) * grid.spacing;
    const float z = std::round(centre.Z / grid.spacing) * grid.spacing;
    grid.low = irr::core::vector2df(x - half, z - half);
    grid.high = irr::core::vector2df(x + half, z + half);
    grid.height = model.MinEdge.Y;
    grid.empty = false;
    return grid;
}

void drawBackdropGradient(irr::video::IVideoDriver& driver)
{
    const irr::core::dimension2d<irr::u32> size = driver.getScreenSize();
    const irr::core::recti whole(0, 0, static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height));
    // The two top corners take the lighter grey and the two bottom ones the darker, so the colour
    // fades from top to bottom.
    driver.draw2DRectangle(whole, kBackdropTop, kBackdropTop, kBackdropBottom, kBackdropBottom);
}

void drawGroundGrid(irr::video::IVideoDriver& driver, const GroundGrid& grid)
{
    if (grid.empty)
        return;
    irr::video::SMaterial lines;
    lines.Lighting = false;
    // The lines leave the depth buffer as it is.
    lines.ZWriteEnable = false;
    driver.setMaterial(lines);
    // An identity world transform makes the corners scene coordinates.
    driver.setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    // Each direction gets count+1 lines, for example 80/5 = 16 gives 17, capped at kMostLines.
    const int count = std::min(kMostLines, static_cast<int>(std::lround((grid.high.X - grid.low.X) / grid.spacing)));
    for (int i = 0; i <= count; ++i) {
        const float x = grid.low.X + i * grid.spacing;
        const float z = grid.low.Y + i * grid.spacing;
        driver.draw3DLine(irr::core::vector3df(x, grid.height, grid.low.Y),
                          irr::core::vector3df(x, grid.height, grid.high.Y), kGridColour);
        driver.draw3DLine(irr::core::vector3df(grid.low.X, grid.height, z),
                          irr::core::vector3df(grid.high.X, grid.height, z), kGridColour);
    }
}
