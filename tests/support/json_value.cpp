/*
 * Parses JSON text for tests with one cursor moved forward by recursive descent. value looks at
 * the first byte and hands off to object, array, string, a literal or a number, and the containers
 * call value for each element. parseJson also requires that nothing but whitespace follows.
 * readJsonFile turns a failure into a non-fatal test failure and still returns what was parsed.
 */
#include "tests/support/json_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Holds only a reference to the text, so a Parser must not outlive it. at is the next unread byte
// and is reported in errors.
struct Parser {
    const std::string& text;
    size_t at = 0;

    void skipSpace()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    }

    bool literal(const char* word)
    {
        const std::string w = word;
        // compare stops at the end of the text, so a truncated word such as "tru" compares
        // unequal.
        if (text.compare(at, w.size(), w) != 0)
            return false;
        at += w.size();
        return true;
    }

    // Appends the decoded string to out. Escapes not listed, such as \" and \\, produce the
    // escaped character itself.
    bool string(std::string& out)
    {
        if (at >= text.size() || text[at] != '"')
            return false;
        ++at;
        while (at < text.size() && text[at] != '"') {
            char c = text[at++];
            if (c == '\\') {
                if (at >= text.size())
                    return false;
                const char e = text[at++];
                switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'u': {
                    if (at + 4 > text.size())
                        return false;
                    const long code = std::strtol(text.substr(at, 4).c_str(), nullptr, 16);
                    at += 4;
                    // Codes of 0x80 and above become two UTF-8 bytes. For example, 0xE9 gives 0xC0
                    // | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
                    if (code < 0x80) {
                        c = static_cast<char>(code);
                    } else {  // UTF-8 of a code point below 0x800 is enough here
                        out += static_cast<char>(0xC0 | (code >> 6));
                        c = static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: c = e;
                }
            }
            out += c;
        }
        // Text that ends before the closing quote fails.
        if (at >= text.size())
            return false;
        ++at;
        return true;
    }

    bool value(JsonValue& out)
    {
        skipSpace();
        if (at >= text.size())
            return false;
        const char c = text[at];
        if (c == '{')
            return object(out);
        if (c == '[')
            return array(out);
        if (c == '"') {
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        }
        // null leaves out as the caller default-constructed it.
        if (literal("null"))
            return true;
        if (literal("true") || literal("false")) {
            out.kind = JsonValue::Kind::Bool;
            // The cursor now sits past the word. "true" ends in "ue" and "false" in "se", so the
            // last two bytes tell them apart.
            out.boolean = text[at - 1] == 'e' && text[at - 2] == 'u';
            return true;
        }
        char* end = nullptr;
        out.number = std::strtod(text.c_str() + at, &end);
        // An end pointer still at the start means no number was read. Otherwise the cursor moves
        // to where strtod stopped.
        if (end == text.c_str() + at)
            return false;
        out.kind = JsonValue::Kind::Number;
        at = static_cast<size_t>(end - text.c_str());
        return true;
    }

    bool array(JsonValue& out)
    {
        out.kind = JsonValue::Kind::Array;
        ++at;
        skipSpace();
        if (at < text.size() && text[at] == ']')
            return ++at, true;
        // After each item, a comma means another item follows, and anything else must be ']'. A
        // trailing comma fails because value cannot read ']'.
        for (;;) {
            out.items.emplace_back();
            if (!value(out.items.back()))
                return false;
            skipSpace();
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            return at < text.size() && text[at++] == ']';
        }
    }

    bool object(JsonValue& out)
    {
        out.kind = JsonValue::Kind::Object;
        ++at;
        skipSpace();
        if (at < text.size() && text[at] == '}')
            return ++at, true;
        for (;;) {
            skipSpace();
            std::string name;
            if (!string(name))
                return false;
            skipSpace();
            if (at >= text.size() || text[at++] != ':')
                return false;
            // A repeated name reuses the existing member, so the later value is parsed over the
            // earlier one.
            if (!value(out.members[name]))
                return false;
            skipSpace();
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            return at < text.size() && text[at++] == '}';
        }
    }
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const
{
    // Any missing name, or any lookup on a value that is not an object, returns this one static
    // default. Chained lookups never throw, and the reference stays valid.
    static const JsonValue kNull;
    const auto found = members.find(name);
    return found == members.end() ? kNull : found->second;
}

bool parseJson(const std::string& text, JsonValue& out, std::string& error)
{
    Parser parser{text};
    out = JsonValue{};
    if (!parser.value(out)) {
        error = "no JSON at byte " + std::to_string(parser.at);
        return false;
    }
    parser.skipSpace();
    // Trailing content is rejected, e.g. "1 2" fails at byte 2.
    if (parser.at != text.size()) {
        error = "stray bytes at byte " + std::to_string(parser.at);
        return false;
    }
    return true;
}

JsonValue readJsonFile(const std::string& path)
{
    // A file that cannot be opened gives empty text, so parsing fails at byte 0 and a default
    // value is returned.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(text.str(), value, error)) << path << ": " << error;
    return value;
}
