/*
 * Gathers a model's facts once and turns them into panel lines each frame, then draws those lines
 * in the top left corner. modelFacts reads the first kMaxMeshRecords mesh records and the first
 * kMaxTextureEntries texture entries, and counts each texture name only at its first entry.
 * Textures and motion files from other layers are tallied into one entry per layer, in the order
 * the layers are first met. infoPanelLines formats those counts with grouped digits, adding the
 * driver name and frame rate it is given; drawInfoPanel sizes a backdrop to the widest line and
 * stacks the lines inside it.
 */
#include "app/info_panel.h"

#include <algorithm>
#include <cstring>

#include "app/effect_meshes.h"
#include "app/window_title.h"
#include "formats/model_loader.h"
#include "model/skeleton.h"

using irr::core::recti;

namespace {

const irr::s32 kMargin = 8;   // from the window's edges
const irr::s32 kPadding = 6;  // around the text
const irr::s32 kLineGap = 2;
const irr::video::SColor kBackdrop(0xC0000000);  // black, three quarters opaque
const irr::video::SColor kText(0xFFFFFFFF);

// Null counts as the empty name, so two nulls match each other and a null matches an empty string.
bool sameName(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// True when an entry before i has the same name, so a name is counted only at its first entry; it
// compares against every earlier entry.
bool namedEarlier(const ModelContainer& model, uint32_t i)
{
    for (uint32_t j = 0; j < i; ++j)
        if (sameName(model.textures[j].textureName, model.textures[i].textureName))
            return true;
    return false;
}

// Widens each char to a wchar_t of the same value, as fits the panel's ASCII labels and digits.
std::wstring text(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring shownName(const std::string& name)
{
    std::wstring characters = pathCharacters(name.c_str());
    // Keeps kLongestShownName characters in all: with 48, a 60-character name becomes its first 45
    // characters and the three dots.
    if (characters.size() > kLongestShownName)
        characters = characters.substr(0, kLongestShownName - 3) + L"...";
    return characters;
}

// A layer's name, a longer line of its own, cut from the left, where a long
// path matters least.
std::wstring shownLayer(const std::string& layer)
{
    // With kLongestShownName at 48 this allows 64 characters; a 100-character layer keeps its last
    // 61, after the three dots.
    const size_t longest = kLongestShownName + 16;
    std::wstring characters = pathCharacters(layer.c_str());
    if (characters.size() > longest)
        characters = L"..." + characters.substr(characters.size() - (longest - 3));
    return characters;
}

// Finds the layer's entry or appends a zeroed one; the reference is used at once, before the next
// push_back could move the entries.
ModelFacts::LayerFacts& layerFacts(ModelFacts& facts, const std::string& layer)
{
    for (ModelFacts::LayerFacts& known : facts.otherLayers)
        if (known.layer == layer)
            return known;
    facts.otherLayers.push_back(ModelFacts::LayerFacts{layer, 0, 0});
    return facts.otherLayers.back();
}

void countOtherLayers(const ModelContainer& model, const TextureHandles& textureHandles, ModelFacts& facts)
{
    // A texture counts for a layer only when it has an engine texture and a recorded layer, and
    // its entry is the first with that name, as texturesShown counts.
    for (uint32_t i = 0; i < std::min(model.textureCount, kMaxTextureEntries); ++i)
        if (textureHandles.slots[i] && !textureHandles.layers[i].empty() && !namedEarlier(model, i))
            ++layerFacts(facts, textureHandles.layers[i]).textures;
    // Each motion source with a layer counts as one motion file; sources are not merged by name.
    if (model.skeleton)
        for (const MotionSource& source : model.skeleton->sources)
            if (!source.layer.empty())
                ++layerFacts(facts, source.layer).motionFiles;
}

// Singular only for exactly 1: "0 textures", "1 texture", "2 textures".
std::string counted(uint32_t count, const char* one, const char* many)
{
    return groupedDigits(count) + " " + (count == 1 ? one : many);
}

std::wstring countLine(const char* label, uint64_t number)
{
    return text(std::string(label) + groupedDigits(number));
}

}  // namespace

ModelFacts modelFacts(const ModelContainer& model, const TextureHandles& textureHandles)
{
    ModelFacts facts;
    facts.formatTag = model.formatTag;
    // Only the first kMaxMeshRecords records are summed, even when meshCount is larger.
    facts.meshes = std::min(model.meshCount, kMaxMeshRecords);
    for (uint32_t b = 0; b < facts.meshes; ++b) {
        facts.vertices += model.meshes[b].vertexCount;
        // Index count over three, rounded down: 7 indices count as 2 triangles.
        facts.triangles += model.meshes[b].indexCount / 3;
    }
    for (uint32_t i = 0; i < std::min(model.textureCount, kMaxTextureEntries); ++i) {
        // A repeated name is judged by its first entry's slot alone.
        if (namedEarlier(model, i))
            continue;
        const char* name = model.textures[i].textureName;
        if (textureHandles.slots[i])
            ++facts.texturesShown;
        else
            facts.missingTextures.push_back(name ? name : "");
    }
    countOtherLayers(model, textureHandles, facts);
    facts.faintEffects = countOf(untexturedEffectMeshes(model, textureHandles));
    return facts;
}

std::string groupedDigits(uint64_t number)
{
    // Inserting from the right keeps the positions still to visit valid: 3920400 has 7 digits, so
    // commas go in at 4, then at 1, giving 3,920,400; three digits or fewer stay as they are.
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::vector<std::wstring> infoPanelLines(const ModelFacts& facts, const wchar_t* driverName, irr::s32 fps)
{
    std::vector<std::wstring> lines;
    lines.push_back(text(std::string("kind: ") + formatName(facts.formatTag)));
    lines.push_back(countLine("meshes: ", facts.meshes));
    lines.push_back(countLine("vertices: ", facts.vertices));
    lines.push_back(countLine("triangles: ", facts.triangles));
    const size_t missing = facts.missingTextures.size();
    lines.push_back(text("textures: " + groupedDigits(facts.texturesShown) + " shown, " + groupedDigits(missing) +
                         " missing"));
    // With 5 missing and 3 listed, three names follow and then "and 2 more".
    for (size_t i = 0; i < std::min(missing, kListedMissingTextures); ++i)
        lines.push_back(L"  " + shownName(facts.missingTextures[i]));
    if (missing > kListedMissingTextures)
        lines.push_back(text("  and " + groupedDigits(missing - kListedMissingTextures) + " more"));
    // A layer entry exists only after one of its counts was raised, so counts is never empty here.
    for (const ModelFacts::LayerFacts& layer : facts.otherLayers) {
        std::string counts;
        if (layer.textures)
            counts = counted(layer.textures, "texture", "textures");
        if (layer.motionFiles)
            counts += (counts.empty() ? "" : ", ") + counted(layer.motionFiles, "motion file", "motion files");
        lines.push_back(L"from " + shownLayer(layer.layer) + L": " + text(counts));
    }
    if (facts.faintEffects > 0)
        lines.push_back(text("effect meshes without texture: " + groupedDigits(facts.faintEffects) + ", drawn faint"));
    // A null driver name leaves the label alone.
    lines.push_back(L"driver: " + std::wstring(driverName ? driverName : L""));
    lines.push_back(text("frames per second: " + std::to_string(fps)));
    return lines;
}

void drawInfoPanel(irr::video::IVideoDriver& driver, irr::gui::IGUIFont& font, const std::vector<std::wstring>& lines)
{
    if (lines.empty())
        return;
    irr::s32 width = 0;
    // One height for every line, measured on letters with an ascender and a descender, plus
    // kLineGap.
    const irr::s32 lineHeight = static_cast<irr::s32>(font.getDimension(L"Ag").Height) + kLineGap;
    for (const std::wstring& line : lines)
        width = std::max(width, static_cast<irr::s32>(font.getDimension(line.c_str()).Width));
    const irr::s32 height = lineHeight * static_cast<irr::s32>(lines.size());
    // The backdrop is the widest line plus padding on both sides, so it follows the text each
    // frame.
    driver.draw2DRectangle(kBackdrop, recti(kMargin, kMargin, kMargin + width + 2 * kPadding,
                                            kMargin + height + 2 * kPadding));
    irr::s32 top = kMargin + kPadding;
    for (const std::wstring& line : lines) {
        // Each line's box is as wide as the widest line and one line step tall.
        font.draw(line.c_str(), recti(kMargin + kPadding, top, kMargin + kPadding + width, top + lineHeight), kText);
        top += lineHeight;
    }
}
