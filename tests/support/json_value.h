// A small JSON reader for tests: the real files' expected figures and the
// JSON that meshlark-info prints.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool isNull() const { return kind == Kind::Null; }
    // The member of that name, or a null value when there is none.
    const JsonValue& operator[](const std::string& name) const;
    const JsonValue& operator[](size_t index) const { return items.at(index); }
    size_t size() const { return kind == Kind::Array ? items.size() : members.size(); }
};

// Parses text; false, with the byte offset of the fault in error, when it is no JSON.
bool parseJson(const std::string& text, JsonValue& out, std::string& error);

// The whole file parsed, or a null value (and a test failure) when it cannot be.
JsonValue readJsonFile(const std::string& path);
