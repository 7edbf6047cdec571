// Screens every program shares: boxes in a colour, the centred message line,
// questions in a box, name entry, notices that wait for a key, the field
// list, the drive question, the progress counter and the pause/cancel check
// of long runs, and the one way to ask the field entry editor for an entry.
// Positions are the suite's (row 1-25, column 1-80); colours are attributes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ui/getchar4.h"

namespace kx {

// --- boxes and rows ---

// DrawBox in a frame colour: colorFrame <- frameColor first (it stays so, as
// DrawBox leaves it). frame is the flag DrawBox takes: ca.trueValue draws the
// frame, ca.framedDialogs lets the main program decide.
void BoxInColor(int row, int column, int width, int height, int frameColor, int frame);
// The same, always framed.
void BoxInColor(int row, int column, int width, int height, int frameColor);

// Blanks in colorNormal from column 1 (79 by default, the suite's cleared line).
void ClearRow(int row, int width = 79);

// --- message line ---

// Clears the row, prints text + continueText centred on column 41 in color,
// waits for a key, clears the row again. The key is returned and left in
// keyCode / keyText. The cursor is hidden while it waits.
int CentredMessage(int row, const std::string& text, int color);
// Row 24 in colorPrompt (notices) and row 25 in colorError (errors).
int ShowNotice(const std::string& text);
int ShowErrorMessage(const std::string& text);
// An output named by the user that is one of the open database's files.
inline constexpr char kSameAsCurrentFile[] = "File name can't be the same as current file";

// --- centring ---

// Where a text of length starts to stand centred on column centre. The
// screens round an odd length's half column three ways, each kept as its
// screen shows it:
//   HalfRight    centre - length/2 in whole numbers (the text leans left)
//   EvenColumn   centre - length/2, a half to the even column
//   EvenHalf     centre less half the length, that half rounded to even first
enum class HalfColumn { HalfRight, EvenColumn, EvenHalf };
int CentredOn(int centre, int length, HalfColumn half = HalfColumn::HalfRight);
// PrintAt(row, CentredOn(centre, text.size(), half), text, color).
void PrintCentred(int row, int centre, const std::string& text, int color,
                  HalfColumn half = HalfColumn::HalfRight);
// Centre column on 41: 41 - length/2, a half to the even neighbour.
inline int CentreColumn41(int length) { return CentredOn(41, length, HalfColumn::EvenColumn); }

// --- file names ---

// What a file-name entry takes: digits, letters, the name punctuation and
// the drive and folder separators.
std::string FileNameCharacters();
// Why a reader refused a file (a header's line and fault), centred on the
// row in colorNormal and cut to 79 columns; under the refusal's own box.
void ShowFileFault(int row, const std::string& why);

// --- a text placed on the screen ---
struct ScreenText {
    int row = 1, column = 1;
    std::string text;
    int color = -1;     // -1: colorInfo
    int keyColor = -1;  // >= 0: <bracketed> parts in this colour (PrintHotkeyText)
};
void ShowText(const ScreenText& t);

// --- notices and questions in a box ---

struct BoxSpec {
    int row = 1, column = 1, width = 1, height = 3;  // width 0: no box
    int frameColor = -1;  // -1: colorHighlight
    int frame = -1;       // -1: framedDialogs; otherwise the DrawBox flag
    bool clearScreen = false;  // SetNormalColors first
};
void ShowBox(const BoxSpec& box);
// A question that stands on a line of the screen as it is.
inline constexpr BoxSpec kNoBox{.width = 0};

// A box with texts that waits for one key (the "When ready" box, "Not enough
// room ...", "Ready to start checking File"). Returns the key (also in keyCode).
int NoticeBox(const BoxSpec& box, const std::vector<ScreenText>& lines);
// continueText + "When ready", the text of the report's ready box.
std::string WhenReadyText();

// A question in a box with its default answer in colorAnswer and the cursor
// on it; one key is read upper-cased into keyCode / keyText (cursor hidden
// while the texts are drawn, visible on the answer).
struct QuestionBox {
    BoxSpec box;
    ScreenText question;  // an empty text is not drawn (an answer field of a form)
    std::string defaultAnswer{};  // shown at (question.row, answerColumn)
    int answerColumn = 1;
    int cursorColumn = 0;  // 0: answerColumn
    bool showCursor = true;  // false: the cursor stays shown or hidden as the screen has it
};
int AskInBox(const QuestionBox& q);
// AskInBox; true for "Y", or for Enter when enterIsYes.
bool AskYesNo(const QuestionBox& q, bool enterIsYes);

// A question answered by one of its letters: drawn as AskInBox does (with
// the lines beside it), and asked again until a key answers.
struct ChoiceQuestion {
    QuestionBox ask;
    std::string letters{};         // the answers, upper-case
    std::vector<int> defaultKeys{};  // keys answering the default answer's letter (Enter)
    std::vector<int> endKeys{};    // keys ending it unanswered (Esc)
    bool beep = true;              // a key that does not answer gives the warning beep
    bool click = false;            // each key read clicks (the report's option keys)
    std::vector<ScreenText> more{};  // drawn with the question (the file it is about)
};
// The answering letter, or '\0' for an end key; the key is in keyCode / keyText.
char AskChoice(const ChoiceQuestion& q);
// A one-key answer field of a form: answer shown at (row, column) with the
// cursor on it (shown or hidden as the form has it), answered by one of
// letters with a click; endKeys leave the field with its answer as it was.
ChoiceQuestion AnswerField(int row, int column, const std::string& answer, const std::string& letters,
                           std::vector<int> endKeys);
// The last n characters of a file name, as the questions about a file show it.
std::string NameTail(const std::string& name, size_t n);
// The report's question before a file is written over: in box, the name's
// last 23 characters and " exists" on its second row from column 25,
// "Overwrite (Y/N)?" below from column 33 with the answer at column 50,
// texts in color. With a default answer, Enter and Esc give it.
ChoiceQuestion OverwriteQuestion(const std::string& name, const BoxSpec& box, int color,
                                 const std::string& defaultAnswer);

// --- menus ---

// A menu's choice: the keys that choose it (as the menu reads them: every
// letter case it takes is listed) and its line on the menu.
struct MenuItem {
    std::string keys;
    ScreenText line;
    bool offered = true;  // otherwise neither shown nor chosen (an edit without a report)
};
void ShowMenuItems(const std::vector<MenuItem>& items);
// How a menu reads its keys.
struct MenuKeys {
    bool upperCase = true;
    bool passOverEnter = true;  // otherwise Enter beeps as a key that chooses nothing
    bool clickTextless = true;  // otherwise a key without text (F1) only beeps
};
// Reads keys until one chooses an offered item, with a click for each: the
// item's index, or -1 for Esc. Other keys give the warning beep. The key is
// in keyCode / keyText.
int ChooseMenuItem(const std::vector<MenuItem>& items, const MenuKeys& keys = {});

// --- field entry ---

// Everything the field entry editor reads. Members the caller does not set
// get these values, so no screen inherits the entry settings another one (or
// another program) left in the common area.
struct EntryRequest {
    int row = 25, column = 1;
    int maxLength = 1;
    int window = 0;  // 0: maxLength
    std::string allowed;
    bool numeric = false;
    bool escClears = false;
    int mode = 3;  // 1 layout-editor text line; below 3 some keys end an empty field
    bool layoutMode = false;
    bool acceptAltV = false;
    bool keepScroll = false;
    int moreColor = -1;  // colour of the "+" after a narrow window; -1: colorHighlight
    // PgUp/PgDn (and Up/Down in the import/export and search editor) page the
    // caller's list through pageHandler (fieldPage, fieldPageOffset, fieldListPages).
    bool paging = false;
    PageHandler pageHandler = nullptr;
    std::vector<int> extraEndKeys;  // keys of the program's own variant that end the entry
    // Start from this text (cursor at its start) instead of an empty field.
    bool keepText = false;
    std::string text;
};
// Stores the request in the entry members (and the editor's handler and
// extra keys); with keepText the field is shown with its text.
void PrepareEntry(const EntryRequest& r);
// PrepareEntry, then EditField. Returns the ending key (keyCode); the text is
// in entryText, a number in entryValue.
int RunEntry(const EntryRequest& r);

// The entries the screens ask for: maxLength characters of allowed at
// (row, column); a whole number of up to digits digits (extraEndKeys end it
// too); a file name (FileNameCharacters).
EntryRequest TextEntry(int row, int column, int maxLength, const std::string& allowed);
EntryRequest NumberEntry(int row, int column, int digits, std::vector<int> extraEndKeys = {});
EntryRequest FileNameEntry(int row, int column, int maxLength);
// The entry starting from text (cursor at its start) instead of an empty field.
EntryRequest StartingWith(EntryRequest r, const std::string& text);

// A name typed on an entry line beside a prompt, in a box when boxed. Esc blanks the entry
// (maxLength + 1 positions in colorNormal) and returns false; otherwise the
// text, upper-cased (a-z only) when upperCase, is in name.
struct NameEntry {
    ScreenText prompt;  // color -1: colorPrompt
    EntryRequest entry;
    bool upperCase = true;
    bool boxed = false;  // the prompt and entry stand in box (drawn first)
    BoxSpec box;
};
bool EnterName(const NameEntry& n, std::string& name);

// --- field list with paging ---

// A page of the open database's fields (or any numbered list): perPage rows
// from firstRow at column, each line(f) in color, blank-padded to blankWidth;
// beyond count, blankWidth blanks. fieldPageOffset is the offset of the page shown.
struct FieldList {
    int firstRow = 7, column = 5, perPage = 10;
    int color = -1;  // -1: colorInfo
    int blankWidth = 21;
    int count = 0;   // the list's length (fieldCount for the database's fields)
    std::function<std::string(int f)> line;  // default: number, blank, name, length
};
void ShowFieldPage(const FieldList& list, int offset);
// Pages of perPage entries: (count - 1) / perPage + 1, at least 1.
int FieldListPageCount(const FieldList& list);
// Makes list the one the entry editor pages (entryPaging, fieldListPages):
// returns the handler for EntryRequest::pageHandler. The list must outlive
// the entries that page it.
PageHandler PageThrough(const FieldList* list);

// --- drive question ---

// Waits in the open question for Enter (returns 0), Esc (returns keyEsc) or a
// letter the drive table maps (returns the letter upper-cased); other keys
// give the warning beep.
int AskDriveLetter();

// --- long runs ---

// A run's screen on a cleared one: the title centred in a box on rows 8-10,
// and below it a box of the counters' labels, one a row from row 14 at
// labelColumn; each counter is shown at kProgressValueColumn.
struct ProgressBox {
    std::string title;
    std::vector<std::string> labels;
    int labelColumn = 28;
};
inline constexpr int kProgressValueColumn = 45;
void ShowProgressBox(const ProgressBox& p);

// Shows a number every `every` steps at (row, column) with its sign
// position, as the suite writes numbers in messages.
class ProgressCounter {
public:
    ProgressCounter(int row, int column, int every, int color)
        : row_(row), column_(column), every_(every), color_(color) {}
    // One step done; value is what is shown when the step is the every-th.
    void Step(double value) {
        if (++count_ >= every_) {
            count_ = 0;
            Show(value);
        }
    }
    void Show(double value) const;

private:
    int row_, column_, every_, color_;
    int count_ = 0;
};

// The pause/cancel check of a run, polled once per record: no key waiting
// costs one keyboard poll. A waiting key pauses: clearRow is cleared, the
// paused prompt shown, and the next key read; Esc (or one of cancelKeys)
// cancels and empties keyQueue; any other key clears clearRow and shows the
// running prompt again.
struct PausePrompts {
    int clearRow = 25;
    ScreenText paused;   // color -1: colorNormal, keyColor -1: colorPrompt
    ScreenText running;  // shown again after a pause (and by ShowRunning)
    std::vector<int> cancelKeys;  // besides Esc
    bool clearOnCancel = true;    // clearRow cleared when the run is cancelled
    // Called before the paused prompt is shown (a run that draws its screen
    // lazily brings it up to date here).
    std::function<void()> beforePause;
};
class PauseCheck {
public:
    explicit PauseCheck(PausePrompts prompts) : p_(std::move(prompts)) {}
    // True when the run is to stop (now or at an earlier check).
    bool Cancelled();
    bool WasCancelled() const { return cancelled_; }
    // Pauses as for a key (the report's pause after a page); true on cancel.
    bool PauseNow();
    void ShowRunning() const;

private:
    PausePrompts p_;
    bool cancelled_ = false;
};

// While it lives, a printer port that cannot take more output (a spooler
// that does not read) runs the pause check instead of blocking the keys; a
// cancel there gives the pending output up.
class PrinterWaitsOn {
public:
    explicit PrinterWaitsOn(PauseCheck& pause);
    ~PrinterWaitsOn();
    PrinterWaitsOn(const PrinterWaitsOn&) = delete;
    PrinterWaitsOn& operator=(const PrinterWaitsOn&) = delete;
};

}  // namespace kx
