/*
 * Builds the screens the programs share out of small request structs: the caller fills one in, and
 * a function here draws it and, where an answer is wanted, waits for the key. Colours, key results
 * and entry settings travel through the common area ca, so a later key read replaces the keyCode
 * and keyText of an earlier one. Questions and menus loop over the key readers until an answer
 * fits, field entry copies its request into ca before the editor runs, and long runs poll
 * PauseCheck between steps.
 */
#include "common/ui/screens.h"

#include <algorithm>
#include <cmath>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/ui/getinkey.h"
#include "common/suite/transfer.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/screen.h"

namespace kx {

namespace {

// A negative value means "not set". Zero counts as set, so colour 0 is kept and not replaced by
// the fallback.
int Or(int value, int fallback) { return value >= 0 ? value : fallback; }

int ReadOneKey() {
    int code = 0;
    GetKey(code, ca.keyText);
    ca.keyCode = code;
    return code;
}

}  // namespace

void BoxInColor(int row, int column, int width, int height, int frameColor, int frame) {
    ca.colorFrame = frameColor;
    DrawBox(row, column, width, height, frame);
}

void BoxInColor(int row, int column, int width, int height, int frameColor) {
    BoxInColor(row, column, width, height, frameColor, ca.trueValue);
}

// The width is held to 1-80: a width of 0 still blanks column 1, and a large one cannot run past
// the end of the row.
void ClearRow(int row, int width) { PrintAt(row, 1, std::string(size_t(std::clamp(width, 1, 80)), ' '), ca.colorNormal); }

void ShowFileFault(int row, const std::string& why) {
    // Cut to 79 characters, the longest text starts at column 2 (41 - 39.5 = 1.5, rounded to 2)
    // and ends at column 80.
    const std::string text = why.substr(0, 79);
    ClearRow(row);
    PrintAt(row, CentreColumn41(int(text.size())), text, ca.colorNormal);
}

// The three ways agree on even lengths and differ on odd ones. On centre 41, a length of 3 starts
// at 40 (HalfRight), 40 (EvenColumn) and 39 (EvenHalf); a length of 5 starts at 39, 38 and 39. The
// even rounding comes from nearbyint in its default rounding mode.
int CentredOn(int centre, int length, HalfColumn half) {
    switch (half) {
    case HalfColumn::EvenColumn: return int(std::nearbyint(centre - length / 2.0));
    case HalfColumn::EvenHalf: return centre - int(std::nearbyint(length / 2.0));
    case HalfColumn::HalfRight: break;
    }
    return centre - length / 2;
}

void PrintCentred(int row, int centre, const std::string& text, int color, HalfColumn half) {
    PrintAt(row, CentredOn(centre, int(text.size()), half), text, color);
}

EntryRequest TextEntry(int row, int column, int maxLength, const std::string& allowed) {
    EntryRequest r;
    r.row = row;
    r.column = column;
    r.maxLength = maxLength;
    r.allowed = allowed;
    return r;
}

EntryRequest NumberEntry(int row, int column, int digits, std::vector<int> extraEndKeys) {
    EntryRequest r = TextEntry(row, column, digits, ca.digitChars);
    r.numeric = true;
    r.extraEndKeys = std::move(extraEndKeys);
    return r;
}

EntryRequest FileNameEntry(int row, int column, int maxLength) {
    return TextEntry(row, column, maxLength, FileNameCharacters());
}

// Sets both members because PrepareEntry ignores text unless keepText is set. The request is taken
// by value, so the caller's own stays as it was.
EntryRequest StartingWith(EntryRequest r, const std::string& text) {
    r.keepText = true;
    r.text = text;
    return r;
}

std::string FileNameCharacters() { return ca.digitChars + ca.letterChars + ca.fileNameChars + ":.\\"; }

int CentredMessage(int row, const std::string& text, int color) {
    const std::string message = text + ca.continueText;
    ClearRow(row);
    // A message of 84 characters or more would centre at column 0 or less, so the start is held at
    // column 1.
    const int column = std::max(1, CentreColumn41(int(message.size())));
    PrintAt(row, column, message, color);
    // The earlier state is remembered and put back, so a screen that had the cursor hidden does
    // not get it shown by a message.
    const bool cursorVisible = plat::CursorVisible();
    plat::SetCursorVisible(false);
    const int key = ReadOneKey();
    // A message that reaches column 80 is cleared whole.
    ClearRow(row, std::max(79, column + int(message.size()) - 1));
    plat::SetCursorVisible(cursorVisible);
    return key;
}

int ShowNotice(const std::string& text) { return CentredMessage(24, text, ca.colorPrompt); }
int ShowErrorMessage(const std::string& text) { return CentredMessage(25, text, ca.colorError); }

void ShowText(const ScreenText& t) {
    const int color = Or(t.color, ca.colorInfo);
    if (t.keyColor >= 0)
        PrintHotkeyText(t.text, t.row, t.column, color, t.keyColor);
    else
        PrintAt(t.row, t.column, t.text, color);
}

void ShowBox(const BoxSpec& box) {
    // Comes before the width test, so a request without a box can still clear the screen.
    if (box.clearScreen) SetNormalColors();
    if (box.width <= 0) return;
    BoxInColor(box.row, box.column, box.width, box.height, Or(box.frameColor, ca.colorHighlight),
               box.frame >= 0 ? box.frame : ca.framedDialogs);
}

// The cursor is hidden here and not shown again on return; a caller that goes on to ask for input
// has to show it.
int NoticeBox(const BoxSpec& box, const std::vector<ScreenText>& lines) {
    ShowBox(box);
    plat::SetCursorVisible(false);
    for (const auto& l : lines) ShowText(l);
    return ReadOneKey();
}

std::string WhenReadyText() { return ca.continueText + "When ready"; }

namespace {

// Draws the question and reads one key without judging it; AskInBox hands the key on, and
// AskChoice calls again until one fits. The cursor is placed after the last text is drawn, so that
// it stands on the answer while the key is awaited.
int AskWith(const QuestionBox& q, const std::vector<ScreenText>& more) {
    ShowBox(q.box);
    if (q.showCursor) plat::SetCursorVisible(false);
    for (const ScreenText& t : more) ShowText(t);
    if (!q.question.text.empty()) ShowText(q.question);
    // Uses the question's row even when the question has no text, which is how AnswerField gets
    // its answer drawn on a form.
    if (!q.defaultAnswer.empty()) PrintAt(q.question.row, q.answerColumn, q.defaultAnswer, ca.colorAnswer);
    SetCursor(q.question.row, q.cursorColumn > 0 ? q.cursorColumn : q.answerColumn);
    if (q.showCursor) plat::SetCursorVisible(true);
    int code = 0;
    GetKeyUpper(code, ca.keyText);
    ca.keyCode = code;
    return code;
}

bool OneOf(int key, const std::vector<int>& keys) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

}  // namespace

int AskInBox(const QuestionBox& q) { return AskWith(q, {}); }

// Tests run in order: an answering letter, then a default key, then an end key. A key listed as
// both default and end key therefore gives the default answer, provided there is one. A key that
// fits none has the whole question drawn again, box included.
char AskChoice(const ChoiceQuestion& q) {
    for (;;) {
        const int key = AskWith(q.ask, q.more);
        if (q.click) Click();
        // A zero character is excluded because '\0' is the result for an end key.
        if (ca.keyText.size() == 1 && ca.keyText[0] != '\0' && q.letters.find(ca.keyText[0]) != std::string::npos)
            return ca.keyText[0];
        if (OneOf(key, q.defaultKeys) && !q.ask.defaultAnswer.empty()) return q.ask.defaultAnswer[0];
        if (OneOf(key, q.endKeys)) return '\0';
        if (q.beep) WarningBeep();
    }
}

// Leaves defaultKeys empty, so the answer shown is never returned for a key. An end key gives
// '\0', and the caller then keeps the answer it had.
ChoiceQuestion AnswerField(int row, int column, const std::string& answer, const std::string& letters,
                           std::vector<int> endKeys) {
    ChoiceQuestion q;
    q.ask.box = kNoBox;
    q.ask.question.row = row;
    q.ask.defaultAnswer = answer;
    q.ask.answerColumn = column;
    q.ask.showCursor = false;
    q.letters = letters;
    q.endKeys = std::move(endKeys);
    q.click = true;
    return q;
}

std::string NameTail(const std::string& name, size_t n) { return name.size() > n ? name.substr(name.size() - n) : name; }

ChoiceQuestion OverwriteQuestion(const std::string& name, const BoxSpec& box, int color,
                                 const std::string& defaultAnswer) {
    ChoiceQuestion q;
    q.ask.box = box;
    q.more = {{box.row + 1, 25, NameTail(name, 23) + " exists", color}};
    q.ask.question = {box.row + 2, 33, "Overwrite (Y/N)?", color};
    q.ask.defaultAnswer = defaultAnswer;
    q.ask.answerColumn = 50;
    q.letters = "YN";
    // Without a default answer there are no default or end keys, so Enter and Esc only beep and
    // the question stays until Y or N.
    if (!defaultAnswer.empty()) q.defaultKeys = {ca.keyEnter, ca.keyEsc};
    return q;
}

// Asks once: any other key, Esc included, counts as no.
bool AskYesNo(const QuestionBox& q, bool enterIsYes) {
    const int key = AskInBox(q);
    return ca.keyText == "Y" || (enterIsYes && key == ca.keyEnter);
}

void ShowMenuItems(const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items)
        if (item.offered) ShowText(item.line);
}

// The result indexes the full items vector, unoffered entries included, so hiding an item does not
// shift the numbers of the others. If two offered items list the same key, the earlier one wins.
int ChooseMenuItem(const std::vector<MenuItem>& items, const MenuKeys& keys) {
    for (;;) {
        if (keys.upperCase)
            GetKeyUpper(ca.keyCode, ca.keyText);
        else
            GetKey(ca.keyCode, ca.keyText);
        if (!keys.clickTextless && ca.keyText.empty()) {
            WarningBeep();
            continue;
        }
        Click();
        if (ca.keyCode == ca.keyEsc) return -1;
        // Tested before the items are searched, so an item that lists Enter among its keys cannot
        // be chosen while passOverEnter is set.
        if (keys.passOverEnter && ca.keyCode == ca.keyEnter) continue;
        if (ca.keyText.size() == 1)
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].offered && items[i].keys.find(ca.keyText[0]) != std::string::npos) return int(i);
        WarningBeep();
    }
}

void ShowProgressBox(const ProgressBox& p) {
    SetNormalColors();
    BoxInColor(8, 10, 60, 3, ca.colorHighlight);
    PrintAt(9, CentreColumn41(int(p.title.size())), p.title, ca.colorInfo);
    // Two rows more than there are labels, for the frame: three labels give a height of 5, rows
    // 13-17, with the labels on rows 14-16.
    BoxInColor(13, 25, 30, int(p.labels.size()) + 2, ca.colorAlertFrame);
    for (size_t i = 0; i < p.labels.size(); ++i) PrintAt(14 + int(i), p.labelColumn, p.labels[i], ca.colorEmphasis);
}

// Assigns the entry settings afresh from the request, so it must run before EditField for every
// entry. The part after the early return applies only to a field that starts with text.
void PrepareEntry(const EntryRequest& r) {
    ca.entryRow = r.row;
    ca.entryColumn = r.column;
    ca.entryMaxLength = r.maxLength;
    ca.entryWindow = r.window;
    ca.entryAllowed = r.allowed;
    ca.entryNumeric = Flag(r.numeric);
    ca.entryEscClears = Flag(r.escClears);
    ca.entryMode = r.mode;
    ca.entryLayoutMode = Flag(r.layoutMode);
    ca.entryAcceptAltV = Flag(r.acceptAltV);
    ca.entryKeepScroll = Flag(r.keepScroll);
    ca.entryMoreColor = Or(r.moreColor, ca.colorHighlight);
    ca.entryPaging = Flag(r.paging);
    // The handler is passed on only when paging is asked for; otherwise a null one replaces that
    // of an earlier entry.
    SetEntryPageHandler(r.paging ? r.pageHandler : nullptr);
    SetEntryExtraEndKeys(r.extraEndKeys);
    ca.entryKeepText = ca.falseValue;
    if (!r.keepText) return;
    const size_t max = size_t(std::max(r.maxLength, 0));
    ca.entryText = r.text.substr(0, max);
    // Taken before the padding is added, so it counts real characters: "ABC" in a field of 8 has
    // length 3 while entryText grows to 8.
    ca.entryLength = int(ca.entryText.size());
    ca.entryText.resize(max, char(ca.padCode));
    ca.entryCursor = 0;
    ca.entryCursorColumn = 0;
    ca.entryScroll = 1;
    // Fixed before RedrawField draws the field: a window of 0, or one wider than the field,
    // becomes the field's full length.
    if (ca.entryWindow <= 0 || ca.entryWindow > r.maxLength) ca.entryWindow = r.maxLength;
    RedrawField();
    ca.entryKeepText = ca.trueValue;
}

int RunEntry(const EntryRequest& r) {
    PrepareEntry(r);
    EditField();
    return ca.keyCode;
}

// On Esc, name keeps its old value and a box that was drawn stays on the screen.
bool EnterName(const NameEntry& n, std::string& name) {
    if (n.boxed) ShowBox(n.box);
    ScreenText prompt = n.prompt;
    prompt.color = Or(prompt.color, ca.colorPrompt);
    ShowText(prompt);
    const int key = RunEntry(n.entry);
    if (key == ca.keyEsc) {
        PrintAt(n.entry.row, n.entry.column, std::string(size_t(std::max(n.entry.maxLength, 0)) + 1, ' '),
                ca.colorNormal);
        return false;
    }
    // entryText may carry padding behind the typed characters, so entryLength decides where the
    // name ends.
    name = ca.entryText.substr(0, size_t(std::max(ca.entryLength, 0)));
    if (n.upperCase) name = UpperAscii(name);
    return true;
}

namespace {

std::string DefaultFieldLine(int f) {
    // NumberText puts a sign position in front. It is cut from the field number, but kept on the
    // length, where it separates the length from the name.
    return NumberText(f).substr(1) + " " + ca.fieldName[size_t(f)] + NumberText(ca.fieldLength[size_t(f)]);
}

// The list the handler draws, borrowed and not owned. There is one for the whole program, so a new
// PageThrough call also redirects handlers handed out before.
const FieldList* pagedList = nullptr;

// The handler's argument is not used; the page to draw comes from ca.fieldPageOffset, which must
// be set before the call.
void ShowPagedList(int) {
    if (pagedList) ShowFieldPage(*pagedList, ca.fieldPageOffset);
}

}  // namespace

// Draws perPage rows whatever the offset. With 23 entries, 10 a page and offset 20, entries 21-23
// fill three rows and the other seven are blanked. Text longer than blankWidth is not cut.
void ShowFieldPage(const FieldList& list, int offset) {
    const int color = Or(list.color, ca.colorInfo);
    const size_t width = size_t(std::max(list.blankWidth, 1));
    std::string text;
    for (int i = 1; i <= list.perPage; ++i) {
        const int f = offset + i;
        const int row = list.firstRow + i - 1;
        text.clear();
        if (f >= 1 && f <= list.count) text = list.line ? list.line(f) : DefaultFieldLine(f);
        // A shorter entry blanks what a longer one of another page left in the row.
        if (text.size() < width) text.resize(width, ' ');
        PrintAt(row, list.column, text, color);
    }
}

int FieldListPageCount(const FieldList& list) {
    // Keeps a perPage of 0 out of the division and gives an empty list one page. At 10 a page, 20
    // entries make 2 pages and 21 make 3.
    if (list.count <= 0 || list.perPage <= 0) return 1;
    return (list.count - 1) / list.perPage + 1;
}

// A null list makes the handler draw nothing and leaves ca.fieldListPages as it was.
PageHandler PageThrough(const FieldList* list) {
    pagedList = list;
    if (list) ca.fieldListPages = FieldListPageCount(*list);
    return ShowPagedList;
}

int AskDriveLetter() {
    for (;;) {
        const int key = ReadOneKey();
        if (key == ca.keyEnter) return 0;
        if (key == ca.keyEsc) return ca.keyEsc;
        // Extended keys must be kept out before the cast to char: F7 is code 321, which would turn
        // into 65, the letter "A".
        if (key > 0 && key < 256) {
            const char letter = UpperAscii(std::string(1, char(key)))[0];
            if (letter >= 'A' && letter <= 'Z' && !plat::DriveDir(letter).empty()) return letter;
        }
        WarningBeep();
    }
}

// Does not touch the step count, so an extra call, for a final total for instance, leaves the
// rhythm of Step unchanged.
void ProgressCounter::Show(double value) const { PrintAt(row_, column_, NumberText(value), color_); }

void PauseCheck::ShowRunning() const {
    // Works on a copy, so the stored prompt keeps its -1 and takes the current ca colours at each
    // call.
    ScreenText t = p_.running;
    t.color = Or(t.color, ca.colorNormal);
    t.keyColor = Or(t.keyColor, ca.colorPrompt);
    ShowText(t);
}

// Once cancelled it answers true without reading the keyboard. The key that starts a pause is used
// up by it and not examined, so Esc during a run only pauses; it takes a second Esc, read in
// PauseNow, to cancel.
bool PauseCheck::Cancelled() {
    if (cancelled_) return true;
    int code = 0;
    ReadKey(code);
    if (code == 0) return false;
    return PauseNow();
}

bool PauseCheck::PauseNow() {
    // Runs before the row is cleared, so whatever it draws cannot cover the paused prompt.
    if (p_.beforePause) p_.beforePause();
    ClearRow(p_.clearRow);
    ScreenText t = p_.paused;
    t.color = Or(t.color, ca.colorNormal);
    t.keyColor = Or(t.keyColor, ca.colorPrompt);
    ShowText(t);
    const int key = ReadOneKey();
    if (key == ca.keyEsc || std::find(p_.cancelKeys.begin(), p_.cancelKeys.end(), key) != p_.cancelKeys.end()) {
        cancelled_ = true;
        // Keys still queued were meant for the run; left there, they could answer the next
        // screen's question.
        ca.keyQueue.clear();
        if (p_.clearOnCancel) ClearRow(p_.clearRow);
        return true;
    }
    ClearRow(p_.clearRow);
    ShowRunning();
    return false;
}

}  // namespace kx

namespace kx {

// The hook holds a reference to pause, so the PauseCheck must outlive this object.
PrinterWaitsOn::PrinterWaitsOn(PauseCheck& pause) {
    plat::SetPrinterWaitHook([&pause] { return pause.Cancelled(); });
}

// Installs an empty hook and does not bring back an earlier one, so these objects should not be
// nested: the end of the inner one would also end the outer one's checks.
PrinterWaitsOn::~PrinterWaitsOn() { plat::SetPrinterWaitHook({}); }

}  // namespace kx
