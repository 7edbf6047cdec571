/*
 * Turns a common area into one JSON object and back, and keeps that text in a file. Saving visits
 * the members and picks a ToJson overload by type; loading parses the text, checks the format mark
 * and runs the same visit with FromJson. Member names are the JSON keys, so renaming one makes
 * texts saved earlier fail to load.
 */
#include "common/suite/common_area.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/errors.h"
#include "platform/files.h"

namespace kx {

CommonArea ca;

namespace {

using nlohmann::json;

// Strings hold bytes 0..255 (CP437 text, queued key codes): each byte is
// carried as the code point of the same value, so JSON stays valid UTF-8.
std::string BytesToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += char(b);
        } else {
            // Two bytes hold the value: 0xE9 becomes 0xC3 0xA9.
            out += char(0xC0 | (b >> 6));
            out += char(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToBytes(const std::string& s, const char* name) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = s[i];
        if (c < 0x80) {
            // Lead byte 0xC3 reaches code point 255 at most and 0xC4 would start at 256, hence the
            // limit. 0xC3 0xA9 gives 0xE9 again.
            out += char(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && c <= 0xC3) {
            out += char(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            ++i;
        } else {
            KX_THROW(errBadFormat, std::string("common area: member ") + name + " holds a character above 255");
        }
    }
    return out;
}

json ToJson(int v) { return v; }
json ToJson(double v) { return v; }
json ToJson(const std::string& v) { return BytesToUtf8(v); }
// Calls itself for nested arrays such as formFieldPos. The scalar overloads must stay declared
// above it, or the call inside would not find them.
template <class T, size_t N>
json ToJson(const std::array<T, N>& a) {
    json arr = json::array();
    for (auto& e : a) arr.push_back(ToJson(e));
    return arr;
}

void FromJson(const json& j, int& v, const char* name) {
    if (!j.is_number_integer()) KX_THROW(errBadFormat, std::string("common area: member ") + name + " is not an integer");
    v = j.get<int>();
}
void FromJson(const json& j, double& v, const char* name) {
    // Whole numbers pass too, so 66 is accepted for a double, whereas the int overload refuses
    // 66.0.
    if (!j.is_number()) KX_THROW(errBadFormat, std::string("common area: member ") + name + " is not a number");
    v = j.get<double>();
}
void FromJson(const json& j, std::string& v, const char* name) {
    if (!j.is_string()) KX_THROW(errBadFormat, std::string("common area: member ") + name + " is not a text");
    v = Utf8ToBytes(j.get<std::string>(), name);
}
template <class T, size_t N>
void FromJson(const json& j, std::array<T, N>& a, const char* name) {
    // The count must match exactly, so changing a slot constant makes texts saved before
    // unreadable.
    if (!j.is_array() || j.size() != N)
        KX_THROW(errBadFormat, std::string("common area: member ") + name + " has the wrong number of elements");
    for (size_t i = 0; i < N; ++i) FromJson(j[i], a[i], name);
}

}  // namespace

std::string CommonAreaToJson(const CommonArea& c) {
    json j = json::object();
    j["_format"] = "kestrix-common-area 1";
    VisitCommonArea(c, [&](const char* name, const auto& member) { j[name] = ToJson(member); });
    return j.dump();
}

void CommonAreaFromJson(const std::string& text, CommonArea& c) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        KX_THROW(errBadFormat, std::string("common area: ") + e.what());
    }
    // A text that is valid JSON but no object, such as [1], gets the end iterator and fails the
    // test below before anything is dereferenced.
    auto format = j.is_object() ? j.find("_format") : j.end();
    if (format == j.end() || !format->is_string() || *format != "kestrix-common-area 1")
        KX_THROW(errBadFormat, "common area: not a common-area file");
    // Filled first, so that an error at any member leaves the caller's area unchanged. Keys that
    // no member asks for are ignored.
    CommonArea tmp;
    VisitCommonArea(tmp, [&](const char* name, auto& member) {
        auto it = j.find(name);
        if (it == j.end()) KX_THROW(errBadFormat, std::string("common area: member ") + name + " is missing");
        FromJson(*it, member, name);
    });
    c = std::move(tmp);
}

void SaveCommonArea(const CommonArea& c, const std::string& path) {
    std::string text = CommonAreaToJson(c);
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::Create);
    f.WriteAt(0, text.data(), text.size());
    f.Close();
}

void LoadCommonArea(const std::string& path, CommonArea& c) {
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::ReadOnly);
    std::string text(size_t(f.Length()), '\0');
    size_t n = f.ReadAt(0, text.data(), text.size());
    // Drops the zero fill left over when fewer bytes were read than the length promised.
    text.resize(n);
    f.Close();
    CommonAreaFromJson(text, c);
}

}  // namespace kx
