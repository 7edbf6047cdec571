#include "common/suite/defaults.h"

#include "common/db/dbjournal.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/ui/allsubs.h"
#include "common/db/dbfiles.h"
#include "common/suite/formula_codes.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kx {

const char* const kPrinterCodes[5] = {"\x1BP", "\x1BM", "\x0F", "\x1B" "2", "\x1B" "0"};

namespace {

constexpr int Attr(int fg, int bg) { return fg + 16 * bg; }

void ColourScheme(CommonArea& c) {
    c.colorDosBack = 0;
    c.colorDosText = 7;
    c.colorReminder = Attr(14, 0);
    c.colorHeading = Attr(0, 3);
    c.colorNormal = Attr(7, 1);
    c.colorPrompt = Attr(14, 1);
    c.colorError = Attr(15, 4);
    c.colorAlertFrame = Attr(12, 1);
    c.colorEmphasis = Attr(15, 1);
    c.colorShadow = Attr(8, 0);
    c.colorFrameAlt = Attr(14, 1);
    c.colorAnswer = Attr(0, 7);
    c.colorStatus = Attr(15, 3);
    c.colorFrame = Attr(11, 1);
    c.colorBlank = Attr(7, 1);
    c.colorExit = Attr(7, 0);
    c.colorInfo = Attr(11, 1);
    c.colorHighlight = Attr(15, 1);
}

void MonoScheme(CommonArea& c) {
    c.colorDosBack = 0;
    c.colorDosText = 7;
    c.colorReminder = 15;
    c.colorHeading = Attr(0, 7);
    c.colorNormal = 7;
    c.colorPrompt = 15;
    c.colorError = Attr(0, 7);
    c.colorAlertFrame = 15;
    c.colorEmphasis = 15;
    c.colorShadow = 7;
    c.colorFrameAlt = 15;
    c.colorAnswer = Attr(0, 7);
    c.colorStatus = Attr(0, 7);
    c.colorFrame = 7;
    c.colorBlank = 7;
    c.colorExit = 7;
    c.colorInfo = 7;
    c.colorHighlight = 15;
}

const char* const kHelpLines[18] = {
    "Formulas are written in near-English:",
    "  AMOUNT TIMES 1.15    QTY * PRICE",
    "  STATE IS CA OR NY    NAME = SMITH..",
    "Arithmetic: + - * / ^ MOD, PLUS MINUS TIMES",
    "Compare: = <> > < >= <=, IS, GT, LT, GE, LE,",
    "  IS GREATER THAN, BEFORE, AFTER,",
    "  CONTAINS, SOUNDS LIKE, THROUGH",
    "Join tests with AND, OR, NOT",
    "Texts: a prefix matches (SMITH finds SMITHSON);",
    "  .. is a wildcard; EXACTLY needs the whole text",
    "Dates: 12-25-86, TODAY, AGE(BIRTHDATE, TODAY)",
    "IF test THEN value ELSE value",
    "Fields by name; RECORD NUMBER or # for the record",
    "Report values: .TOTAL .COUNT .AVERAGE .PREV",
    "  .SUBTOTAL .SUBCOUNT, PAGE, LINE",
    "Format: COMMAS, DOLLAR SIGN, NO ZEROS, 2 PLACES,",
    "  LJ, RJ, CENTERED, FLOATING, PARENS",
    "Press <Esc> to return",
};

// The header reader's "not in correct format" covers two faults; a user
// who must mend the file needs to know which.
std::string HeaderFaultDetail(const std::string& hdr, const SuiteError& e) {
    if (std::string(e.what()) != "not in correct format") return "";
    plat::TextReader in;
    in.Open(hdr);
    std::string first;
    const bool any = in.ReadLine(first);
    in.Close();
    if (!any) return " (the file is empty)";
    first = first.substr(0, first.find(','));
    while (!first.empty() && first.front() == ' ') first.erase(0, 1);
    while (!first.empty() && first.back() == ' ') first.pop_back();
    if (first != "KESTRIX 4.0") return " (the first line is not \"KESTRIX 4.0\")";
    return " (the file ends before all its fields are described)";
}

}  // namespace

void FillCommonDefaults(CommonArea& c, const DefaultsOptions& o) {
    c.trueValue = -1;
    c.falseValue = 0;
    c.suiteActive = c.trueValue;
    c.soundOn = o.sound ? c.trueValue : c.falseValue;
    c.macrosDisabled = c.falseValue;
    c.macroSlots = 19;
    c.plainOutput = c.falseValue;
    c.waitRetrace = 1;
    c.forceFrames = c.falseValue;
    c.framedDialogs = c.trueValue;
    c.boxShadow = c.trueValue;
    if (o.mono)
        MonoScheme(c);
    else
        ColourScheme(c);
    c.textColor = c.colorNormal;
    c.entryMoreColor = c.colorHighlight;

    // Key codes: 256 + scan code for extended keys.
    static const int kScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    int* alt[26] = {&c.keyAltA, &c.keyAltB, &c.keyAltC, &c.keyAltD, &c.keyAltE, &c.keyAltF, &c.keyAltG,
                    &c.keyAltH, &c.keyAltI, &c.keyAltJ, &c.keyAltK, &c.keyAltL, nullptr,   &c.keyAltN,
                    &c.keyAltO, &c.keyAltP, &c.keyAltQ, &c.keyAltR, &c.keyAltS, &c.keyAltT, &c.keyAltU,
                    &c.keyAltV, &c.keyAltW, &c.keyAltX, &c.keyAltY, &c.keyAltZ};
    for (int i = 0; i < 26; ++i)
        if (alt[i]) *alt[i] = 256 + kScan[i];
    c.keyInsert = 338;
    c.keyDown = 336;
    c.keyEsc = 27;
    c.keyEnd = 335;
    c.keyEnter = 13;
    c.keyHome = 327;
    c.keyPgDn = 337;
    c.keyPgUp = 329;
    c.keyLeft = 331;
    c.keyRight = 333;
    c.keyUp = 328;
    c.keyDelete = 339;
    c.keyBackspace = 8;
    c.keyTab = 9;
    c.keySpace = 32;
    c.keyF1 = 315, c.keyF2 = 316, c.keyF3 = 317, c.keyF4 = 318, c.keyF5 = 319;
    c.keyF6 = 320, c.keyF7 = 321, c.keyF8 = 322, c.keyF9 = 323, c.keyF10 = 324;
    c.keyInsertText1 = 256 + 120;  // Alt-1
    c.keyInsertText2 = 256 + 121;  // Alt-2
    c.keyAltF10Substitute = 256 + 113;  // Alt-F10 delivered as itself
    c.keyScreenDumpSort = c.keyAltS;
    c.keyScreenDump = c.keyAltS;
    c.keyShell = 256 + 112;  // Alt-F9
    c.keyClearField = 256 + 119;  // Ctrl-Home (Ctrl-Y)
    c.keyClearToEnd = 256 + 117;  // Ctrl-End (Ctrl-T)
    c.keyEndIfEmptyA = 256 + 116;  // Ctrl-Right
    c.keyEndIfEmptyB = 256 + 115;  // Ctrl-Left
    c.keyEndIfEmptyC = 256 + 132;  // Ctrl-PgUp
    c.keyEndIfEmptyD = 256 + 118;  // Ctrl-PgDn
    c.keyShiftTab = 256 + 15;
    c.keyCtrlLeft = 256 + 115;
    c.keyCtrlRight = 256 + 116;
    c.keyCtrlEnd = 256 + 117;
    c.keyCtrlPgDn = 256 + 118;
    c.keyCtrlHome = 256 + 119;
    c.keyCtrlPgUp = 256 + 132;
    StoreFormulaCodes(c);  // formula type codes and characters; ctrlPrefixChar is the power sign

    c.digitChars = "0123456789";
    c.letterChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    c.punctChars = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    c.fileNameChars = ".:\\/_-$~!#%&()@^{}'";
    c.continueText = "  Press any key ";
    c.insertText1 = o.insertText1;
    c.insertText2 = o.insertText2;
    c.padCode = 32;
    c.deleteMark = 254;
    for (int k = 0; k < 18; ++k) c.screenLine[k + 1] = kHelpLines[k];

    c.printerRegularCode = kPrinterCodes[0];
    c.printerTwelveCode = kPrinterCodes[1];
    c.printerCompressedCode.assign(1, kPrinterCodes[2][0]);  // one byte, SI
    c.printerSixLpiCode = kPrinterCodes[3];
    c.printerEightLpiCode = kPrinterCodes[4];
    c.printerCrOnly = c.falseValue;
    c.printerLineMax = 255;
    c.printerPort = 1;
    c.pageLength = 66;
    c.linesPerPage = 60;

    c.typeText = 1;
    c.typeDate = 2;
    c.typeNumeric = 5;
    c.typeAverage = 6;

    // kx-exp takes every mode below 4 for a mail-merge export, so the two
    // mail-merge exports sit below 4 and every other code at 4 or more; 0 is
    // no mode. kx-exp's own text-editor codes are 22 and 23.
    c.modeExportRegular = 1;
    c.modeExportSpecial = 2;
    c.modeImportMenu = 4;
    c.modeExportMenu = 5;
    c.modeCloneMenu = 6;
    c.modeExportWordPerfect = 7;
    c.modeExportDif = 8;
    c.modeExportFixed = 9;
    c.modeClone = 10;
    c.modeImportRegular = 11;
    c.modeImportSpecial = 12;
    c.modeImportWordPerfect = 13;
    c.modeImportDif = 14;
    c.modeImportFixed = 15;
    c.modeAppend = 16;
    c.modeReplace = 17;
    c.modeDelete = 18;
    c.modeDupWithin = 19;
    c.modeDupBetween = 20;

    c.defaultCommas = c.falseValue;
    c.defaultNoZeros = c.falseValue;
    c.defaultParens = c.falseValue;
    c.sortPending = c.falseValue;
    c.skipSpaceChecks = c.falseValue;
    c.omitSingleSubtotals = c.falseValue;
    c.sortWorkPrefix = "";
    c.lastSortOrder = 1;
}

namespace {

// How an earlier sort left the index; a missing or unreadable file, or one
// that does not fit this database, says nothing.
void ReadSortInfo(CommonArea& c) {
    std::string line;
    try {
        const std::string path = plat::HostPath(c.sortInfoFileName);
        if (!plat::FileExists(path)) return;
        plat::TextReader in;
        in.Open(path);
        if (!in.ReadLine(line)) return;
    } catch (const SuiteError&) {
        return;
    }
    std::vector<int> v;
    if (!ParseIntegerLine(line, v) || v.size() != 2) return;
    if (v[0] < 0 || v[0] > c.fieldCount || (v[1] != 0 && v[1] != 1)) return;
    c.lastSortField = v[0];
    c.lastSortOrder = v[1];
}

}  // namespace

void LoadDatabaseIntoCommonArea(const std::string& name) {
    CommonArea& c = ca;  // LayoutToCommonArea fills the running copy
    const std::string base = DatabaseBaseOf(name);
    RecoverDatabase(base);
    const std::string hdr = plat::HostPath(HeaderPathOf(base));
    const std::string dta = plat::HostPath(DataPathOf(base));
    const std::string idx = plat::HostPath(IndexPathOf(base));
    if (!plat::FileExists(hdr)) KX_THROW(errFileNotFound, hdr + ": header file not found");
    if (!plat::FileExists(dta)) KX_THROW(errFileNotFound, dta + ": data file not found");
    if (!plat::FileExists(idx)) KX_THROW(errFileNotFound, idx + ": index file not found");

    DbLayout layout;
    try {
        layout = ReadHeader(hdr);
    } catch (const SuiteError& e) {
        KX_THROW(e.code(), hdr + ": " + e.what() + HeaderFaultDetail(hdr, e));
    }
    // The entry form is laid out from the places; nothing else reads them.
    for (int i = 1; i <= layout.FieldCount(); ++i) {
        try {
            CheckScreenPosition(layout.fields[i], i, "line " + std::to_string(PositionLineOf(i)) + ": ");
        } catch (const SuiteError& e) {
            KX_THROW(e.code(), hdr + ": " + e.what());
        }
    }
    LayoutToCommonArea(layout);
    // Entry 0 is the record number: the width the search program's list gives
    // record numbers, so a report can place it.
    c.fieldLength[0] = layout.pointerWidth == 2 ? 5 : 8;

    // Another program's writing run may be midway through a batch: a file
    // ending in part of a record, records whose entries are still held.
    // That is no damage (every run re-reads the files under its lock); the
    // count is what is whole so far.
    const bool atWork = AnotherRunAtWork(base);
    const int64_t idxLen = plat::FileLength(idx);
    if (idxLen % layout.indexRecordLength != 0 && !atWork)
        KX_THROW(errBadFormat, idx + ": length " + std::to_string(idxLen) +
                                   " is not a whole number of index entries of " +
                                   std::to_string(layout.indexRecordLength) + " bytes");
    const int64_t records = CountDatabaseRecords(dta, idx, layout, !atWork);
    if (idxLen / layout.indexRecordLength < records && !atWork)
        KX_THROW(errBadFormat, idx + ": holds " + std::to_string(idxLen / layout.indexRecordLength) +
                                   " entries for " + std::to_string(records) + " records");
    if (double(records) > MostRecords(layout.pointerWidth))
        KX_THROW(errBadFormat, dta + ": more than " + std::to_string(int64_t(MostRecords(layout.pointerWidth))) +
                                   " records with " + std::to_string(layout.pointerWidth) + "-byte pointers");

    c.dataFileName = dta;
    c.indexFileName = idx;
    c.recordCount = double(records);
    auto slash = dta.find_last_of('/');
    c.dataPath = slash == std::string::npos ? std::string() : dta.substr(0, slash + 1);
    // The name as found on disk (a database copied from DOS is upper case).
    c.databaseName = DatabaseBaseOf(slash == std::string::npos ? dta : dta.substr(slash + 1));
    c.sortInfoFileName = c.dataPath + c.databaseName + ".SRT";
    ReadSortInfo(c);

    // Entry form: one page per 20 fields, positions from the header.
    c.formPageCount = 0;
    for (int p = 0; p < 7; ++p) c.formPageFields[p] = 0;
    for (int p = 0; p < 6; ++p) {
        c.formPageFields[p + 1] = layout.pageCounts[p];
        if (layout.pageCounts[p] > 0) c.formPageCount = p + 1;
    }
    for (int i = 1; i <= layout.FieldCount() && i < kFieldSlots; ++i) {
        c.formFieldPos[i][0] = layout.fields[i].row;
        c.formFieldPos[i][1] = layout.fields[i].column;
    }
    c.fieldPageCount = (layout.FieldCount() + 19) / 20;
    // Background of the entry form's first page: each field's name at its place.
    for (auto& line : c.formLine) line.clear();
    for (int i = 1; i <= layout.FieldCount() && i <= c.formPageFields[1]; ++i) {
        const int r = layout.fields[i].row - 3, col = layout.fields[i].column;
        if (r < 0 || r >= kFormLines) continue;
        std::string shown;
        TrimRight(layout.fields[i].name, shown);
        shown.resize(std::min(shown.size(), size_t(81 - col)));  // within the 80 columns
        std::string& line = c.formLine[r];
        if (line.size() < size_t(col - 1) + shown.size()) line.resize(size_t(col - 1) + shown.size(), ' ');
        line.replace(size_t(col - 1), shown.size(), shown);
    }
}

}  // namespace kx
