// Sound keys: the Double Metaphone primary code per word.
#include "search/soundkey.h"

#include <initializer_list>

namespace kx::csrch {

namespace {

// One word under encoding: its letters and the code built so far.
class Word {
public:
    // Padded with blanks, as the published code pads it, so that a rule may
    // look past the end ("BACH", "JOSE").
    explicit Word(std::string_view w) : w_(std::string(w) + "     "), last_(int(w.size()) - 1) {
        // Judged once on the whole word, since rules at any position ask for it: in WAGNER the W
        // makes GN sound as KN and keeps the final R, which gives AKNR.
        slavoGermanic_ = w.find('W') != std::string_view::npos || w.find('K') != std::string_view::npos ||
                         w.find("CZ") != std::string_view::npos || w.find("WITZ") != std::string_view::npos;
    }

    // Positions before the start or past the padding read as '\0', which matches no letter, so
    // rules may look at neighbours without checking the range.
    char At(int i) const { return i >= 0 && size_t(i) < w_.size() ? w_[size_t(i)] : '\0'; }
    // True when one of texts stands at i.
    bool Is(int i, std::initializer_list<std::string_view> texts) const {
        // At the start of a word rules ask for i - 2 or i - 4. Such a text cannot stand there, and
        // a negative index must not be turned into a size_t.
        if (i < 0) return false;
        for (std::string_view t : texts)
            if (size_t(i) + t.size() <= w_.size() && std::string_view(w_).substr(size_t(i), t.size()) == t) return true;
        return false;
    }
    // Y counts as a vowel throughout.
    bool Vowel(int i) const {
        switch (At(i)) {
            case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y': return true;
            default: return false;
        }
    }
    // The blank in "VAN " and "VON " asks for a word that ends there: VAN alone matches through
    // its padding, VANCE does not.
    bool Germanic() const { return Is(0, {"VAN ", "VON ", "SCH"}); }

    std::string Encode();

private:
    int C(int i);  // the letter C at i; returns the next position
    int G(int i);
    int S(int i);

    std::string w_;
    int last_;
    bool slavoGermanic_;
    std::string code_;
};

// The rules run from the special to the general and the first that fits returns, so their order
// matters: CHIA has to be tried before CH, and CCIA before CC.
int Word::C(int i) {
    // Various Germanic -ACH-
    if (i > 1 && !Vowel(i - 2) && Is(i - 1, {"ACH"}) && At(i + 2) != 'I' &&
        (At(i + 2) != 'E' || Is(i - 2, {"BACHER", "MACHER"}))) {
        code_ += 'K';
        return i + 2;
    }
    if (i == 0 && Is(i, {"CAESAR"})) {
        code_ += 'S';
        return i + 2;
    }
    // CHIANTI gives KNT, where the general CH rule would start it with X.
    if (Is(i, {"CHIA"})) {
        code_ += 'K';
        return i + 2;
    }
    if (Is(i, {"CH"})) {
        // MICHAEL gives MKL.
        if (i > 0 && Is(i, {"CHAE"})) {
            code_ += 'K';
            return i + 2;
        }
        // Greek roots: chorus, chemistry
        if (i == 0 && (Is(i + 1, {"HARAC", "HARIS"}) || Is(i + 1, {"HOR", "HYM", "HIA", "HEM"})) &&
            !Is(0, {"CHORE"})) {
            code_ += 'K';
            return i + 2;
        }
        // The blank in the last list is the padding, so a CH that ends the word after A, O, U or E
        // is hard. CHRIS is hard through the R that follows, and CHORE, shut out above, gets X.
        if (Germanic() || Is(i - 2, {"ORCHES", "ARCHIT", "ORCHID"}) || Is(i + 2, {"T", "S"}) ||
            ((Is(i - 1, {"A", "O", "U", "E"}) || i == 0) &&
             Is(i + 2, {"L", "R", "N", "M", "B", "H", "F", "V", "W", " "}))) {
            code_ += 'K';
        } else if (i > 0) {
            // MCHUGH gives MK: the CH is hard after MC, and G then drops the GH.
            code_ += Is(0, {"MC"}) ? 'K' : 'X';
        } else {
            code_ += 'X';
        }
        return i + 2;
    }
    if (Is(i, {"CZ"}) && !Is(i - 2, {"WICZ"})) {
        code_ += 'S';
        return i + 2;
    }
    // Takes the first C of CCI in one step, so FOCACCIA ends in X and not in a K and an S: FKX.
    if (Is(i + 1, {"CIA"})) {
        code_ += 'X';
        return i + 3;
    }
    if (Is(i, {"CC"}) && !(i == 1 && At(0) == 'M')) {
        if (Is(i + 2, {"I", "E", "H"}) && !Is(i + 2, {"HU"})) {
            // ACCIDENT sounds both letters and gives AKSTNT, while BACCI gives PX.
            if ((i == 1 && At(i - 1) == 'A') || Is(i - 1, {"UCCEE", "UCCES"}))
                code_ += "KS";
            else
                code_ += 'X';
            return i + 3;
        }
        code_ += 'K';
        return i + 2;
    }
    if (Is(i, {"CK", "CG", "CQ"})) {
        code_ += 'K';
        return i + 2;
    }
    if (Is(i, {"CI", "CE", "CY"})) {
        code_ += 'S';
        return i + 2;
    }
    code_ += 'K';
    if (Is(i + 1, {" C", " Q", " G"})) return i + 3;
    // Passes over a second letter of the same sound, but not over a C before E or I, which has a
    // sound of its own.
    if (Is(i + 1, {"C", "K", "Q"}) && !Is(i + 1, {"CE", "CI"})) return i + 2;
    return i + 1;
}

// GH is settled first, because its H would otherwise be read as a letter on its own. As in C, the
// first rule that fits wins.
int Word::G(int i) {
    if (At(i + 1) == 'H') {
        if (i > 0 && !Vowel(i - 1)) {
            code_ += 'K';
            return i + 2;
        }
        if (i == 0) {
            code_ += At(i + 2) == 'I' ? 'J' : 'K';
            return i + 2;
        }
        // Parker's rule: hugh, bough, broughton
        if ((i > 1 && Is(i - 2, {"B", "H", "D"})) || (i > 2 && Is(i - 3, {"B", "H", "D"})) ||
            (i > 3 && Is(i - 4, {"B", "H"})))
            return i + 2;
        if (i > 2 && At(i - 1) == 'U' && Is(i - 3, {"C", "G", "L", "R", "T"}))
            code_ += 'F';  // laugh, tough
        else if (At(i - 1) != 'I')
            code_ += 'K';
        return i + 2;
    }
    if (At(i + 1) == 'N') {
        // A GN right after an initial vowel keeps both sounds, as in AGNES. Elsewhere the G is
        // silent, unless EY follows or the word is marked slavoGermanic_.
        if (i == 1 && Vowel(0) && !slavoGermanic_)
            code_ += "KN";
        else if (!Is(i + 2, {"EY"}) && At(i + 1) != 'Y' && !slavoGermanic_)
            code_ += 'N';
        else
            code_ += "KN";
        return i + 2;
    }
    // The L is coded here together with the G, so both are passed over: TAGLIARO gives TKLR.
    if (Is(i + 1, {"LI"}) && !slavoGermanic_) {
        code_ += "KL";
        return i + 2;
    }
    // These beginnings are hard: GIBSON gives KPSN. GEORGE is not among them and falls through to
    // the soft rule, which gives JRJ.
    if (i == 0 && (At(i + 1) == 'Y' || Is(i + 1, {"ES", "EP", "EB", "EL", "EY", "IB", "IL", "IN", "IE", "EI", "ER"}))) {
        code_ += 'K';
        return i + 2;
    }
    // Has to stand before the soft rule, which would take each of these too. BERGER gives PRKR;
    // DANGER is excepted and goes on to become TNJR.
    if ((Is(i + 1, {"ER"}) || At(i + 1) == 'Y') && !Is(0, {"DANGER", "RANGER", "MANGER"}) && !Is(i - 1, {"E", "I"}) &&
        !Is(i - 1, {"RGY", "OGY"})) {
        code_ += 'K';
        return i + 2;
    }
    if (Is(i + 1, {"E", "I", "Y"}) || Is(i - 1, {"AGGI", "OGGI"})) {
        code_ += Germanic() || Is(i + 1, {"ET"}) ? 'K' : 'J';
        return i + 2;
    }
    code_ += 'K';
    return At(i + 1) == 'G' ? i + 2 : i + 1;
}

int Word::S(int i) {
    if (Is(i - 1, {"ISL", "YSL"})) return i + 1;  // island, carlysle
    if (i == 0 && Is(i, {"SUGAR"})) {
        code_ += 'X';
        return i + 1;
    }
    if (Is(i, {"SH"})) {
        code_ += Is(i + 1, {"HEIM", "HOEK", "HOLM", "HOLZ"}) ? 'S' : 'X';
        return i + 2;
    }
    if (Is(i, {"SIO", "SIA"}) || Is(i, {"SIAN"})) {
        code_ += 'S';
        return i + 3;
    }
    // Only S is coded and the next letter is left to the main loop, so SMITH gives SM0. A Z after
    // the S is part of the same sound and is passed over.
    if ((i == 0 && Is(i + 1, {"M", "N", "L", "W"})) || Is(i + 1, {"Z"})) {
        code_ += 'S';
        return Is(i + 1, {"Z"}) ? i + 2 : i + 1;
    }
    if (Is(i, {"SC"})) {
        if (At(i + 2) == 'H') {
            // SCHOOL is sounded SK and gives SKL; SCHENKER takes X and gives XNKR. Any other SCH
            // is X, as in SCHMIDT, XMT.
            if (Is(i + 3, {"OO", "ER", "EN", "UY", "ED", "EM"})) {
                code_ += Is(i + 3, {"ER", "EN"}) ? "X" : "SK";
                return i + 3;
            }
            code_ += 'X';
            return i + 3;
        }
        code_ += Is(i + 2, {"I", "E", "Y"}) ? "S" : "SK";
        return i + 3;
    }
    // French: resnais, artois
    if (!(i == last_ && Is(i - 2, {"AI", "OI"}))) code_ += 'S';
    return Is(i + 1, {"S", "Z"}) ? i + 2 : i + 1;
}

// Walks the word from left to right and appends to code_. The code is not cut to a fixed length.
// Each Word is good for one call, since code_ is not emptied here.
std::string Word::Encode() {
    const int n = last_ + 1;
    int i = 0;
    // The first letter of these pairs is silent, so the walk starts at the second: KNIGHT gives
    // NT.
    if (Is(0, {"GN", "KN", "PN", "WR", "PS"})) i = 1;
    if (At(0) == 'X') {
        code_ += 'S';  // Xavier
        i = 1;
    }
    // The next position after a letter that counts once when doubled.
    auto twice = [&](int at, char c) { return At(at + 1) == c ? at + 2 : at + 1; };
    // Each case moves i on by at least one, so the loop ends. A rule may leave i beyond n, as its
    // last letters can lie in the padding.
    while (i < n) {
        const char ch = At(i);
        switch (ch) {
            case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
                // A vowel counts only at the start, and all of them as A, so EVANS and IVANS share
                // AFNS.
                if (i == 0) code_ += 'A';
                ++i;
                break;
            case 'B':
                code_ += 'P';
                i = twice(i, 'B');
                break;
            case 'C': i = C(i); break;
            case 'D':
                // EDGE gives AJ with a soft G, EDGAR gives ATKR with a hard one.
                if (Is(i, {"DG"})) {
                    if (Is(i + 2, {"I", "E", "Y"})) {
                        code_ += 'J';
                        i += 3;
                    } else {
                        code_ += "TK";
                        i += 2;
                    }
                } else if (Is(i, {"DT", "DD"})) {
                    code_ += 'T';
                    i += 2;
                } else {
                    code_ += 'T';
                    ++i;
                }
                break;
            case 'F':
                code_ += 'F';
                i = twice(i, 'F');
                break;
            case 'G': i = G(i); break;
            case 'H':
                // H sounds only before a vowel, and then only at the start or after another vowel.
                // In JOHN it adds nothing: JN.
                if ((i == 0 || Vowel(i - 1)) && Vowel(i + 1)) {
                    code_ += 'H';
                    i += 2;
                } else {
                    ++i;
                }
                break;
            case 'J':
                if (Is(i, {"JOSE"}) || Is(0, {"SAN "})) {
                    // The blank after JOSE is the padding, so JOSE alone takes H and gives HS,
                    // while JOSEPH keeps J and gives JSF.
                    code_ += (i == 0 && At(i + 4) == ' ') || Is(0, {"SAN "}) ? 'H' : 'J';
                    ++i;
                    break;
                }
                if (i == 0) {
                    code_ += 'J';
                } else if (Vowel(i - 1) && !slavoGermanic_ && (At(i + 1) == 'A' || At(i + 1) == 'O')) {
                    code_ += 'J';
                } else if (i == last_) {
                    code_ += 'J';
                } else if (!Is(i + 1, {"L", "T", "K", "S", "N", "M", "B", "Z"}) && !Is(i - 1, {"S", "K", "L"})) {
                    code_ += 'J';
                }
                i = twice(i, 'J');
                break;
            case 'K':
                code_ += 'K';
                i = twice(i, 'K');
                break;
            case 'L':
                if (At(i + 1) == 'L') {
                    // Spanish -illo, -illa: the primary code keeps the L
                    i += 2;
                } else {
                    ++i;
                }
                code_ += 'L';
                break;
            case 'M':
                code_ += 'M';
                // The B of a final UMB, or of UMBER, is silent and is passed over with the M: DUMB
                // gives TM, PLUMBER gives PLMR.
                i = (Is(i - 1, {"UMB"}) && (i + 1 == last_ || Is(i + 2, {"ER"}))) || At(i + 1) == 'M' ? i + 2 : i + 1;
                break;
            case 'N':
                code_ += 'N';
                i = twice(i, 'N');
                break;
            case 'P':
                if (At(i + 1) == 'H') {
                    code_ += 'F';
                    i += 2;
                } else {
                    code_ += 'P';
                    // A B after P is not sounded: CAMPBELL gives KMPL.
                    i = Is(i + 1, {"P", "B"}) ? i + 2 : i + 1;
                }
                break;
            case 'Q':
                code_ += 'K';
                i = twice(i, 'Q');
                break;
            case 'R':
                // French -ier at the end: silent in the primary code
                if (!(i == last_ && !slavoGermanic_ && Is(i - 2, {"IE"}) && !Is(i - 4, {"ME", "MA"}))) code_ += 'R';
                i = twice(i, 'R');
                break;
            case 'S': i = S(i); break;
            case 'T':
                if (Is(i, {"TION"}) || Is(i, {"TIA", "TCH"})) {
                    code_ += 'X';
                    i += 3;
                } else if (Is(i, {"TH"}) || Is(i, {"TTH"})) {
                    // The digit 0 stands for the sound of TH. Before OM or AM the TH is a plain T,
                    // so THOMAS gives TMS.
                    code_ += Is(i + 2, {"OM", "AM"}) || Germanic() ? 'T' : '0';
                    i += 2;
                } else {
                    code_ += 'T';
                    i = Is(i + 1, {"T", "D"}) ? i + 2 : i + 1;
                }
                break;
            case 'V':
                code_ += 'F';
                i = twice(i, 'V');
                break;
            case 'W':
                if (Is(i, {"WR"})) {
                    code_ += 'R';
                    i += 2;
                    break;
                }
                // W leaves a code of its own only at the start, where it counts as a vowel.
                // Further on it is silent, except in the endings below.
                if (i == 0 && (Vowel(i + 1) || Is(i, {"WH"}))) code_ += 'A';
                if ((i == last_ && Vowel(i - 1)) || Is(i - 1, {"EWSKI", "EWSKY", "OWSKI", "OWSKY"}) || Is(0, {"SCH"})) {
                    ++i;
                    break;
                }
                // Takes all four letters at once, so that C or T and Z are not coded again:
                // FILIPOWICZ gives FLPTS.
                if (Is(i, {"WICZ", "WITZ"})) {
                    code_ += "TS";
                    i += 4;
                    break;
                }
                ++i;
                break;
            case 'X':
                // The final X of French endings is silent: BREAUX gives PR.
                if (!(i == last_ && (Is(i - 3, {"IAU", "EAU"}) || Is(i - 2, {"AU", "OU"})))) code_ += "KS";
                i = Is(i + 1, {"C", "X"}) ? i + 2 : i + 1;
                break;
            case 'Z':
                if (At(i + 1) == 'H') {
                    code_ += 'J';
                    i += 2;
                } else {
                    code_ += 'S';
                    i = twice(i, 'Z');
                }
                break;
            // Blanks and whatever else is not a capital letter add nothing.
            default: ++i; break;
        }
    }
    return code_;
}

// CP437's accented letters as their plain ones (0 for none); Ç as S, the
// way Double Metaphone reads it.
char PlainLetter(unsigned char c) {
    // One entry for each of the 38 codes in the range, found by its distance from 0x80. The places
    // of the signs must stay filled, or the letters after them would shift.
    static const char kFrom80[] =
        "SUEAAAASEEEIIIAAEEEOOOUUYOUSSSSSAIOUNN";  // 0x80..0xA5
    if (c >= 'a' && c <= 'z') return char(c - 32);
    if (c >= 'A' && c <= 'Z') return char(c);
    if (c >= 0x80 && c <= 0xA5) {
        const char p = kFrom80[c - 0x80];
        // 0x9B..0x9F are currency signs and ƒ, not letters
        return c >= 0x9B && c <= 0x9F ? '\0' : p;
    }
    if (c == 0xE1) return 'S';  // ß
    return '\0';
}

// Drops the P of MPS and MPT, silent in Thompson and Simpson: Double
// Metaphone would keep Thompson (TMPSN) apart from Thomson (TMSN).
void DropSilentP(std::string& w) {
    // Begins at 1 and stops before the last letter, so both neighbours exist. After an erase the
    // index steps back, because the next letter has moved into the place of the P.
    for (size_t i = 1; i + 1 < w.size(); ++i)
        if (w[i] == 'P' && w[i - 1] == 'M' && (w[i + 1] == 'S' || w[i + 1] == 'T')) w.erase(i--, 1);
}

}  // namespace

// Expects capital letters: small ones are skipped and leave the code empty. DropSilentP is not
// applied here, so codes can differ from those in AppendSoundKey.
std::string DoubleMetaphone(std::string_view word) { return Word(word).Encode(); }

// Adds one field to key, which may already hold others. Each word becomes its code and a blank,
// each run of digits "#", the digits and a blank: "12 Smith St" adds "#12 SM0 ST " and the end
// mark. Exactly n bytes are read, so text needs no terminator.
void AppendSoundKey(std::string& key, const char* text, int n) {
    std::string word;
    auto endWord = [&] {
        // Several separators in a row end a word only once.
        if (word.empty()) return;
        DropSilentP(word);
        key += Word(word).Encode();
        key += ' ';
        word.clear();
    };
    for (int i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= '0' && c <= '9') {
            // A digit ends the word before it, so B12 becomes "P #12 ". The "#" keeps a number
            // apart from the 0 that stands for TH.
            endWord();
            key += '#';
            while (i < n && text[i] >= '0' && text[i] <= '9') key += text[i++];
            key += ' ';
            // The digit loop already stands on the next character; the step at the end would pass
            // over it.
            continue;
        }
        const char p = PlainLetter(c);
        if (p != '\0') {
            // Letters gather here until something ends the word. An apostrophe inside a word is
            // left out without ending it, so O'Brien is coded as one word, APRN.
            word += p;
        } else if (c != '\'' || word.empty()) {
            endWord();
        }
        ++i;
    }
    // Text that ends in a letter has no separator after it, so the last word is closed here.
    endWord();
    // Marks the end of the field even when it is empty, so that "Smith" followed by an empty field
    // differs from an empty field followed by "Smith".
    key += '\x01';
}

}  // namespace kx::csrch
