// I: a small panel of facts in the window's top left corner, drawn with the
// engine's built-in font over a dark backdrop: the file's kind, its meshes,
// vertices and triangles, the textures shown and missing (with the first few
// missing names), the files that came from another layer of game folders
// than the model's own, the driver and the frame rate. Off at start.
//
// The facts of a model are gathered once, when it is shown; the panel's lines
// are made from them every frame it shows, so further lines can join them.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/model_container.h"
#include "textures/texture_pass.h"

// Missing texture names the panel lists by name; the rest it counts.
constexpr size_t kListedMissingTextures = 3;
// Names longer than this many characters are cut, ending in "...".
constexpr size_t kLongestShownName = 48;

struct ModelFacts {
    uint32_t formatTag = 0;
    uint32_t meshes = 0;
    uint64_t vertices = 0;
    uint64_t triangles = 0;
    // Distinct texture names (byte for byte): those with an engine texture,
    // and those without, in the order of the texture table.
    uint32_t texturesShown = 0;
    std::vector<std::string> missingTextures;
    // Files found in a layer of game folders other than the model's own (a
    // base game folder, the texture root): the layer's name and how many
    // distinct textures shown and motion files came from it.
    struct LayerFacts {
        std::string layer;
        uint32_t textures = 0, motionFiles = 0;
    };
    std::vector<LayerFacts> otherLayers;
    uint32_t faintEffects = 0;  // effect meshes without their texture (app/effect_meshes.h)
};

ModelFacts modelFacts(const ModelContainer& model, const TextureHandles& textureHandles);

// "3,920,400": a number with its digits grouped by three.
std::string groupedDigits(uint64_t number);

// The panel's lines.
std::vector<std::wstring> infoPanelLines(const ModelFacts& facts, const wchar_t* driverName, irr::s32 fps);

// Draws the lines in the top left corner; between drawing the scene and
// ending it.
void drawInfoPanel(irr::video::IVideoDriver& driver, irr::gui::IGUIFont& font,
                   const std::vector<std::wstring>& lines);
