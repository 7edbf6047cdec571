#include "sort_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/common_area.h"
#include "common/dbfiles.h"
#include "common/defaults.h"
#include "platform/backend.h"
#include "sort/csort.h"

namespace fs = std::filesystem;

namespace sorttest {

void MakeDatabase(const std::string& base, const std::vector<Field>& fields,
                  const std::vector<std::vector<std::string>>& records, int pointerWidth) {
    using namespace kx;
    std::vector<FieldDef> defs(fields.size() + 1);
    for (size_t i = 0; i < fields.size(); ++i) {
        defs[i + 1].name = fields[i].name;
        defs[i + 1].length = fields[i].length;
        defs[i + 1].keyWidth = fields[i].keyWidth;
        defs[i + 1].type = fields[i].type;
    }
    WriteHeader(base + ".HDR", defs, pointerWidth);
    DbLayout layout = ReadHeader(base + ".HDR");
    DataFile data;
    IndexFile index;
    data.Open(base + ".DTA", layout, plat::RecordFile::Create);
    index.Open(base + ".IDX", layout, plat::RecordFile::Create);
    int n = 0;
    for (auto& rec : records) {
        ++n;
        data.Buffer().assign(size_t(layout.dataRecordLength), ' ');
        for (size_t i = 0; i < rec.size() && i < fields.size(); ++i) {
            std::string v = rec[i];
            if (fields[i].type >= 5 && int(v.size()) < fields[i].length)
                v = std::string(size_t(fields[i].length) - v.size(), ' ') + v;
            data.SetField(int(i) + 1, v);
        }
        data.Buffer().back() = '\r';
        data.Write(n);
        BuildIndexEntryImport(data, index, n);
        index.Write(n);
    }
    data.Buffer().assign(size_t(layout.dataRecordLength), ' ');
    data.Buffer()[0] = '\\';
    data.Write(n + 1);
    data.Close();
    index.Close();
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(ca, base);
    ca.soundOn = ca.falseValue;
}

void SetLevels(const std::vector<Level>& levels) {
    using namespace kx::csort;
    levelCount = int(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        levelField[i + 1] = levels[i].field;
        levelFirst[i + 1] = levels[i].first;
        levelKeyLength[i + 1] = levels[i].length;
        levelOrder[i + 1] = levels[i].order;
    }
}

bool RunEngine(const std::vector<Level>& levels) {
    using namespace kx::csort;
    SetLevels(levels);
    sortCancelled = false;
    OpenDataFile();
    bool done = PlanSort() && RunGroups();
    CloseDataFile();
    return done && !sortCancelled;
}

std::vector<Entry> ReadIndex(const std::string& base) {
    std::string bytes = ReadFile(base + ".IDX");
    std::vector<Entry> out;
    size_t k = size_t(kx::ca.indexRecordLength), p = size_t(kx::ca.indexPointerWidth);
    for (size_t pos = 0; pos + k <= bytes.size(); pos += k)
        out.push_back({bytes.substr(pos, k - p), kx::DecodePointer(bytes.data() + pos + k - p, int(p))});
    return out;
}

std::vector<double> Pointers(const std::string& base) {
    std::vector<double> out;
    for (auto& e : ReadIndex(base)) out.push_back(e.pointer);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string MakeTempDir(const std::string& tag) {
    static int counter = 0;
    fs::path p = fs::temp_directory_path() /
                 ("kx-sort-" + tag + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                  std::to_string(++counter));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

void RemoveTree(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

bool Exists(const std::string& path) { return fs::exists(path); }

void UseHeadless() {
    kx::plat::SetBackend(kx::plat::MakeHeadlessBackend());
    kx::plat::HeadlessClearKeys();
    kx::plat::HeadlessThrowWhenExhausted(true);
}

}  // namespace sorttest
