// No sequence of keys corrupts a design: random key sequences drawn from the
// editor's key tables (with the edges: column 250, line 55, fields at the
// line's end, formula fields) are typed into the editor, the design's
// invariants and the screen are checked whenever the editor waits for a
// key, and the design saved and loaded again is the same design.
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/suite/common_area.h"
#include "common/ui/keynames.h"
#include "editor_fixture.h"
#include "platform/backend.h"
#include "platform/screen.h"

using namespace kx;
using namespace kx::rpt;
using edtest::EditorTest;

namespace {

// Thrown by Fail inside the editor's own wait for a key, so it unwinds through RunLayoutEditor to
// the catch in the test, which adds the seed and the keys typed so far.
struct Broken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Delivers one key each time the program waits for one, after the check.
class CheckingBackend : public plat::Backend {
public:
    std::vector<plat::RawKey> keys;
    // Index of the next key to hand out, and so also the number already delivered; the failure
    // message prints the keys up to here.
    size_t next = 0;
    std::function<void()> check;

    // Hands out a key only after Idle has armed it, and disarms at once. A second Poll in a row
    // returns false, which keeps two keys from passing without a check between them.
    bool Poll(plat::RawKey& key) override {
        if (!armed_ || next >= keys.size()) return false;
        key = keys[next++];
        armed_ = false;
        return true;
    }
    // The check comes before the test for the end of the keys, so the state left by the last key
    // is examined too. With 3 keys it runs a fourth time, at next == 3, and only then does the
    // exception end the run.
    void Idle() override {
        check();
        if (next >= keys.size()) throw plat::HeadlessKeysExhausted{};
        armed_ = true;
    }
    void Present() override {}
    void Suspend() override {}
    void Resume() override {}
    void Tone(int, double) override {}
    void ConsoleWrite(const std::string&) override {}
    bool Headless() const override { return true; }

private:
    // Starts false, so the first Poll finds nothing and the untouched design is checked before the
    // first key.
    bool armed_ = false;
};

struct Choice {
    // Relative to the sum of the weights in the table, not a percentage; 0 means the entry is not
    // drawn.
    int weight;
    // Key-name notation for edtest::Keys. One entry can stand for many keys, so prompts are
    // answered in full often enough for formula fields to come into being.
    std::string keys;
};

std::string Repeat(const std::string& keys, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += keys;
    return s;
}

// The editor's keys, with the entries field mode interprets and the edges.
std::vector<Choice> KeyTable() {
    // The database has 7 fields, so the entry 9 names the second formula field and is refused
    // until there is one. Entries containing {CR} are the ones that run to the far right; the test
    // finds them by that text and drops them for half of the seeds, so a new entry heading for
    // column 250 needs {CR} in it to be dropped as well.
    std::vector<Choice> t = {
        {6, "<UP>"}, {8, "<DOWN>"}, {8, "<LEFT>"}, {10, "<RIGHT>"}, {3, "<HOME>"}, {3, "<END>"},
        {2, "<PGUP>"}, {2, "<PGDN>"}, {2, "{CR}"}, {2, "{CL}"}, {2, "{CPU}"}, {2, "{CPD}"},
        {3, "<INS>"}, {4, "<DEL>"}, {4, "<BS>"}, {5, "<ENTER>"}, {2, "<TAB>"}, {1, "<ALT-N>"},
        {2, "<ALT-I>"}, {2, "<ALT-D>y"}, {1, "<ALT-D>n"}, {1, "<ALT-D>"}, {3, "<ALT-T>"}, {3, "<ALT-F>"},
        {1, "<ALT-V>x"}, {1, "<ALT-V><F2>"}, {1, "<ALT-V>\xFE"}, {2, "<ALT-E>"}, {2, "<ALT-R>"}, {1, "<ALT-L>"},
        {1, "<ESC>n"}, {1, "<ESC>"}, {8, "a"}, {3, "Z"}, {3, " "}, {1, "\xFE"}, {1, "<F9>"},
        {4, "NAME<ENTER>"}, {3, "3<ENTER>"}, {2, "F7<ENTER>"}, {2, "0<ENTER>"}, {2, "NOTE<ENTER>"},
        {1, "9<ENTER>"}, {2, "QTY * 2<ENTER>X<ENTER><375>6<ENTER>1<ENTER>"},
        {1, "@A AMOUNT + 1<ENTER><ENTER><ENTER><ENTER>"}, {1, "@C NAME + CITY<ENTER>C<ENTER><375>250<ENTER>"},
        {1, "LEFT(NOTE, 4)<ENTER>L<ENTER><375>40<ENTER>"}, {1, "NOSUCH<ENTER>x"},
        {1, "QTY + 1<ENTER><ESC>"}, {1, "QTY + 1<ENTER>Q<ENTER><ESC><ESC>"},
        // Edges: column 250, the last of 55 lines, fields at the line's end.
        {2, Repeat("{CR}", 8)}, {2, Repeat("<ENTER>", 12)}, {1, "<ALT-T>" + Repeat("<ENTER>", 30)},
        {2, Repeat("{CR}", 8) + Repeat("<LEFT>", 3) + "STATE<ENTER>"},
        {1, Repeat("{CR}", 8) + Repeat("<LEFT>", 20) + "NOTE<ENTER>"},
        {1, "<ALT-T>" + Repeat("{CR}", 8) + "q<INS>rs<ALT-F>"},
        // Edits right after and inside the field just placed.
        {3, "<LEFT><LEFT><LEFT>"}, {2, "<ALT-T><LEFT><LEFT>x<ALT-F>"}, {2, "<ALT-T><INS>"},
        {2, "<ALT-T><LEFT><LEFT><LEFT><INS>yz<INS><ALT-F>"}, {1, "<ALT-T><LEFT><LEFT><LEFT><BS><ALT-F>"},
        {3, "<ALT-F>ZIP<ENTER><ALT-T><LEFT>Q<ALT-F><LEFT><LEFT><LEFT>NOTE<ENTER>"},
        {1, "<F10>"}, {1, "<ALT-P>"}, {1, "<ESC>y"},
    };
    return t;
}

// Splits the decoded key bytes into single keys: a 0 byte announces an extended key whose scan
// code follows, and other bytes are characters. The bytes 'a', 0, 77 give two keys, ch 'a' and
// then ch 0 with scan 77.
std::vector<plat::RawKey> RawKeys(const std::string& queueBytes) {
    std::vector<plat::RawKey> out;
    for (size_t i = 0; i < queueBytes.size(); ++i) {
        plat::RawKey k;
        if (queueBytes[i] == 0 && i + 1 < queueBytes.size()) {
            k.ch = 0;
            // The increment consumes the scan code; without it the code would be typed again as a
            // character.
            k.scan = (unsigned char)queueBytes[++i];
        } else {
            // The cast keeps codes above 127 positive: 0xFE becomes 254 even where char is signed.
            k.ch = (unsigned char)queueBytes[i];
        }
        out.push_back(k);
    }
    return out;
}

// Turns the first upTo keys back into notation for the failure message. Extended keys go to
// EncodeKeyName as 256 plus the scan code, which keeps them apart from characters with the same
// number.
std::string KeyNames(const std::vector<plat::RawKey>& keys, size_t upTo) {
    std::string s;
    for (size_t i = 0; i < upTo && i < keys.size(); ++i)
        s += EncodeKeyName(keys[i].ch == 0 ? 256 + keys[i].scan : keys[i].ch);
    return s;
}

// The six cells of a number on the status line, a blank in front and blanks behind: 22 gives " 22
// ". The padding makes leftover digits of a longer number show up as a difference.
std::string StatusValue(int n) {
    std::string s = " " + std::to_string(n);
    s.resize(6, ' ');
    return s;
}

class EditorProperty : public EditorTest {
protected:
    // Throws instead of using a gtest assertion, which would only leave the helper and let the
    // editor go on typing into a broken design.
    void Fail(const std::string& what) { throw Broken(what); }

    // Expects c >= 1, since it looks at the cell to the left; CheckDesign skips column 0 before
    // calling.
    void CheckGridCode(int code, int line, int c, const GridRow& row) {
        const int db = edtest::kFields, formulas = d.FormulaCount();
        // 1000 is the record number, 1001 to 1007 are the database fields, and 2001 onward the
        // formula fields in use. With one formula field 2001 is valid and 2002 is not, so a
        // placement that outlives its formula slot is caught.
        const bool start = (code >= 1000 && code <= 1000 + db) || (code >= 2001 && code <= 2000 + formulas);
        if (!start && (code < 0 || code > 255))
            Fail("bad code " + std::to_string(code) + " at " + std::to_string(line) + "," + std::to_string(c));
        // A database field (or the record number) never takes more cells
        // than its length; a formula field's length can be changed later.
        if (code >= 1000 && code <= 1000 + db && PlacementWidth(row, c) > ca.fieldLength[size_t(code - 1000)])
            Fail("field " + std::to_string(code - 1000) + " wider than its length at " + std::to_string(line) + "," +
                 std::to_string(c));
        // Each continuation needs a field start or another continuation on its left. As the row is
        // checked from left to right, this ties every tail cell back to a start.
        if (code == kCellContinuation) {
            const int before = row[size_t(c - 1)];
            if (c == 1 || !(before == kCellContinuation || IsFieldStart(before)))
                Fail("stray continuation at " + std::to_string(line) + "," + std::to_string(c));
        }
    }

    // Goes over the whole grid and not just the lines in use, so that cells left behind by a
    // deleted line or written past an edge are found.
    void CheckDesign() {
        if (d.detailLineCount < 1 || d.detailLineCount > kMaxDetailLines) Fail("line count");
        for (int l = 0; l <= kMaxDetailLines; ++l) {
            const GridRow& row = d.detail[size_t(l)];
            for (int c = 0; c < kGridColumns; ++c) {
                const int code = row[size_t(c)];
                // Row 0, column 0, the last column and the lines below the last one in use must
                // hold 0; a blank stored as 32 counts as written here.
                if (l == 0 || l > d.detailLineCount || c == 0 || c == kGridColumns - 1) {
                    if (code != 0)
                        Fail("written outside the lines in use at " + std::to_string(l) + "," + std::to_string(c));
                    continue;
                }
                CheckGridCode(code, l, c, row);
            }
            // The running width may be larger than the text needs, but not smaller: NAME placed at
            // column 1 fills 20 cells and leaves a width of 22, which passes.
            if (l >= 1 && l <= d.detailLineCount && LastUsedColumn(row) > d.reportWidth)
                Fail("working width " + std::to_string(d.reportWidth) + " below line " + std::to_string(l));
        }
        for (int r = 0; r <= kHeadingRows; ++r)
            for (int c = 0; c < kGridColumns; ++c) {
                // Headings hold plain characters only, so a field start or another code above 255
                // is an error here.
                const int code = d.heading[size_t(r)][size_t(c)];
                if ((r == 0 || c == 0 || c == kGridColumns - 1) && code != 0) Fail("heading written outside");
                if (code < 0 || code > 255) Fail("heading code " + std::to_string(code));
            }
        if (d.reportWidth < 0 || d.reportWidth > kMaxColumns) Fail("working width out of range");
        if (edtest::kFields + d.FormulaCount() > kMaxTotalFields) Fail("too many fields");
        for (const FormulaField& f : d.formulas) {
            if (f.length < 1 || f.length > kMaxColumns) Fail("formula length " + std::to_string(f.length));
            if (f.name.size() != 12) Fail("formula name not 12 characters");
        }
        if (int(d.title1.size()) > kMaxTitleLength || int(d.title2.size()) > kMaxTitleLength) Fail("title");
        // Trying a formula can raise the common area's field count for a while; it has to be back
        // at the database's own count whenever the editor waits for a key.
        if (ca.fieldCount != edtest::kFields) Fail("field count left raised");
    }

    void CheckEditorState() {
        const LayoutEditor& e = editor;
        if (e.cursorLine < 1 || e.cursorLine > d.detailLineCount) Fail("cursor line");
        if (e.cursorColumn < 1 || e.cursorColumn > kMaxColumns) Fail("cursor column");
        // The window moves sideways in whole steps from column 1, so its left column less 1 is a
        // multiple of kWindowStep.
        if ((e.windowLeft - 1) % kWindowStep != 0 || e.windowLeft < 1 || e.windowLeft > 241) Fail("window left");
        // Near the right edge the window is cut short: with its left at 241 and a last column of
        // 250, it shows 10 columns.
        if (e.windowRight != std::min(e.windowLeft + kWindowColumns - 1, kMaxColumns)) Fail("window right");
        if (e.cursorColumn < e.windowLeft || e.cursorColumn > e.windowRight) Fail("cursor column outside the window");
        if (e.windowTop < 1 || e.cursorLine < e.windowTop || e.cursorLine > e.windowTop + kWindowLines - 1)
            Fail("cursor line outside the window");
        if (e.headingRow < 1 || e.headingRow > kHeadingRows) Fail("heading row");
    }

    // The window shows the design (unless a question or box covers it).
    void CheckScreen() {
        const std::string all = plat::ScreenAsUtf8();
        // A question on the screen hides part of the window, so the comparison is left out for
        // this wait; the design and the editor state have been checked by then.
        if (all.find("this line (Y/N)?") != std::string::npos || all.find("Exit to Report Menu") != std::string::npos)
            return;
        const LayoutEditor& e = editor;
        const int width = e.windowRight - e.windowLeft + 1;
        for (int i = 0; i < kWindowLines; ++i) {
            const int line = e.windowTop + i;
            std::string want;
            if (line <= d.detailLineCount) {
                // The text is cut at windowLeft without subtracting 1, because position 0 of the
                // string belongs to the unused column 0.
                want = DetailLineText(d.detail[size_t(line)]).substr(size_t(e.windowLeft), size_t(width));
                const std::string number = std::to_string(line) + " ";
                if (Screen(11 + i, 1, int(number.size())) != number) Fail("line number of line " + number);
            } else {
                want = std::string(size_t(width), ' ');
                if (Screen(11 + i, 1, 3) != "   ") Fail("line number below the last line");
            }
            if (Screen(11 + i, 5, width) != want)
                Fail("screen row " + std::to_string(11 + i) + " differs from line " + std::to_string(line) +
                     "\nshown: " + Screen(11 + i, 5, width) + "\nline:  " + want + "\n" + all);
        }
        for (int r = 1; r <= kHeadingRows; ++r) {
            std::string want;
            for (int c = e.windowLeft; c <= e.windowRight; ++c) {
                const int code = d.heading[size_t(r)][size_t(c)];
                // An unwritten 0 and a stored blank look the same on the screen, so both are
                // expected as a space.
                want += code == 0 ? ' ' : char(code);
            }
            std::string shown = Screen(6 + r, 5, width);
            // The field list box covers the right part of the first heading row; the 51 cells
            // still compared are screen columns 5 to 55.
            if (r == 1 && e.fieldListShown) {
                want = want.substr(0, 51);
                shown = shown.substr(0, 51);
            }
            if (shown != want) Fail("heading row " + std::to_string(r) + " differs\n" + all);
        }
        if (e.workingState != kTitleSection && Screen(18, 52, 6) != StatusValue(d.reportWidth))
            Fail("working width shown " + Screen(18, 52, 6));
    }

    // The order matters: CheckScreen uses the line count and the window columns to index rows and
    // cut strings, and the two checks before it have confirmed their ranges.
    void Check() {
        CheckDesign();
        CheckEditorState();
        CheckScreen();
    }

    // Writes the design to report file text, reads it into a cleared design and compares both. Its
    // assertions only return from this method, so the caller has to ask HasFatalFailure.
    void ExpectSameAfterSaveAndLoad() {
        ReportDesign saved = d;
        // Works on a copy, with the width computed from the contents in place of the running
        // width, which can be too large after edits.
        ComputeReportWidth(saved);
        const std::string text = FormatReportFile(saved);
        ReportDesign loaded;
        ClearDesign(loaded);
        ASSERT_NO_THROW(ParseReportFile(text, loaded, edtest::kFields)) << text;
        EXPECT_EQ(FormatReportFile(loaded), text);
        EXPECT_EQ(loaded.title1, saved.title1);
        EXPECT_EQ(loaded.title2, saved.title2);
        ASSERT_EQ(loaded.detailLineCount, saved.detailLineCount);
        for (int l = 1; l <= saved.detailLineCount; ++l) {
            const int last = LastUsedColumn(saved.detail[size_t(l)]);
            for (int c = 1; c <= kMaxColumns; ++c) {
                const int a = saved.detail[size_t(l)][size_t(c)], b = loaded.detail[size_t(l)][size_t(c)];
                // Blanks after the last used column are not expected back: a trailing 32 may
                // return as 0, but a visible character there would fail.
                if (c <= last)
                    ASSERT_EQ(a, b) << "line " << l << " column " << c;
                else
                    ASSERT_TRUE(b == 0 && IsBlankCell(a)) << "line " << l << " column " << c;
            }
        }
        for (int r = 1; r <= kHeadingRows; ++r)
            for (int c = 1; c <= kMaxColumns; ++c) {
                const int a = saved.heading[size_t(r)][size_t(c)], b = loaded.heading[size_t(r)][size_t(c)];
                // Heading cells are compared up to the report width; beyond it the original must
                // already be blank, or saving would have lost text.
                if (c <= saved.reportWidth)
                    ASSERT_EQ(a, b) << "heading " << r << " column " << c;
                else
                    ASSERT_TRUE(b == 0 && IsBlankCell(a)) << "heading " << r << " column " << c;
            }
        ASSERT_EQ(loaded.FormulaCount(), saved.FormulaCount());
        for (int m = 0; m < saved.FormulaCount(); ++m) {
            const FormulaField &a = saved.formulas[size_t(m)], &b = loaded.formulas[size_t(m)];
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.length, b.length);
            EXPECT_EQ(a.type, b.type);
            EXPECT_EQ(a.decimals, b.decimals);
            EXPECT_EQ(a.formula, b.formula);
        }
    }
};

}  // namespace

TEST_F(EditorProperty, RandomKeysKeepTheDesignWhole) {
    const std::vector<Choice> table = KeyTable();
    int placements = 0, formulas = 0, lines = 0, farRight = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Every other sequence stays clear of column 250: there the running
        // width stays low enough for room to be made on the lines.
        std::vector<int> weights;
        // Even seeds give the {CR} entries weight 0 and odd seeds keep the table as it stands. The
        // weights stay in table order, because the drawn index is used on the table itself.
        for (const Choice& c : table)
            weights.push_back(seed % 2 == 0 && c.keys.find("{CR}") != std::string::npos ? 0 : c.weight);
        // Seeded with the loop number, so a reported seed gives the same keys again with the same
        // standard library; the results of discrete_distribution may differ between libraries.
        std::mt19937 random(seed);
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        std::string typed;
        // Draws 250 table entries, which makes more than 250 keys, as many entries hold several.
        for (int i = 0; i < 250; ++i) typed += edtest::Keys(table[pick(random)].keys);

        // The editor and the design are globals that outlive a sequence, so both are reset before
        // each seed.
        editor = LayoutEditor{};
        d = ReportDesign{};
        ClearDesign(d);
        auto* backend = new CheckingBackend;
        backend->keys = RawKeys(typed);
        backend->check = [this] { Check(); };
        plat::SetBackend(backend);
        bool first = true;
        try {
            // Keys such as F10 can end the editor in mid-sequence. It is then entered again on the
            // same design, until the backend runs out of keys and its exception leaves the loop.
            for (;;) {
                RunLayoutEditor(first ? EditorEntry::NewDesign : EditorEntry::EditDesign);
                first = false;
            }
        } catch (const plat::HeadlessKeysExhausted&) {
        } catch (const Broken& e) {
            FAIL() << "seed " << seed << ": " << e.what() << "\nafter the keys "
                   << KeyNames(backend->keys, backend->next);
        }
        ExpectSameAfterSaveAndLoad();
        // Stops at the first seed whose round trip fails, before later sequences bury the message.
        if (HasFatalFailure()) return;

        for (int l = 1; l <= d.detailLineCount; ++l)
            for (int c = 1; c <= kMaxColumns; ++c)
                if (IsFieldStart(d.detail[size_t(l)][size_t(c)])) {
                    ++placements;
                    // Counts starts beyond column 200, to show that the odd seeds do place fields
                    // near the right edge.
                    if (c > 200) ++farRight;
                }
        formulas += d.FormulaCount();
        lines = std::max(lines, d.detailLineCount);
    }
    // The sequences reached what they are meant to exercise.
    EXPECT_GT(placements, 20);
    // These totals cover the final designs of the 40 seeds. They guard against a changed key table
    // that no longer places anything, where the checks would pass on empty designs.
    EXPECT_GT(formulas, 3);
    EXPECT_GT(farRight, 0);
    // Equality is enough, since CheckDesign already rejects more lines than the maximum; at least
    // one sequence has to end with a full design.
    EXPECT_EQ(lines, kMaxDetailLines);
}
