/*
 * Gives tests two ways to drive the suite and the helpers to judge the outcome. A program can run
 * as a child process through the shell: keys go in through a file in the test directory, and
 * screen, tones and output come back the same way into a RunResult. Or the suite's code runs
 * inside the test process on a headless backend, where MemoryRow reads the screen cells directly.
 * The remaining functions build small databases to work on and pick rows, columns, frames, tones
 * and leftover temporaries out of the results.
 */
#include "program_runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "platform/backend.h"
#include "platform/replacefile.h"
#include "platform/screen.h"
#include "tools/dbtools/dbtools.h"

namespace fs = std::filesystem;

namespace kxtest {

// Replaces the process-wide backend and common area, so nothing set by an earlier test carries
// over. The defaults are filled in after the reset, which would otherwise wipe them.
void StartHeadlessSuite() {
    kx::plat::SetBackend(kx::plat::MakeHeadlessBackend());
    kx::plat::HeadlessThrowWhenExhausted(true);
    kx::ca = kx::CommonArea{};
    kx::FillCommonDefaults(kx::ca, kx::DefaultsOptions{});
}

// A file that can't be opened reads as an empty string, so a caller that must tell missing from
// empty has to check separately. Binary mode keeps CR LF pairs as they are.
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
// Makes one shell word of any text. Nothing can be escaped inside single quotes, so a quote closes
// the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string BinDir();
const char* ScreenLogDir();
void LogScreen(const std::string& screen);

// The command changes into dir before it opens any of these paths, so dir must be absolute; a
// relative one would be looked up inside itself.
RunResult RunWithPrefix(const std::string& prefix, const std::string& program, const std::vector<std::string>& args,
                        const std::string& keys, const std::string& dir, const std::vector<std::string>& env) {
    const std::string keysFile = dir + "/keys.txt", screenFile = dir + "/screen.txt",
                      tonesFile = dir + "/tones.txt", errFile = dir + "/stderr.txt", outFile = dir + "/stdout.txt";
    WriteFile(keysFile, keys);
    // Without the removal, a program that ends before writing its screen or tones would be judged
    // by those of the previous run.
    std::remove(screenFile.c_str());
    std::remove(tonesFile.c_str());
    const bool logged = ScreenLogDir() != nullptr;
    const std::string traceFile = dir + "/trace.txt";
    if (logged) std::remove(traceFile.c_str());
    // Hand-over files of transfers stay in the test directory.
    std::string cmd = "cd " + Quote(dir) + " && env TMPDIR=" + Quote(dir) + " KESTRIX_KEYS=" + Quote(keysFile) +
                      " KESTRIX_SCREEN=" + Quote(screenFile) + " KESTRIX_TONES=" + Quote(tonesFile);
    if (logged) cmd += " KESTRIX_TRACE=" + Quote(traceFile);
    // These follow the runner's own settings, so a test can override one of them: env lets the
    // last assignment of a name win.
    for (auto& e : env) cmd += " " + Quote(e);
    // The prefix stays unquoted because the shell must split it into a command and its options. It
    // stands after the assignments, so the program started through it inherits them.
    cmd += " " + prefix + Quote(BinDir() + "/" + program);
    for (auto& a : args) cmd += " " + Quote(a);
    cmd += " </dev/null >" + Quote(outFile) + " 2>" + Quote(errFile);
    int raw = std::system(cmd.c_str());
    RunResult r;
    // -1 means that the shell did not exit normally or could not be started.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.screen = ReadFile(screenFile);
    if (logged) LogScreen(r.screen + "=== every screen at a key, and the tones\n" + ReadFile(traceFile));
    r.tones = ReadFile(tonesFile);
    r.stderrText = ReadFile(errFile);
    r.stdoutText = ReadFile(outFile);
    return r;
}

// The programs run: KXTEST_BIN_DIR names another build's (the screen
// comparison runs the tests against the programs before a change).
std::string BinDir() {
    const char* other = std::getenv("KXTEST_BIN_DIR");
    return other != nullptr && *other != '\0' ? other : KX_BIN_DIR;
}

// With KXTEST_SCREEN_LOG=DIR every run's last screen and its trace (the
// screen at every key, KESTRIX_TRACE) are kept in DIR, named by the test and
// the run's number in it, so two builds' screens can be compared.
const char* ScreenLogDir() {
    const char* logDir = std::getenv("KXTEST_SCREEN_LOG");
    return logDir != nullptr && *logDir != '\0' ? logDir : nullptr;
}

void LogScreen(const std::string& screen) {
    const char* logDir = ScreenLogDir();
    if (logDir == nullptr) return;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "outside-tests";
    // Parameterized tests have slashes in their names, which would be taken for directories in the
    // log's path.
    for (char& c : name)
        if (c == '/') c = '_';
    static std::string lastName;
    static int number = 0;
    // Counts successive runs within one test: the second run of SortRun.X goes to SortRun.X.2.txt,
    // and the next test starts at 1 again.
    number = name == lastName ? number + 1 : 1;
    lastName = name;
    WriteFile(std::string(logDir) + "/" + name + "." + std::to_string(number) + ".txt", screen);
}

// Root writes to read-only files; an unprivileged user is what a shared
// database meets.
const char kUnprivileged[] = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& keys, const std::string& dir, const std::vector<std::string>& env) {
    return RunWithPrefix("", program, args, keys, dir, env);
}

// As root, tries the harmless command true with the same options as kUnprivileged; the two must be
// kept alike for the answer to hold.
bool CanRunUnprivileged() {
    if (::geteuid() != 0) return true;
    return std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") == 0;
}

RunResult RunProgramUnprivileged(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& keys, const std::string& dir,
                                 const std::vector<std::string>& env) {
    if (::geteuid() != 0) return RunProgram(program, args, keys, dir, env);
    std::error_code ec;
    fs::permissions(dir, fs::perms::all, fs::perm_options::add, ec);
    // Only read permission is added, and only to the entries directly in dir. The program can
    // create files there, but a file's write bits stay as the test set them.
    for (const auto& e : fs::directory_iterator(dir, ec))
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                        fs::perm_options::add, ec);
    // The runner's own files are written by the program's user.
    for (const char* name : {"/keys.txt", "/screen.txt", "/tones.txt", "/stderr.txt", "/stdout.txt"})
        std::remove((dir + name).c_str());
    return RunWithPrefix(kUnprivileged, program, args, keys, dir, env);
}

// Rows count from 1; a row outside the text gives an empty string.
std::string ScreenRow(const std::string& screen, int r) {
    std::istringstream in(screen);
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
        if (i == r) return line;
    return "";
}

// Uses a common area of its own, so the global one is neither needed nor changed.
std::string ContinueText() {
    kx::CommonArea c;
    kx::FillCommonDefaults(c, kx::DefaultsOptions{});
    return c.continueText;
}

// True if only blanks lie between the text's first occurrence and a frame on both sides. With
// frame "|", the row "| Need 3K |" matches: the text spans 2 to 9, widening over blanks gives 1 to
// 10, and a "|" stands on either side.
bool InsideFrame(const std::string& row, const std::string& text, const std::string& frame) {
    const size_t at = row.find(text);
    if (at == std::string::npos) return false;
    size_t left = at, right = at + text.size();
    while (left > 0 && row[left - 1] == ' ') --left;
    while (right < row.size() && row[right] == ' ') ++right;
    return left >= frame.size() && row.compare(left - frame.size(), frame.size(), frame) == 0 &&
           row.compare(right, frame.size(), frame) == 0;
}

// Columns count characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are kept with their
// lead byte. A frame character of three bytes is thus one column, and the letter after it is
// column 2.
std::string ScreenColumns(const std::string& screen, int r, int column, int n) {
    const std::string s = ScreenRow(screen, r);
    std::string out;
    int col = 1;
    for (size_t i = 0; i < s.size(); ++col) {
        size_t len = 1;
        while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
        if (col >= column && col < column + n) out += s.substr(i, len);
        i += len;
    }
    return out;
}

// One byte per cell, always 80 of them, so column c is at index c - 1 and no UTF-8 counting is
// needed.
std::string MemoryRow(int r) {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += char(kx::plat::GetCell(r, c).ch);
    return s;
}

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

std::vector<std::string> TemporariesIn(const std::string& dir) {
    // The tail is 14 characters without the terminating zero. CUST.IDX.kx-XXXXXX.new has 22, so
    // its first 8, CUST.IDX, are the target name that the temporary is tested against.
    constexpr size_t kTail = sizeof ".kx-XXXXXX.new" - 1;
    std::vector<std::string> found;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > kTail && kx::plat::ReplacementFile::IsTemporaryOf(name, name.substr(0, name.size() - kTail)))
            found.push_back(name);
    }
    return found;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int CountOf(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// The two tones must follow each other directly; either one alone is not counted.
int WarningBeeps(const std::string& tones) { return CountOf(tones, "700 1\n400 1\n"); }

// Rewrites the header's sixth line and leaves the rest untouched; the header needs at least six
// lines ended by CR LF. Decimals come as text, so a test can also put in a value that is no
// number. With "9", a line " 8  8  5 2 " becomes " 8  8  5 9 ".
std::string WithFirstFieldDecimals(const std::string& header, const std::string& decimals) {
    size_t at = 0;
    for (int line = 1; line < 6; ++line) at = header.find("\r\n", at) + 2;
    const size_t end = header.find("\r\n", at);
    std::istringstream numbers(header.substr(at, end - at));
    int length = 0, key = 0, type = 0;
    numbers >> length >> key >> type;
    return header.substr(0, at) + " " + std::to_string(length) + "  " + std::to_string(key) + "  " +
           std::to_string(type) + " " + decimals + " " + header.substr(end);
}

void MakeDatabase(const std::string& base, const std::vector<Field>& fields,
                  const std::vector<std::vector<std::string>>& records, int pointerWidth) {
    using namespace kx;
    std::vector<tools::FieldSpec> specs;
    for (const Field& f : fields) specs.push_back({f.name.c_str(), f.length, f.keyWidth, f.type, f.decimals});
    const DbLayout layout = tools::LayoutOf(specs, pointerWidth);
    tools::NewDatabase db;
    tools::CreateDatabase(base, layout, db);
    DataFile& data = db.data;
    IndexFile& index = db.index;
    int64_t n = 0;
    for (const auto& rec : records) {
        // A row may have fewer values than there are fields; clearing keeps the previous record's
        // values out of the rest.
        data.Clear();
        // Values are stored as given: numbers right-justified, the rest left.
        for (size_t i = 0; i < rec.size() && i < fields.size(); ++i) {
            if (fields[i].type >= 5)
                data.SetFieldRight(int(i) + 1, rec[i]);
            else
                data.SetField(int(i) + 1, rec[i]);
        }
        // n is the number of records before this one, and after the loop the total that
        // FinishDatabase gets.
        AppendRecordTo(data, index, n++);
    }
    std::ostringstream quiet;
    tools::FinishDatabase("test", db, n, quiet);
}

// Record 8 is Name8, City1, 82.00: names are unique, cities repeat every seven records. Amounts
// fit their 8 characters up to n = 9756 (99999.00).
void MakeSmallDatabase(const std::string& base, int n, int pointerWidth) {
    std::vector<std::vector<std::string>> records;
    for (int i = 1; i <= n; ++i) {
        char amount[16];
        std::snprintf(amount, sizeof amount, "%.2f", i * 10.25);
        records.push_back({"Name" + std::to_string(i), "City" + std::to_string(i % 7), amount});
    }
    MakeDatabase(base, {{"NAME", 20, 6, 1}, {"CITY", 12, 0, 1}, {"AMOUNT", 8, 8, 5, 2}}, records, pointerWidth);
}

}  // namespace kxtest
