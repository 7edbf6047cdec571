#include "platform/termkeys.h"

#include <time.h>

#include "platform/cp437.h"

namespace kx::plat {

namespace {

constexpr unsigned char kEsc = 0x1B;
// Longest escape sequence taken as one; longer runs are dropped as noise.
constexpr size_t kMaxSequence = 32;

struct ScanTable {
    uint8_t scan[128] = {};
    ScanTable() {
        auto row = [&](const char* keys, int first) {
            for (int i = 0; keys[i]; ++i) scan[(unsigned char)keys[i]] = uint8_t(first + i);
        };
        row("1234567890-=", 2);
        row("!@#$%^&*()_+", 2);
        row("qwertyuiop[]", 16);
        row("QWERTYUIOP{}", 16);
        row("asdfghjkl;'`", 30);
        row("ASDFGHJKL:\"~", 30);
        row("\\", 43);
        row("|", 43);
        row("zxcvbnm,./", 44);
        row("ZXCVBNM<>?", 44);
        row(" ", 57);
    }
};
const ScanTable kScans;

// Keys that terminals send as escape sequences.
enum Nav { kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kNavCount };
// Scan codes alone, with Ctrl and with Alt (the enhanced keyboard's codes).
constexpr uint8_t kNavScan[kNavCount][3] = {
    {72, 141, 152}, {80, 145, 160}, {77, 116, 157}, {75, 115, 155}, {71, 119, 151},
    {79, 117, 159}, {73, 132, 153}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
};

struct Mods {
    bool shift = false, alt = false, ctrl = false;
};

// xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Mods FromParam(int m) {
    Mods r;
    if (m >= 2) {
        int bits = m - 1;
        r.shift = bits & 1;
        r.alt = (bits & 2) || (bits & 8);
        r.ctrl = bits & 4;
    }
    return r;
}

// As the PC keyboard: Alt wins over Ctrl, Ctrl over Shift.
RawKey NavKey(Nav k, Mods m) { return {0, kNavScan[k][m.alt ? 2 : m.ctrl ? 1 : 0]}; }

RawKey FnKey(int n, Mods m) {
    if (n >= 11) {
        int base = 133 + (n - 11);
        return {0, base + (m.alt ? 6 : m.ctrl ? 4 : m.shift ? 2 : 0)};
    }
    int base = m.alt ? 104 : m.ctrl ? 94 : m.shift ? 84 : 59;
    return {0, base + n - 1};
}

// Alt with an ordinary key.
bool AltKey(unsigned char c, RawKey& key) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    int scan = c < 128 ? kScans.scan[c] : 0;
    if (scan >= 2 && scan <= 13) scan += 118;  // Alt-1 .. Alt-= are 120..131
    if (scan == 0 || scan == 57) return false;
    key = {0, scan};
    return true;
}

// Keys made of one control byte or ASCII character.
RawKey PlainKey(unsigned char c) {
    switch (c) {
        case 0: return {0, 3};
        case 8:
        case 127: return {8, 14};
        case 9: return {9, 15};
        case 10: return {10, 36};
        case 13: return {13, 28};
        case 27: return {27, 1};
        case 28: return {28, 43};
        case 29: return {29, 27};
        case 30: return {30, 7};
        case 31: return {31, 12};
        default: break;
    }
    if (c < 27) return {c, kScans.scan['a' + c - 1]};
    return {c, kScans.scan[c]};
}

// Key of a CSI u or xterm "27;mod;code~" report.
bool CodeKey(int code, Mods m, RawKey& key) {
    switch (code) {
        case 9: key = m.shift ? RawKey{0, 15} : RawKey{9, 15}; return true;
        case 13: key = m.alt ? RawKey{0, 28} : RawKey{13, 28}; return true;
        case 27: key = {27, 1}; return true;
        case 8:
        case 127: key = m.alt ? RawKey{0, 14} : RawKey{8, 14}; return true;
        default: break;
    }
    if (code < 32 || code > 126) return false;
    if (m.alt) return AltKey((unsigned char)code, key);
    if (m.ctrl) {
        int c = code | 0x20;
        if (c >= 'a' && c <= 'z') {
            key = PlainKey((unsigned char)(c - 'a' + 1));
            return true;
        }
    }
    key = PlainKey((unsigned char)code);
    return true;
}

// The final letters that CSI and SS3 sequences share.
bool LetterKey(unsigned char c, Mods m, RawKey& key) {
    switch (c) {
        case 'A': key = NavKey(kUp, m); return true;
        case 'B': key = NavKey(kDown, m); return true;
        case 'C': key = NavKey(kRight, m); return true;
        case 'D': key = NavKey(kLeft, m); return true;
        case 'H': key = NavKey(kHome, m); return true;
        case 'F': key = NavKey(kEnd, m); return true;
        case 'P': key = FnKey(1, m); return true;
        case 'Q': key = FnKey(2, m); return true;
        case 'R': key = FnKey(3, m); return true;
        case 'S': key = FnKey(4, m); return true;
        default: return false;
    }
}

struct Csi {
    int params[4] = {0, 0, 0, 0};
    int count = 0;      // parameters seen
    bool priv = false;  // '<', '=', '>' or '?' prefix (reports, not keys)
    unsigned char final = 0;
    size_t length = 0;  // bytes from the ESC through the final
};

enum class Scan { Done, Incomplete, Bad };

// Parses ESC [ params final, starting at the ESC at bytes[at]. The rxvt
// keyboard suffixes '$', '^' and '@' end a sequence too.
Scan ParseCsi(std::string_view b, size_t at, Csi& csi) {
    size_t i = at + 2;
    if (i < b.size() && (b[i] == '<' || b[i] == '=' || b[i] == '>' || b[i] == '?')) {
        csi.priv = true;
        ++i;
    }
    bool inParam = false;
    for (; i < b.size(); ++i) {
        unsigned char c = b[i];
        if (i - at >= kMaxSequence) return Scan::Bad;
        if (c >= '0' && c <= '9') {
            if (!inParam) {
                inParam = true;
                if (csi.count < 4) ++csi.count;
            }
            int& p = csi.params[csi.count - 1];
            if (p < 100000) p = p * 10 + (c - '0');
        } else if (c == ';' || c == ':') {
            if (!inParam && csi.count < 4) ++csi.count;  // empty parameter
            inParam = false;
        } else if (c == '$' || (c >= 0x40 && c <= 0x7E)) {
            csi.final = c;
            csi.length = i - at + 1;
            return Scan::Done;
        } else if (c >= 0x20 && c <= 0x2F) {
            // intermediate bytes: part of the sequence, not of a key
        } else {
            return Scan::Bad;
        }
    }
    return Scan::Incomplete;
}

bool CsiKey(const Csi& s, bool altPrefix, RawKey& key) {
    if (s.priv) return false;
    auto param = [&](int i, int dflt) { return i < s.count && s.params[i] != 0 ? s.params[i] : dflt; };
    Mods m = FromParam(param(1, 1));
    if (altPrefix) m.alt = true;
    if (LetterKey(s.final, m, key)) return true;
    switch (s.final) {
        case 'Z': key = {0, 15}; return true;
        // rxvt: shifted arrows
        case 'a': key = NavKey(kUp, m); return true;
        case 'b': key = NavKey(kDown, m); return true;
        case 'c': key = NavKey(kRight, m); return true;
        case 'd': key = NavKey(kLeft, m); return true;
        case 'u': return CodeKey(param(0, 0), m, key);
        case '~':
        case '$':
        case '^':
        case '@': break;
        default: return false;
    }
    if (s.final == '$') m.shift = true;
    if (s.final == '^') m.ctrl = true;
    if (s.final == '@') m.ctrl = m.shift = true;
    int n = param(0, 0);
    switch (n) {
        case 1:
        case 7: key = NavKey(kHome, m); return true;
        case 2: key = NavKey(kIns, m); return true;
        case 3: key = NavKey(kDel, m); return true;
        case 4:
        case 8: key = NavKey(kEnd, m); return true;
        case 5: key = NavKey(kPgUp, m); return true;
        case 6: key = NavKey(kPgDn, m); return true;
        case 11: case 12: case 13: case 14: case 15: key = FnKey(n - 10, m); return true;
        case 17: case 18: case 19: case 20: case 21: key = FnKey(n - 11, m); return true;
        case 23: case 24: key = FnKey(n - 12, m); return true;
        case 27: {  // xterm modifyOtherKeys: 27;mod;code~
            Mods um = FromParam(param(1, 1));
            if (altPrefix) um.alt = true;
            return CodeKey(param(2, 0), um, key);
        }
        default: break;
    }
    // rxvt sends Shift-F3..F10 as F13..F20.
    static constexpr int kRxvtShiftFn[][2] = {{25, 3}, {26, 4}, {28, 5}, {29, 6},
                                              {31, 7}, {32, 8}, {33, 9}, {34, 10}};
    for (auto& e : kRxvtShiftFn) {
        if (e[0] == n) {
            m.shift = true;
            key = FnKey(e[1], m);
            return true;
        }
    }
    return false;
}

// ESC O x: application-mode cursor keys, F1-F4 and keypad keys.
bool Ss3Key(unsigned char c, Mods m, RawKey& key) {
    if (LetterKey(c, m, key)) return true;
    switch (c) {
        case 'M': key = {13, 28}; return true;
        // rxvt: Ctrl with arrows
        case 'a': m.ctrl = true; key = NavKey(kUp, m); return true;
        case 'b': m.ctrl = true; key = NavKey(kDown, m); return true;
        case 'c': m.ctrl = true; key = NavKey(kRight, m); return true;
        case 'd': m.ctrl = true; key = NavKey(kLeft, m); return true;
        default: break;
    }
    if (c >= 'j' && c <= 'y') {  // keypad in application mode: * + , - . / 0-9
        key = PlainKey((unsigned char)"*+,-./0123456789"[c - 'j']);
        return true;
    }
    return false;
}

// Sequence introduced by the ESC at bytes[at] (at is 1 after an Alt ESC).
TermInput EscSequence(std::string_view b, size_t at, bool final, RawKey& key, size_t& used) {
    bool altPrefix = at > 0;
    unsigned char intro = b[at + 1];
    if (intro == '[') {
        // Linux console F1-F5: ESC [ [ A..E
        if (at + 2 < b.size() && b[at + 2] == '[') {
            if (at + 3 >= b.size()) {
                if (!final) return TermInput::Incomplete;
                used = b.size();
                return TermInput::Skipped;
            }
            unsigned char c = b[at + 3];
            used = at + 4;
            if (c < 'A' || c > 'E') return TermInput::Skipped;
            Mods m;
            m.alt = altPrefix;
            key = FnKey(c - 'A' + 1, m);
            return TermInput::Key;
        }
        Csi csi;
        switch (ParseCsi(b, at, csi)) {
            case Scan::Incomplete:
                if (!final) return TermInput::Incomplete;
                used = b.size();
                return TermInput::Skipped;
            case Scan::Bad:
                used = at + 2;
                return TermInput::Skipped;
            case Scan::Done:
                break;
        }
        used = at + csi.length;
        return CsiKey(csi, altPrefix, key) ? TermInput::Key : TermInput::Skipped;
    }
    // intro == 'O'; an optional modifier digit comes first (older xterm).
    size_t i = at + 2;
    Mods m;
    if (i < b.size() && b[i] >= '1' && b[i] <= '9') m = FromParam(b[i++] - '0');
    if (i >= b.size()) {
        if (!final) return TermInput::Incomplete;
        used = b.size();
        return TermInput::Skipped;
    }
    if (altPrefix) m.alt = true;
    used = i + 1;
    return Ss3Key(b[i], m, key) ? TermInput::Key : TermInput::Skipped;
}

// ESC at the front: a sequence, Alt with a key, or the Esc key itself.
TermInput DecodeEsc(std::string_view b, bool final, RawKey& key, size_t& used) {
    if (b.size() == 1) {
        if (!final) return TermInput::Incomplete;
        key = {27, 1};
        used = 1;
        return TermInput::Key;
    }
    unsigned char c = b[1];
    if (c == '[' || c == 'O') {
        if (b.size() == 2) {
            if (!final) return TermInput::Incomplete;
            // Nothing followed: Alt-[ or Alt-O typed.
            AltKey(c, key);
            used = 2;
            return TermInput::Key;
        }
        return EscSequence(b, 0, final, key, used);
    }
    if (c == kEsc) {
        // ESC ESC [ ... is a sequence with Alt (rxvt); otherwise two Esc keys.
        if (b.size() == 2 && !final) return TermInput::Incomplete;
        if (b.size() > 2 && (b[2] == '[' || b[2] == 'O')) {
            if (b.size() == 3) {
                if (!final) return TermInput::Incomplete;
            } else {
                TermInput r = EscSequence(b, 1, final, key, used);
                if (r != TermInput::Skipped || used > 3) return r;
            }
        }
        key = {27, 1};
        used = 1;
        return TermInput::Key;
    }
    used = 2;
    switch (c) {
        case 13: key = {0, 28}; return TermInput::Key;   // Alt-Enter
        case 8:
        case 127: key = {0, 14}; return TermInput::Key;  // Alt-Backspace
        case 9: key = {0, 165}; return TermInput::Key;   // Alt-Tab
        case ' ': key = {' ', 57}; return TermInput::Key;
        default: break;
    }
    if (c >= 1 && c <= 26) {  // Ctrl-Alt-letter counts as Alt-letter
        AltKey((unsigned char)('a' + c - 1), key);
        return TermInput::Key;
    }
    if (c < 128 && AltKey(c, key)) return TermInput::Key;
    // Not an Alt combination: the Esc key, then whatever follows.
    key = {27, 1};
    used = 1;
    return TermInput::Key;
}

}  // namespace

int AsciiScanCode(int ch) { return ch >= 0 && ch < 128 ? kScans.scan[ch] : 0; }

TermInput DecodeTermKey(std::string_view b, bool final, RawKey& key, size_t& used) {
    used = 0;
    if (b.empty()) return TermInput::Incomplete;
    auto c = (unsigned char)b[0];
    if (c == kEsc) return DecodeEsc(b, final, key, used);
    if (c < 0x80) {
        key = PlainKey(c);
        used = 1;
        return TermInput::Key;
    }
    char32_t cp = 0;
    size_t n = DecodeUtf8(reinterpret_cast<const unsigned char*>(b.data()), b.size(), cp);
    if (n == kUtf8Incomplete) {
        if (!final) return TermInput::Incomplete;
        n = kUtf8Invalid;
    }
    if (n == kUtf8Invalid) {
        used = 1;
        return TermInput::Skipped;
    }
    used = n;
    int ch = UnicodeToCp437(cp);
    // Only the PC's own upper half: glyphs of control codes would arrive as
    // Ctrl keys, and 255 reads as "no key" to the keyboard reader.
    if (ch < 128 || ch == 255) return TermInput::Skipped;
    key = {ch, 0};
    return TermInput::Key;
}

int64_t CoarseMillis() {
    timespec ts{};
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
    clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace kx::plat
