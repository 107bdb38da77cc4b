/*
 * Turns a finished folder check into a report for people or a single JSON object for scripts. Both
 * forms read the per-file accounts and totals, and both call groupProblems. groupProblems folds
 * each file's missing textures, damaged textures and unresolved motion references into groups
 * keyed by the lower-cased name, then tallies files found in other layers and counts per game
 * folder. The human form prints problem lines, a table per kind with an "all" row from the totals,
 * the texture and skeleton totals, and then the groups. cutLinesTo can trim any such text to a
 * terminal width afterwards.
 */
#include "info/check_report.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "formats/model_loader.h"
#include "info/json_text.h"
#include "textures/texture_preparation.h"

namespace {

// One table line: a kind and its six sums, in the order of kColumns after its first entry, so
// kColumns[c] labels figures[c - 1].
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
        // Finds this kind's row by a linear search, adding a zeroed row the first time the kind is
        // met.
        auto row = std::find_if(rows.begin(), rows.end(), [&](const TableRow& r) { return r.kind == kind; });
        if (row == rows.end())
            row = rows.insert(rows.end(), TableRow{kind, {0, 0, 0, 0, 0, 0}});
        // Each file adds 1 to files and 1 to exactly one of loaded and failed: a loaded file adds
        // 1, 0 and a failed one adds 0, 1.
        const uint64_t figures[6] = {1, file.loaded, !file.loaded, file.meshes, file.vertices, file.triangles};
        for (int i = 0; i < 6; ++i)
            row->figures[i] += figures[i];
    }
    // Kinds are sorted by name; the "all" row is appended after sorting so it is always last, and
    // it takes its figures from check.totals rather than summing the rows.
    std::sort(rows.begin(), rows.end(), [](const TableRow& a, const TableRow& b) { return a.kind < b.kind; });
    const CheckTotals& t = check.totals;
    rows.push_back(TableRow{"all", {t.files, t.loaded, t.failed, t.meshes, t.vertices, t.triangles}});
    return rows;
}

// Text longer than width comes back whole, never cut; "12" at width 5 becomes "   12".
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
    // Each column is as wide as its header or its widest value: the 9-letter "triangles" column
    // widens to 11 for a value of 12345678901.
    size_t widths[7];
    for (int c = 0; c < 7; ++c)
        widths[c] = std::string(kColumns[c]).size();
    for (const TableRow& row : rows) {
        widths[0] = std::max(widths[0], row.kind.size());
        for (int c = 1; c < 7; ++c)
            widths[c] = std::max(widths[c], std::to_string(row.figures[c - 1]).size());
    }
    // The kind column is left-aligned and the number columns are right-aligned, with two spaces
    // between columns.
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

// Writes "name":value for a JSON object; the name is not escaped, so it must be a plain literal.
std::string field(const char* name, uint64_t value)
{
    return std::string("\"") + name + "\":" + std::to_string(value);
}

std::string stringsJson(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i)
        out += (i ? "," : "") + jsonString(texts[i]);
    return out + "]";
}

std::string fileJson(const FileAccount& file)
{
    // The JSON lists every problem of the file, the ungrouped ones first and then the grouped
    // ones.
    std::vector<std::string> problems = file.problems;
    problems.insert(problems.end(), file.groupedProblems.begin(), file.groupedProblems.end());
    std::string out = "{\"path\":" + jsonString(file.path) + ",\"kind\":" + jsonString(formatName(file.formatTag)) +
                      ",\"loaded\":" + (file.loaded ? "true" : "false") + "," + field("meshes", file.meshes) + "," +
                      field("vertices", file.vertices) + "," + field("triangles", file.triangles) +
                      ",\"problems\":" + stringsJson(problems);
    // Skeleton members appear only for models with a skeleton, so scripts must treat them as
    // optional.
    if (file.skeleton)
        out += "," + field("motionReferences", file.motionReferences) + "," +
               field("unresolvedMotionReferences", file.unresolvedMotionReferences) + "," +
               field("verticesPastBones", file.verticesPastBones);
    // The otherLayers member is left out entirely when the file took nothing from other layers.
    if (!file.fromOtherLayers.empty()) {
        out += ",\"otherLayers\":[";
        for (size_t i = 0; i < file.fromOtherLayers.size(); ++i) {
            const FileAccount::FromOtherLayer& found = file.fromOtherLayers[i];
            out += std::string(i ? "," : "") + "{\"what\":" + jsonString(found.what) + ",\"file\":" +
                   jsonString(found.path) + ",\"layer\":" + jsonString(found.layer) + "}";
        }
        out += "]";
    }
    return out + "}";
}

// Lowers only ASCII A to Z; bytes of UTF-8 sequences pass unchanged, so non-ASCII letters keep
// their case in the keys.
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Groups by subject without regard to case, each model once per group.
struct GroupBuilder {
    // Keyed by the lower-cased subject; std::map keeps the keys sorted, and that fixes the order
    // of groups with equal model counts below.
    std::map<std::string, ProblemGroup> bySubject;

    void add(const std::string& subject, const std::string& detail, const std::string& model)
    {
        // The first add of a subject sets the group's subject and detail as given, and later
        // spellings only join the group. For example, "Rock.dds" then "ROCK.DDS" make one group
        // whose subject is "Rock.dds".
        ProblemGroup& group = bySubject[asciiLower(subject)];
        if (group.models.empty()) {
            group.subject = subject;
            group.detail = detail;
        }
        // A model is skipped only when it is already the last one listed. groupProblems adds all
        // of one file's names before the next file's, so each model is listed once even when it
        // names the subject in two cases.
        if (group.models.empty() || group.models.back() != model)
            group.models.push_back(model);
    }

    std::vector<ProblemGroup> mostUsedFirst() const
    {
        std::vector<ProblemGroup> groups;
        for (const auto& entry : bySubject)
            groups.push_back(entry.second);
        // stable_sort keeps groups with equal model counts in the map's lower-cased name order.
        std::stable_sort(groups.begin(), groups.end(), [](const ProblemGroup& a, const ProblemGroup& b) {
            return a.models.size() > b.models.size();
        });
        return groups;
    }
};

void countLayers(const FolderCheck& check, CheckGroups& groups)
{
    // A file taken from a layer counts once for that layer, however many models take it.
    std::set<std::pair<std::string, std::string>> seen;  // layer, file
    for (const FileAccount& file : check.files)
        for (const FileAccount::FromOtherLayer& found : file.fromOtherLayers) {
            if (!seen.emplace(found.layer, found.path).second)
                continue;
            auto layer = std::find_if(groups.layers.begin(), groups.layers.end(),
                                      [&](const LayerCount& count) { return count.layer == found.layer; });
            if (layer == groups.layers.end())
                layer = groups.layers.insert(groups.layers.end(), LayerCount{found.layer, 0, 0});
            // An entry whose "what" begins with "texture " counts as a texture and any other entry
            // counts as a motion file, matching how addTextureProblems and countSkeleton word
            // them.
            ++(found.what.rfind("texture ", 0) == 0 ? layer->textures : layer->motionFiles);
        }
}

void countFolders(const FolderCheck& check, CheckGroups& groups)
{
    struct Distinct {
        std::set<std::string> missing, damaged, unresolved;
    };
    // Per game folder, a count and sets of lower-cased names, so a texture missing from ten models
    // of one folder counts once there.
    std::map<std::string, std::pair<FolderCount, Distinct>> byFolder;
    for (const FileAccount& file : check.files) {
        auto& [count, distinct] = byFolder[file.gameFolder];
        count.folder = file.gameFolder;
        ++count.files;
        ++(file.loaded ? count.loaded : count.failed);
        for (const std::string& name : file.missingTextures)
            distinct.missing.insert(asciiLower(name));
        for (const auto& damaged : file.damagedTextures)
            distinct.damaged.insert(asciiLower(damaged.first));
        for (const std::string& reference : file.unresolvedReferences)
            distinct.unresolved.insert(asciiLower(reference));
    }
    for (auto& [folder, entry] : byFolder) {
        // Copies the count and fills in the sizes of the distinct sets; the map's order makes the
        // folders come out sorted by name.
        FolderCount count = entry.first;
        count.missingTextures = entry.second.missing.size();
        count.damagedTextures = entry.second.damaged.size();
        count.unresolvedReferences = entry.second.unresolved.size();
        groups.folders.push_back(count);
    }
}

// plural(1, "file", "files") gives "1 file", and plural(0, ...) gives "0 files".
std::string plural(uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "  SUBJECT: 3 models: A, B, C, ..." (with the detail after the subject).
std::string groupLines(const char* heading, const std::vector<ProblemGroup>& groups)
{
    // A kind of problem with no groups prints no section at all, not even its heading.
    if (groups.empty())
        return "";
    std::string out = "\n" + std::string(heading) + ": " + std::to_string(groups.size()) + "\n";
    for (const ProblemGroup& group : groups) {
        // oneLineText keeps each entry on one line, and an empty subject gets a visible
        // placeholder.
        out += "  " + (group.subject.empty() ? std::string("(an empty name)") : oneLineText(group.subject));
        if (!group.detail.empty())
            out += " (" + oneLineText(group.detail) + ")";
        out += ": " + plural(group.models.size(), "model", "models") + ": ";
        // Names at most kModelsNamedInAGroup models, in path order; with 5 models and a limit of
        // 3, three names are followed by ", ...".
        for (size_t i = 0; i < std::min(group.models.size(), kModelsNamedInAGroup); ++i)
            out += (i ? ", " : "") + oneLineText(group.models[i]);
        if (group.models.size() > kModelsNamedInAGroup)
            out += ", ...";
        out += "\n";
    }
    return out;
}

std::string layerLines(const std::vector<LayerCount>& layers)
{
    if (layers.empty())
        return "";
    std::string out = "\nfound in other layers than the models' own game folders:\n";
    for (const LayerCount& layer : layers)
        out += "  " + oneLineText(layer.layer) + ": " + plural(layer.textures, "texture", "textures") + ", " +
               plural(layer.motionFiles, "motion file", "motion files") + "\n";
    return out;
}

std::string folderLines(const std::vector<FolderCount>& folders)
{
    // Unlike the group sections, this section always prints its heading, even when there are no
    // folders.
    std::string out = "\nby game folder:\n";
    for (const FolderCount& folder : folders)
        out += "  " + oneLineText(folder.folder) + ": " + plural(folder.files, "file", "files") + ", " +
               std::to_string(folder.loaded) + " loaded, " + std::to_string(folder.failed) + " failed, " +
               std::to_string(folder.missingTextures) + " missing textures, " +
               std::to_string(folder.damagedTextures) + " damaged, " +
               std::to_string(folder.unresolvedReferences) + " unresolved motion references\n";
    return out;
}

std::string groupJson(const char* subjectName, const ProblemGroup& group)
{
    // subjectName is the member name for the subject, "texture" or "reference"; "problem" appears
    // only for a non-empty detail, which only damaged textures carry.
    std::string out = std::string("{\"") + subjectName + "\":" + jsonString(group.subject);
    if (!group.detail.empty())
        out += ",\"problem\":" + jsonString(group.detail);
    // count repeats models.size(), and every model is listed here, not only the first few.
    return out + "," + field("count", group.models.size()) + ",\"models\":" + stringsJson(group.models) + "}";
}

std::string groupsJson(const char* subjectName, const std::vector<ProblemGroup>& groups)
{
    std::string out = "[";
    for (size_t i = 0; i < groups.size(); ++i)
        out += (i ? "," : "") + groupJson(subjectName, groups[i]);
    return out + "]";
}

std::string groupsJson(const CheckGroups& groups)
{
    // The text starts with a comma because jsonReport appends it after the totals object, inside
    // the outer object.
    std::string out = ",\"groups\":{\"missingTextures\":" + groupsJson("texture", groups.missingTextures) +
                      ",\"damagedTextures\":" + groupsJson("texture", groups.damagedTextures) +
                      ",\"unresolvedMotionReferences\":" + groupsJson("reference", groups.unresolvedReferences) +
                      ",\"layers\":[";
    // Layers appear in the order countLayers first met them.
    for (size_t i = 0; i < groups.layers.size(); ++i)
        out += std::string(i ? "," : "") + "{\"layer\":" + jsonString(groups.layers[i].layer) + "," +
               field("textures", groups.layers[i].textures) + "," +
               field("motionFiles", groups.layers[i].motionFiles) + "}";
    out += "],\"folders\":[";
    for (size_t i = 0; i < groups.folders.size(); ++i) {
        const FolderCount& f = groups.folders[i];
        out += std::string(i ? "," : "") + "{\"folder\":" + jsonString(f.folder) + "," + field("files", f.files) +
               "," + field("loaded", f.loaded) + "," + field("failed", f.failed) + "," +
               field("missingTextures", f.missingTextures) + "," + field("damagedTextures", f.damagedTextures) +
               "," + field("unresolvedMotionReferences", f.unresolvedReferences) + "}";
    }
    return out + "]}";
}

// The byte offset at which character n (from 0) of line starts, a UTF-8
// sequence counting as one character; npos when the line is shorter.
size_t characterOffset(const std::string& line, size_t n)
{
    // Every byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character. In "aéb",
    // "é" takes bytes 1 and 2, so character 2 starts at byte 3.
    size_t count = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
            continue;
        if (count++ == n)
            return i;
    }
    return std::string::npos;
}

std::string cutLine(const std::string& line, size_t columns)
{
    // A line of at most columns characters is kept whole, and so is every line when columns is 3
    // or less. A longer line keeps columns - 3 characters plus "...": with columns 10 and a
    // 12-character line, 7 characters plus "..." make 10.
    if (columns <= 3 || characterOffset(line, columns) == std::string::npos)
        return line;
    return line.substr(0, characterOffset(line, columns - 3)) + "...";
}

}  // namespace

CheckGroups groupProblems(const FolderCheck& check)
{
    // Files arrive in path order, so each group's models come out in path order too.
    GroupBuilder missing, damaged, unresolved;
    for (const FileAccount& file : check.files) {
        for (const std::string& name : file.missingTextures)
            missing.add(name, "", file.path);
        for (const auto& [name, why] : file.damagedTextures)
            damaged.add(name, why, file.path);
        for (const std::string& reference : file.unresolvedReferences)
            unresolved.add(reference, "", file.path);
    }
    CheckGroups groups;
    groups.missingTextures = missing.mostUsedFirst();
    groups.damagedTextures = damaged.mostUsedFirst();
    groups.unresolvedReferences = unresolved.mostUsedFirst();
    countLayers(check, groups);
    countFolders(check, groups);
    return groups;
}

std::string cutLinesTo(const std::string& text, size_t columns)
{
    std::string out;
    size_t start = 0;
    // A final newline is kept without adding an empty line after it: "ab\ncd\n" gives two cut
    // lines, each followed by a newline.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out += cutLine(text.substr(start, end - start), columns);
        if (end < text.size())
            out += '\n';
        start = end + 1;
    }
    return out;
}

std::string humanReport(const FolderCheck& check, bool verbose)
{
    std::string out;
    for (const FileAccount& file : check.files) {
        // Without verbose, only ungrouped problems are listed per file; the grouped ones appear
        // only in the group sections below.
        for (const std::string& problem : file.problems)
            out += oneLineText(file.path) + ": " + problem + "\n";
        if (!verbose)
            continue;
        for (const std::string& problem : file.groupedProblems)
            out += oneLineText(file.path) + ": " + problem + "\n";
        for (const FileAccount::FromOtherLayer& found : file.fromOtherLayers)
            out += oneLineText(file.path) + ": " + found.what + ": " + oneLineText(found.path) + ", from the " +
                   oneLineText(found.layer) + "\n";
    }
    // The blank line separates problem lines from the table only when some problem lines were
    // printed.
    if (!out.empty())
        out += "\n";
    out += table(kindRows(check));
    const CheckTotals& t = check.totals;
    out += "\ntextures: " + std::to_string(t.texturesReferenced) + " referenced, " + std::to_string(t.texturesFound) +
           " found, " + std::to_string(t.texturesMissing) + " missing, " + std::to_string(t.texturesDamaged) +
           " damaged\n";
    // The skeleton line appears only when at least one model has a skeleton.
    if (t.skeletons > 0)
        out += "skeletons: " + std::to_string(t.skeletons) + " models, " + std::to_string(t.motionReferences) +
               " motion references, " + std::to_string(t.unresolvedMotionReferences) + " unresolved, " +
               std::to_string(t.verticesPastBones) + " vertices linked past their bone list\n";
    // The groups are computed afresh from the accounts on each call.
    const CheckGroups groups = groupProblems(check);
    out += groupLines("missing textures", groups.missingTextures);
    out += groupLines("damaged textures", groups.damagedTextures);
    out += groupLines("unresolved motion references", groups.unresolvedReferences);
    out += layerLines(groups.layers);
    out += folderLines(groups.folders);
    return out;
}

std::string jsonReport(const FolderCheck& check)
{
    std::string out = "{\"files\":[";
    // The file objects are joined with commas, in the accounts' path order.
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
    // The groups follow the totals inside the outer object, and the report ends with a newline.
    out += "}" + groupsJson(groupProblems(check)) + "}\n";
    return out;
}
