// Runs a suite program headless from a key script and collects what it left.
#pragma once
#include <string>
#include <vector>

#include "temp_dir.h"

namespace kxtest {

struct RunResult {
    int status = -1;
    std::string screen;  // 25 lines of 80 characters, UTF-8
    std::string tones;   // "hz ticks" lines
    std::string stderrText;
    std::string stdoutText;
};

// In-process screen tests: headless backend that throws plat::HeadlessKeysExhausted
// when the typed keys run out, and the common area as kx-main fills it.
void StartHeadlessSuite();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// Runs BIN_DIR/program with args in dir, keys in key-name notation.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& keys, const std::string& dir,
                     const std::vector<std::string>& env = {});

// The same as a user without privileges (root is dropped to nobody, the
// directory opened to it; files keep their write bits), so that read-only
// files are read-only. CanRunUnprivileged tells whether that is possible.
bool CanRunUnprivileged();
RunResult RunProgramUnprivileged(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& keys, const std::string& dir,
                                 const std::vector<std::string>& env = {});

// Row r (1..25) of a screen text.
std::string ScreenRow(const std::string& screen, int r);
// n screen columns of row r of a screen text from column on (a column of
// the UTF-8 text may take several bytes).
std::string ScreenColumns(const std::string& screen, int r, int column, int n);
// Row r of the screen memory, CP437 bytes (in-process tests).
std::string MemoryRow(int r);

bool Contains(const std::string& hay, const std::string& needle);
// The continue text kx-main fills in (whole programs run with it).
std::string ContinueText();
// True when row (of a screen text, or CP437 screen memory with frame "\xBA")
// shows text between the two side frames of a box, with only blanks between
// them and it: the text stays inside its box and leaves the frame whole.
bool InsideFrame(const std::string& row, const std::string& text, const std::string& frame = "\u2551");
// Names in dir that are temporaries of replacement files (NAME.kx-XXXXXX.new).
std::vector<std::string> TemporariesIn(const std::string& dir);
int CountOf(const std::string& hay, const std::string& needle);
// Warning beeps (700 Hz, then 400 Hz) among the tones of a run.
int WarningBeeps(const std::string& tones);

struct Field {
    std::string name;
    int length;
    int keyWidth;
    int type;  // 1 text, 2 date, 5 numeric
    int decimals = 0;
};
// Writes BASE.HDR/.DTA/.IDX through the database tools' writer: the records
// in order, values as given (numeric ones right-justified, cut to the field),
// index entries by the import rule, the end-of-data record.
void MakeDatabase(const std::string& base, const std::vector<Field>& fields,
                  const std::vector<std::vector<std::string>>& records, int pointerWidth = 4);

// A header's text with field 1's decimal places (line 6) replaced by decimals.
std::string WithFirstFieldDecimals(const std::string& header, const std::string& decimals);

// A small database (NAME 20 key 6, CITY 12, AMOUNT numeric 8.2 key 8) of n records.
void MakeSmallDatabase(const std::string& base, int n, int pointerWidth = 4);

}  // namespace kxtest
