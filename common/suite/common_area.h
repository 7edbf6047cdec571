// The common area: the one record that every program of the suite takes over
// at start and hands to the next program at a transfer.
#pragma once
#include <array>
#include <string>

namespace kx {

constexpr int kMaxFields = 120;   // fields of a database
constexpr int kFieldSlots = 141;  // field numbers 0..140 (report formula fields extend the table)
constexpr int kMacroSlots = 20;   // slots 0..19
constexpr int kScreenLines = 19;  // screenLine[1..18]
constexpr int kFormLines = 20;    // formLine[0..19]
constexpr int kSubtotalLevels = 10;

template <class T>
using FieldArray = std::array<T, kFieldSlots>;

struct CommonArea {
    // --- field table of the open database ---
    FieldArray<std::string> fieldName{};
    FieldArray<std::string> fieldBuffer{};
    FieldArray<int> fieldLength{};
    FieldArray<int> fieldType{};
    FieldArray<int> fieldDecimals{};
    FieldArray<std::string> fieldFormula{};
    FieldArray<int> fieldKeyWidth{};
    FieldArray<std::string> indexKeyBuffer{};
    FieldArray<int> fieldInitial{};  // first-letter code of a field name (report formulas)
    std::array<std::string, kSubtotalLevels + 1> groupKey{};  // report subtotal group keys

    // --- keyboard macros, record entry form, screen lines ---
    std::array<std::string, kMacroSlots> macroText{};
    std::array<int, kMacroSlots> macroKey{};
    std::array<std::array<int, 2>, kFieldSlots> formFieldPos{};
    std::array<int, 7> formPageFields{};
    std::array<std::string, kFormLines> formLine{};
    std::array<std::string, kScreenLines> screenLine{};

    // --- scalars, in record order ---
    int macrosDisabled = 0;
    int keyExtended = 0;
    int macroRecording = 0;
    int formPageCount = 0;
    int textColor = 7;
    int macroSlots = 0;
    std::string indexPointerBuffer;
    int indexPointerWidth = 2;
    int indexRecordLength = 0;
    int lastSortField = 0;
    int lastSortOrder = 1;
    int dataRecordLength = 0;
    int topMargin = 0;
    int leftMargin = 0;
    int plainOutput = 0;
    int sortPending = 0;
    int suiteActive = 0;
    std::string letterChars;
    std::string punctChars;
    std::string fileNameChars;
    std::string messageText;
    std::string continueText;
    std::string insertText1;
    std::string insertText2;
    std::string reportScratchText;
    double recordNumber = 0;
    int keyCode = 0;
    int keySpace = 32;
    int fieldWindowOwner = 0;
    int fieldCount = 0;
    std::string keyText;
    std::string recordStatusBuffer;
    int programMode = 0;
    std::string keyQueue;
    std::string printerRegularCode;
    std::string printerTwelveCode;
    std::string printerCompressedCode;
    std::string printerSixLpiCode;
    std::string printerEightLpiCode;
    std::string printerInitText;
    std::string printerInitCodes;
    int printerPort = 1;
    int pageLength = 66;
    int linesPerPage = 60;
    int deleteMark = 254;
    int forceFrames = 0;
    int falseValue = 0;
    std::string digitChars;
    int fieldPageCount = 0;
    int soundOn = 0;
    int trueValue = -1;
    int waitRetrace = 0;
    std::string dataFileName;
    std::string indexFileName;
    std::string sortInfoFileName;

    // formula type constants (read-only type codes of the formula language)
    std::array<int, 6> formulaTypeCodes{};

    // mode constants that programMode is compared with
    int modeImportMenu = 0;
    int modeExportMenu = 0;
    int modeCloneMenu = 0;
    int modeExportRegular = 0;
    int modeExportSpecial = 0;
    int modeExportWordPerfect = 0;
    int modeExportDif = 0;
    int modeExportFixed = 0;
    int modeClone = 0;
    int modeImportRegular = 0;
    int modeImportSpecial = 0;
    int modeImportWordPerfect = 0;
    int modeImportDif = 0;
    int modeImportFixed = 0;
    int modeAppend = 0;
    int modeReplace = 0;
    int modeDelete = 0;
    int modeDupWithin = 0;
    int modeDupBetween = 0;

    int printerCrOnly = 0;
    int defaultCommas = 0;
    int defaultNoZeros = 0;
    int defaultParens = 0;
    std::string returnProgram;
    std::string dataPath;
    std::string dataDrive;
    double recordCount = 0;
    int exportLayoutDone = 0;
    std::string databaseName;
    int textModeFlag = 0;
    int fieldModeFlag = 0;
    int useFormFeeds = 0;
    int padCode = 32;
    int reserved = 0;
    std::string sortWorkPrefix;
    int typeNumeric = 5;
    int typeText = 1;
    int typeDate = 2;
    int typeAverage = 6;

    // --- key-code constants ---
    int keyInsert = 338;
    int keyDown = 336;
    int keyEsc = 27;
    int keyEnd = 335;
    int keyEnter = 13;
    int keyHome = 327;
    int keyPgDn = 337;
    int keyPgUp = 329;
    int keyLeft = 331;
    int keyRight = 333;
    int keyUp = 328;
    int keyDelete = 339;
    int keyAltA = 0, keyAltB = 0, keyAltC = 0, keyAltD = 0, keyAltE = 0, keyAltF = 0,
        keyAltG = 0, keyAltH = 0, keyAltI = 0, keyAltJ = 0, keyAltK = 0, keyAltL = 0,
        keyAltN = 0, keyAltO = 0, keyAltP = 0, keyAltQ = 0, keyAltR = 0, keyAltS = 0,
        keyAltT = 0, keyAltU = 0, keyAltV = 0, keyAltW = 0, keyAltX = 0, keyAltY = 0,
        keyAltZ = 0;
    int keyInsertText1 = 0;
    int keyInsertText2 = 0;
    int keyAltF10Substitute = 0;
    int keyScreenDumpSort = 0;
    int keyClearToEnd = 0;
    int keyClearField = 0;
    int keyEndIfEmptyA = 0;
    int keyEndIfEmptyB = 0;
    int keyEndIfEmptyC = 0;
    int keyEndIfEmptyD = 0;
    int keyBackspace = 8;
    int keyScreenDump = 0;
    int keyShell = 0;
    int keyShiftTab = 271;
    int keyCtrlLeft = 371;
    int keyCtrlRight = 372;
    int keyCtrlEnd = 373;
    int keyCtrlPgDn = 374;
    int keyCtrlHome = 375;
    int keyCtrlPgUp = 388;
    int keyTab = 9;
    int keyF1 = 315, keyF2 = 316, keyF3 = 317, keyF4 = 318, keyF5 = 319, keyF6 = 320,
        keyF7 = 321, keyF8 = 322, keyF9 = 323, keyF10 = 324;

    // --- colours (foreground + 16 x background) ---
    int colorDosBack = 0;
    int colorDosText = 7;
    int colorReminder = 7;
    int colorHeading = 7;
    int colorNormal = 7;
    int colorPrompt = 7;
    int colorError = 7;
    int colorAlertFrame = 7;
    int colorEmphasis = 7;
    int framedDialogs = 0;
    int colorShadow = 7;
    int boxShadow = 0;
    int colorFrameAlt = 7;
    int colorAnswer = 7;
    int colorStatus = 7;
    int colorFrame = 7;
    int colorBlank = 7;
    int colorExit = 7;
    int colorInfo = 7;
    int colorHighlight = 7;

    // --- number formatting parameters and results ---
    std::string fmtFirstForm;
    int fmtType = 0;
    double fmtNumber = 0;
    std::string fmtText;
    int fmtDecimals = 0;
    int fmtWidth = 0;
    int fmtDollar = 0;
    int fmtParens = 0;
    int fmtNoZeros = 0;
    int fmtCommas = 0;
    int fmtJustify = 0;
    int fmtOpenParen = 0;
    int fmtCloseParen = 0;

    // --- field entry parameters and results ---
    int entryKeepScroll = 0;
    int entryScroll = 1;
    int entryWindow = 0;
    int entryAcceptAltV = 0;
    int entryRow = 1;
    int entryColumn = 1;
    int entryMaxLength = 0;
    std::string entryAllowed;
    int entryEscClears = 0;
    std::string entryText;
    double entryValue = 0;
    int entryMode = 3;
    int entryMoreColor = 7;
    int entryNumeric = 0;
    int entryKeepText = 0;
    int entryCursor = 0;
    int entryLength = 0;
    int entryCursorColumn = 0;
    int entryPaging = 0;
    int fieldPage = 1;
    int fieldPageOffset = 0;
    int fieldListPages = 1;
    int entryLayoutMode = 0;
    int entryShowPosition = 0;   // the two position-display switches of the
    int entryShowPosition2 = 0;  // import/export and search field entry

    int printerLineMax = 255;
    std::array<int, 16> formulaConstants{};
    int ctrlPrefixChar = '^';
    int omitSingleSubtotals = 0;
    int skipSpaceChecks = 0;
};

// The running program's copy.
extern CommonArea ca;

// Calls v(name, member) for every member, in record order.
template <class C, class V>
void VisitCommonArea(C& c, V&& v);

// Serialisation to a JSON text; strings are carried byte for byte.
std::string CommonAreaToJson(const CommonArea& c);
// Throws SuiteError (errBadFormat) on a malformed text.
void CommonAreaFromJson(const std::string& text, CommonArea& c);
void SaveCommonArea(const CommonArea& c, const std::string& path);
void LoadCommonArea(const std::string& path, CommonArea& c);

// True when flag holds the true value (flags are compared for equality).
inline bool IsTrue(int flag) { return flag == ca.trueValue; }
inline int Flag(bool b) { return b ? ca.trueValue : ca.falseValue; }

}  // namespace kx

#include "common/suite/common_area_visit.h"
