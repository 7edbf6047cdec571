/*
 * Gives the tests scratch directories, whole-file reads and writes, a small database, and a way to
 * run a built program on it through the shell. A run passes its key script and the names of its
 * output files through environment variables, waits for the end and reads those files back from
 * the test directory. File errors are not reported here: a file that cannot be opened reads as an
 * empty string.
 */
#include "program_runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "common/dbfiles.h"

namespace fs = std::filesystem;

namespace kxtest {

// mkdtemp writes the final name over the X characters, so it needs the string's own buffer. On
// failure the result is an empty string, which the caller has to check.
std::string MakeTempDir(const std::string& tag) {
    std::string tmpl = (fs::temp_directory_path() / ("kxtest-" + tag + "-XXXXXX")).string();
    char* p = mkdtemp(tmpl.data());
    return p ? std::string(p) : std::string();
}

void RemoveTree(const std::string& dir) {
    // With an error code remove_all reports failure there instead of throwing, and the code is
    // dropped.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

namespace {
std::string Quote(const std::string& s) {
    std::string q = "'";
    // Inside single quotes the shell takes every character literally except the quote itself, so
    // that one closes, escapes and reopens: it's becomes 'it'\''s'.
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& keys, const std::string& dir, const std::vector<std::string>& env) {
    const std::string keysFile = dir + "/keys.txt", screenFile = dir + "/screen.txt",
                      tonesFile = dir + "/tones.txt", errFile = dir + "/stderr.txt";
    WriteFile(keysFile, keys);
    // Without this, a program that ends before it draws would appear to show the previous run's
    // screen.
    std::remove(screenFile.c_str());
    std::remove(tonesFile.c_str());
    // Hand-over files of transfers stay in the test directory.
    std::string cmd = "cd " + Quote(dir) + " && env TMPDIR=" + Quote(dir) + " KESTRIX_KEYS=" + Quote(keysFile) +
                      " KESTRIX_SCREEN=" + Quote(screenFile) + " KESTRIX_TONES=" + Quote(tonesFile);
    // These come after the settings above, so an entry NAME=value with the same name wins.
    for (auto& e : env) cmd += " " + Quote(e);
    cmd += " " + Quote(std::string(KX_BIN_DIR) + "/" + program);
    for (auto& a : args) cmd += " " + Quote(a);
    cmd += " </dev/null >/dev/null 2>" + Quote(errFile);
    int raw = std::system(cmd.c_str());
    RunResult r;
    // The status is -1 when the shell itself did not exit normally or could not be started.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.screen = ReadFile(screenFile);
    r.tones = ReadFile(tonesFile);
    r.stderrText = ReadFile(errFile);
    return r;
}

// Rows count from 1; a row past the end gives an empty string.
std::string ScreenRow(const std::string& screen, int r) {
    std::istringstream in(screen);
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
        if (i == r) return line;
    return "";
}

void MakeSmallDatabase(const std::string& base, int n, int pointerWidth) {
    using namespace kx;
    // Element 0 stays unused because fields are numbered from 1. The lengths 20, 12 and 8 plus one
    // closing byte make a data record of 41.
    std::vector<FieldDef> f(4);
    f[1].name = "NAME";
    f[1].length = 20;
    f[1].keyWidth = 6;
    f[2].name = "CITY";
    f[2].length = 12;
    f[3].name = "AMOUNT";
    f[3].length = 8;
    f[3].keyWidth = 8;
    f[3].type = 5;
    f[3].decimals = 2;
    WriteHeader(base + ".HDR", f, pointerWidth);
    DbLayout layout = ReadHeader(base + ".HDR");
    DataFile data;
    IndexFile index;
    data.Open(base + ".DTA", layout, plat::RecordFile::Create);
    index.Open(base + ".IDX", layout, plat::RecordFile::Create);
    for (int i = 1; i <= n; ++i) {
        char amount[16];
        std::snprintf(amount, sizeof amount, "%8.2f", i * 10.25);
        data.Buffer().assign(size_t(layout.dataRecordLength), ' ');
        data.SetField(1, "Name" + std::to_string(i));
        data.SetField(2, "City" + std::to_string(i % 7));
        data.SetField(3, amount);
        data.Buffer().back() = '\r';
        data.Write(i);
        // The index entry is taken from the data buffer, so the fields must be set first.
        BuildIndexEntryImport(data, index, i);
        index.Write(i);
    }
    // One more record follows the n counted ones, blank but for a backslash in front, and gets no
    // index entry.
    data.Buffer().assign(size_t(layout.dataRecordLength), ' ');
    data.Buffer()[0] = '\\';
    data.Write(n + 1);
    data.Close();
    index.Close();
}

}  // namespace kxtest
