// meshlark-info: what a model file holds, as the viewer would load it.
//
//   meshlark-info FILE          a short summary for people
//   meshlark-info --json FILE   the loaded model container as one JSON object
//
// Floats are written with 9 significant digits, which read back to the same
// f32. A failed load exits with code 1 and one line on standard error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/model_container.h"
#include "model/model_loader.h"

namespace {

void printFloat(float value)
{
    // Every float of the JSON and of the vectors passes through here, so no NaN or infinity can
    // reach the output.
    if (std::isfinite(value))
        std::printf("%.9g", static_cast<double>(value));
    else
        std::printf("null");  // JSON has no NaN or infinity
}

void printVec3(const Vec3& value)
{
    std::printf("[");
    printFloat(value.x);
    std::printf(",");
    printFloat(value.y);
    std::printf(",");
    printFloat(value.z);
    std::printf("]");
}

// Names are byte strings of no known encoding: every byte outside printable
// ASCII is written as \u00XX, so the text stays valid JSON.
void printJsonString(const char* text)
{
    std::putchar('"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        if (*p == '"' || *p == '\\')
            std::printf("\\%c", *p);
        else if (*p < 0x20 || *p > 0x7E)
            std::printf("\\u%04X", *p);
        else
            std::putchar(*p);
    }
    std::putchar('"');
}

// The loops read vertexCount entries of vertices and normals and indexCount entries of indices, so
// those arrays must hold at least that many. Each vertex is written as [x,y,z,u,v], with normals
// in a parallel array.
void printMeshJson(const MeshRecord& mesh)
{
    std::printf("{\"vertexCount\":%u,\"indexCount\":%u,\"textureIndex\":%u,\"boundsMin\":",
                mesh.vertexCount, mesh.indexCount, mesh.textureIndex);
    printVec3(mesh.boundsMin);
    std::printf(",\"boundsMax\":");
    printVec3(mesh.boundsMax);
    std::printf(",\"centre\":");
    printVec3(mesh.centre);
    std::printf(",\"radius\":");
    printFloat(mesh.radius);
    std::printf(",\"vertices\":[");
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        const MeshVertex& v = mesh.vertices[k];
        const float fields[] = {v.x, v.y, v.z, v.u, v.v};
        // The comma goes before every element but the first, so a mesh without vertices gives
        // "vertices":[].
        std::printf(k ? ",[" : "[");
        for (int f = 0; f < 5; ++f) {
            if (f)
                std::putchar(',');
            printFloat(fields[f]);
        }
        std::putchar(']');
    }
    std::printf("],\"normals\":[");
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        if (k)
            std::putchar(',');
        printVec3(mesh.normals[k]);
    }
    std::printf("],\"indices\":[");
    for (uint32_t i = 0; i < mesh.indexCount; ++i)
        std::printf(i ? ",%u" : "%u", mesh.indices[i]);
    std::printf("]}");
}

void printJson(const ModelContainer& model)
{
    // Counts are written here in decimal; the summary shows formatTag in hex as well.
    std::printf("{\"formatTag\":%u,\"meshCount\":%u,\"textureCount\":%u,\"totalIndices\":%u,"
                "\"viewCentre\":",
                model.formatTag, model.meshCount, model.textureCount, model.totalIndices);
    printVec3(model.viewCentre);
    std::printf(",\"textures\":[");
    for (uint32_t t = 0; t < model.textureCount; ++t) {
        std::printf(t ? ",{\"textureName\":" : "{\"textureName\":");
        printJsonString(model.textures[t].textureName);
        std::printf(",\"shaderName\":");
        printJsonString(model.textures[t].shaderName);
        std::putchar('}');
    }
    std::printf("],\"meshes\":[");
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        if (b)
            std::putchar(',');
        printMeshJson(model.meshes[b]);
    }
    std::printf("]}\n");
}

void printSummary(const ModelContainer& model)
{
    // The sum is kept in 64 bits, so many meshes with large 32-bit vertex counts cannot wrap it.
    uint64_t vertices = 0;
    for (uint32_t b = 0; b < model.meshCount; ++b)
        vertices += model.meshes[b].vertexCount;
    std::printf("kind: %s (formatTag 0x%X)\n", formatName(model.formatTag), model.formatTag);
    std::printf("meshes: %u\n", model.meshCount);
    std::printf("vertices: %llu\n", static_cast<unsigned long long>(vertices));
    // Triangles are counted from all meshes' indices together, three per triangle. A remainder is
    // dropped, so 10 indices give 3.
    std::printf("triangles: %u\n", model.totalIndices / 3);
    std::printf("view centre: %g %g %g\n", model.viewCentre.x, model.viewCentre.y,
                model.viewCentre.z);
    std::printf("textures: %u\n", model.textureCount);
    for (uint32_t t = 0; t < model.textureCount; ++t)
        std::printf("  %u: %s (shader %s)\n", t, model.textures[t].textureName,
                    model.textures[t].shaderName);
}

}  // namespace

int main(int argc, char** argv)
{
    // --json counts only as the first of exactly two arguments. "FILE --json" or any other
    // argument count is a usage error with exit code 2.
    const bool json = argc == 3 && std::strcmp(argv[1], "--json") == 0;
    if (argc != 2 && !json) {
        std::fprintf(stderr, "usage: meshlark-info [--json] FILE\n");
        return 2;
    }
    // In both accepted forms the file is the last argument.
    const char* path = argv[argc - 1];
    const LoadResult loaded = loadModel(path);
    // Warnings go to standard error even when the load succeeds, so standard output holds only the
    // summary or the JSON.
    for (const std::string& warning : loaded.warnings)
        std::fprintf(stderr, "meshlark-info: %s: warning: %s\n", path, warning.c_str());
    // When no model is loaded, the failure text is reported and nothing is written to standard
    // output.
    if (!loaded.model) {
        std::fprintf(stderr, "meshlark-info: %s: %s\n", path, loaded.failure.c_str());
        return 1;
    }
    if (json)
        printJson(*loaded.model);
    else
        printSummary(*loaded.model);
    return 0;
}
