#include "info/check_report.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/model_loader.h"
#include "info/json_text.h"
#include "textures/texture_preparation.h"

namespace {

struct TableRow {
    std::string kind;
    uint64_t figures[6];  // files, loaded, failed, meshes, vertices, triangles
};

const char* const kColumns[] = {"kind", "files", "loaded", "failed", "meshes", "vertices", "triangles"};

std::vector<TableRow> kindRows(const FolderCheck& check)
{
    std::vector<TableRow> rows;
    for (const FileAccount& file : check.files) {
        const std::string kind = formatName(file.formatTag);
        auto row = std::find_if(rows.begin(), rows.end(), [&](const TableRow& r) { return r.kind == kind; });
        if (row == rows.end())
            row = rows.insert(rows.end(), TableRow{kind, {0, 0, 0, 0, 0, 0}});
        const uint64_t figures[6] = {1, file.loaded, !file.loaded, file.meshes, file.vertices, file.triangles};
        for (int i = 0; i < 6; ++i)
            row->figures[i] += figures[i];
    }
    std::sort(rows.begin(), rows.end(), [](const TableRow& a, const TableRow& b) { return a.kind < b.kind; });
    const CheckTotals& t = check.totals;
    rows.push_back(TableRow{"all", {t.files, t.loaded, t.failed, t.meshes, t.vertices, t.triangles}});
    return rows;
}

std::string padLeft(const std::string& text, size_t width)
{
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string padRight(const std::string& text, size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string table(const std::vector<TableRow>& rows)
{
    size_t widths[7];
    for (int c = 0; c < 7; ++c)
        widths[c] = std::string(kColumns[c]).size();
    for (const TableRow& row : rows) {
        widths[0] = std::max(widths[0], row.kind.size());
        for (int c = 1; c < 7; ++c)
            widths[c] = std::max(widths[c], std::to_string(row.figures[c - 1]).size());
    }
    std::string out = padRight(kColumns[0], widths[0]);
    for (int c = 1; c < 7; ++c)
        out += "  " + padLeft(kColumns[c], widths[c]);
    out += "\n";
    for (const TableRow& row : rows) {
        out += padRight(row.kind, widths[0]);
        for (int c = 1; c < 7; ++c)
            out += "  " + padLeft(std::to_string(row.figures[c - 1]), widths[c]);
        out += "\n";
    }
    return out;
}

std::string field(const char* name, uint64_t value)
{
    return std::string("\"") + name + "\":" + std::to_string(value);
}

std::string fileJson(const FileAccount& file)
{
    std::string out = "{\"path\":" + jsonString(file.path) + ",\"kind\":" + jsonString(formatName(file.formatTag)) +
                      ",\"loaded\":" + (file.loaded ? "true" : "false") + "," + field("meshes", file.meshes) + "," +
                      field("vertices", file.vertices) + "," + field("triangles", file.triangles) + ",\"problems\":[";
    for (size_t i = 0; i < file.problems.size(); ++i)
        out += (i ? "," : "") + jsonString(file.problems[i]);
    out += "]";
    if (file.skeleton)
        out += "," + field("motionReferences", file.motionReferences) + "," +
               field("unresolvedMotionReferences", file.unresolvedMotionReferences) + "," +
               field("verticesPastBones", file.verticesPastBones);
    return out + "}";
}

}  // namespace

std::string humanReport(const FolderCheck& check)
{
    std::string out;
    for (const FileAccount& file : check.files)
        for (const std::string& problem : file.problems)
            out += oneLineText(file.path) + ": " + problem + "\n";
    if (!out.empty())
        out += "\n";
    out += table(kindRows(check));
    const CheckTotals& t = check.totals;
    out += "\ntextures: " + std::to_string(t.texturesReferenced) + " referenced, " + std::to_string(t.texturesFound) +
           " found, " + std::to_string(t.texturesMissing) + " missing, " + std::to_string(t.texturesDamaged) +
           " damaged\n";
    if (t.skeletons > 0)
        out += "skeletons: " + std::to_string(t.skeletons) + " models, " + std::to_string(t.motionReferences) +
               " motion references, " + std::to_string(t.unresolvedMotionReferences) + " unresolved, " +
               std::to_string(t.verticesPastBones) + " vertices linked past their bone list\n";
    return out;
}

std::string jsonReport(const FolderCheck& check)
{
    std::string out = "{\"files\":[";
    for (size_t i = 0; i < check.files.size(); ++i)
        out += (i ? "," : "") + fileJson(check.files[i]);
    const CheckTotals& t = check.totals;
    out += "],\"totals\":{" + field("files", t.files) + "," + field("loaded", t.loaded) + "," +
           field("failed", t.failed) + "," + field("meshes", t.meshes) + "," + field("vertices", t.vertices) + "," +
           field("triangles", t.triangles) + "," + field("texturesReferenced", t.texturesReferenced) + "," +
           field("texturesFound", t.texturesFound) + "," + field("texturesMissing", t.texturesMissing) + "," +
           field("texturesDamaged", t.texturesDamaged);
    if (t.skeletons > 0)
        out += "," + field("skeletons", t.skeletons) + "," + field("motionReferences", t.motionReferences) + "," +
               field("unresolvedMotionReferences", t.unresolvedMotionReferences) + "," +
               field("verticesPastBones", t.verticesPastBones);
    out += "}}\n";
    return out;
}
