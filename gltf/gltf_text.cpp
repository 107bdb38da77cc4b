// Names for the document: glTF's JSON is UTF-8, while the game's files hold
// their names in Windows-1251. A name that is valid UTF-8 is kept; any other
// is read as Windows-1251.
#include <cstdint>

#include "gltf/gltf_document.h"

namespace {

// Windows-1251 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
const uint16_t kUpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Lead bytes are accepted only from C2 to DF, E0 to EF and F0 to F4. Each following byte must
// start with the bits 10. Overlong three-byte forms, surrogates, and four-byte codes outside
// 0x10000 to 0x10FFFF fail, while plain ASCII passes.
bool isUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        size_t more = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, code = c & 0x07;
        } else {
            return false;
        }
        // Compares the bytes left after the lead without risking an unsigned overflow. A two-byte
        // lead as the last byte leaves 0, which is less than 1, so the text fails.
        if (text.size() - i - 1 < more)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

// Three bytes at most, since every code passed in is below 0x10000. For example, 0x0410 gives D0
// 90.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// The choice is made for the whole name, so a single invalid byte makes every byte be read as
// Windows-1251. In that case the byte 0xC1 becomes U+0411.
std::string gltfText(const std::string& text)
{
    if (isUtf8(text))
        return text;
    std::string out;
    for (const char byte : text) {
        const uint8_t c = static_cast<uint8_t>(byte);
        if (c < 0x80)
            out += byte;
        else if (c < 0xC0)
            appendUtf8(out, kUpperHalf[c - 0x80]);
        else
            appendUtf8(out, 0x0410u + (c - 0xC0u));
    }
    return out;
}
