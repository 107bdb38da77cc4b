// The .glb file: tinygltf serialises the document's JSON, and the file is
// put together here from that and the binary buffer, so that the buffer's
// bytes (the bulk of a big model) are written straight from the one copy the
// document holds. The file goes to a temporary name beside its final one and
// is renamed when whole; a failure, or an interrupt while it is written,
// leaves nothing behind.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "gltf/gltf_document.h"

namespace {

// The temporary file being written, for the interrupt handler.
char interruptedFile[4096];
std::atomic<bool> writing{false};

void removeWrittenFileAndStop(int signalNumber)
{
    if (writing.load())
        ::unlink(interruptedFile);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The JSON with the one buffer's length added: tinygltf would copy the
// buffer's bytes to serialise it, so the document is serialised without it.
bool documentJson(const GltfDocument& doc, std::string& json)
{
    tinygltf::TinyGLTF writer;
    std::ostringstream text;
    if (!writer.WriteGltfSceneToStream(&doc.gltf, text, false, false))
        return false;
    json = text.str();
    while (!json.empty() && (json.back() == '\n' || json.back() == '\r' || json.back() == ' '))
        json.pop_back();
    if (json.empty() || json.back() != '}')
        return false;
    json.pop_back();
    if (!doc.bin.empty())
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(doc.bin.size()) + "}]";
    json += '}';
    while (json.size() % 4 != 0)
        json += ' ';
    return true;
}

void appendU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string temporaryPathFor(const std::string& path)
{
    return path + ".part-" + std::to_string(::getpid());
}

bool writeAll(std::FILE* file, const void* bytes, size_t size)
{
    return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

}  // namespace

void removeUnfinishedFileOnInterrupt()
{
    std::signal(SIGINT, removeWrittenFileAndStop);
    std::signal(SIGTERM, removeWrittenFileAndStop);
    std::signal(SIGHUP, removeWrittenFileAndStop);
}

std::string writeGlbFile(const GltfDocument& doc, const std::string& path, uint64_t& bytesWritten)
{
    std::string json;
    if (!documentJson(doc, json))
        return "tinygltf could not serialise the document";
    const size_t binPadded = (doc.bin.size() + 3) / 4 * 4;
    const uint64_t total = 12 + 8 + json.size() + (doc.bin.empty() ? 0 : 8 + binPadded);
    if (total > 0xFFFFFFFFull)
        return "the model needs more than the 4 GiB a .glb file can hold";

    std::string head = "glTF";
    appendU32(head, 2);
    appendU32(head, static_cast<uint32_t>(total));
    appendU32(head, static_cast<uint32_t>(json.size()));
    appendU32(head, 0x4E4F534A);  // JSON
    std::string binHead;
    appendU32(binHead, static_cast<uint32_t>(binPadded));
    appendU32(binHead, 0x004E4942);  // BIN
    const char padding[4] = {};

    const std::string temporary = temporaryPathFor(path);
    if (temporary.size() >= sizeof interruptedFile)
        return "the path " + path + " is too long";
    std::memcpy(interruptedFile, temporary.c_str(), temporary.size() + 1);
    writing.store(true);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        const std::string reason = std::strerror(errno);
        writing.store(false);
        return "cannot write " + path + ": " + reason;
    }
    bool ok = writeAll(file, head.data(), head.size()) && writeAll(file, json.data(), json.size());
    if (ok && !doc.bin.empty())
        ok = writeAll(file, binHead.data(), binHead.size()) && writeAll(file, doc.bin.data(), doc.bin.size()) &&
             writeAll(file, padding, binPadded - doc.bin.size());
    errno = 0;
    ok = std::fflush(file) == 0 && ok;
    const int writeError = errno;
    ok = std::fclose(file) == 0 && ok;
    std::string problem;
    if (!ok)
        problem = "cannot write " + path + ": " + std::strerror(writeError ? writeError : EIO);
    else if (std::rename(temporary.c_str(), path.c_str()) != 0)
        problem = "cannot write " + path + ": " + std::strerror(errno);
    if (!problem.empty())
        std::remove(temporary.c_str());
    writing.store(false);
    bytesWritten = problem.empty() ? total : 0;
    return problem;
}
