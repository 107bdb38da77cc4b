#include "info/json_text.h"

#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence of two to four bytes at p (end
// bounds it), or 0 when there is none.
size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    size_t length = 0;
    unsigned min = 0;
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        length = 2, min = 0x80;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
        length = 3, min = 0x800;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
        length = 4, min = 0x10000;
    if (length == 0 || static_cast<size_t>(end - p) < length)
        return 0;
    // The mask keeps the lead byte's payload bits: for a three-byte lead such as 0xE4, 0x7F >> 3
    // is 0x0F, which leaves 0x4.
    unsigned code = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so it returns 0 and
    // each of its bytes is escaped.
    return code >= min && code <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p++);
        } else if (*p >= 0x20 && *p <= 0x7E) {
            out += static_cast<char>(*p++);
        } else if (const size_t length = *p >= 0x80 ? utf8SequenceLength(p, end) : 0) {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", *p++);
            out += escaped;
        }
    }
    return out + "\"";
}
