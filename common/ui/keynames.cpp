/*
 * Translates between single key codes and the bracketed notation used in recordings. Encoding
 * turns one code into text. Decoding walks a whole text, hands what stands between "<" and ">" to
 * DecodeName and writes the resulting code as queue bytes. Both directions treat a code of 256 or
 * more as 256 plus a scan code, and both depend on the order of kAltLetterOrder, so a change to
 * one side needs the matching change in the other.
 */
#include "common/ui/keynames.h"

#include <cctype>
#include <cstring>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"

namespace kx {

// Position is meaning here: 1-10, 11-19, 20-26 and 27-38 are four runs of consecutive scan codes.
// AltPositionOfScan and the Alt branch of DecodeName hold the run limits as numbers, so letters
// cannot be moved or added without changing both.
const char kAltLetterOrder[] = "QWERTYUIOPASDFGHJKLZXCVBNM1234567890-=";

namespace {

struct NamedKey {
    const char* name;  // three characters, blank-padded
    int value;
};

// The lookup compares exactly three characters, so shorter names need their blanks. Several names
// may share a value (ENT, RET and CR are all 13), but a repeated name would never get past its
// first entry.
const NamedKey kKeyNameTable[] = {
    {"ACK", 6},   {"DOW", 336}, {"NUL", 0},   {"BAC", 8},   {"END", 335}, {"PGD", 337},
    {"BEE", 7},   {"ENQ", 5},   {"PGU", 329}, {"BEL", 7},   {"ENT", 13},  {"RET", 13},
    {"BS ", 8},   {"EOT", 4},   {"RIG", 333}, {"BTA", 271}, {"ESC", 27},  {"RS ", 30},
    {"CR ", 13},  {"ETX", 3},   {"SI ", 15},  {"DEL", 339}, {"FF ", 12},  {"SO ", 14},
    {"FOR", 12},  {"HOM", 327}, {"SOH", 1},   {"INS", 338}, {"LEF", 331}, {"STX", 2},
    {"LF ", 10},  {"LIN", 10},  {"TAB", 9},   {"UP ", 328}, {"}  ", 125},
};

// Scan code of the Alt combination at position p (1-based) of the order.
int AltPositionOfScan(int scan) {
    // The result is the 1-based position for a scan code, with 0 for a scan that is no Alt
    // combination. Scan 30 gives 11, the "A" of kAltLetterOrder.
    if (scan >= 16 && scan <= 25) return scan - 15;
    if (scan >= 30 && scan <= 38) return scan - 19;
    if (scan >= 44 && scan <= 50) return scan - 24;
    if (scan >= 120 && scan <= 131) return scan - 93;
    return 0;
}

// Queue encoding: F1, code 315, becomes the bytes 0 and 59, while Enter stays the single byte 13.
// Two bytes can carry codes up to 511, the limit DecodeName keeps for numbers.
void AppendKeyBytes(std::string& out, int code) {
    if (code >= 256) {
        out += char(0);
        out += char(code - 256);
    } else {
        out += char(code);
    }
}

// The search resumes behind the inserted text, so a replacement is not replaced again. An empty
// from would match at every position and never end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// Key code of a bracketed name, or -1 when it cannot be decoded.
int DecodeName(const std::string& bracketed) {
    // Case and surrounding blanks do not count in a name: "< enter >" and "<ENTER>" give the same
    // code.
    std::string name;
    TrimBoth(UpperAscii(bracketed), name);
    if (name.empty()) return -1;
    if (std::isdigit((unsigned char)name[0])) {
        long v = 0;
        for (char c : name) {
            if (!std::isdigit((unsigned char)c)) break;
            v = v * 10 + (c - '0');
            // Stops long before v could overflow; anything this large is refused below anyway.
            if (v > 100000) break;
        }
        // Numbers above 255 are the unnamed extended keys the encoder writes
        // as 256 + scan code; replaying them as such keeps a recording exact.
        return v <= 511 ? int(v) : -1;
    }
    bool alt = false, ctrl = false, shift = false;
    if (name.compare(0, 3, "ALT") == 0) {
        alt = true;
        // Drops the prefix and the one character behind it, whatever that is, so "ALT-M" and "ALT
        // M" both leave "M". A prefix with nothing after it leaves an empty name, which is refused
        // below.
        name = name.size() > 4 ? name.substr(4) : "";
    } else if (name.compare(0, 4, "CTRL") == 0) {
        ctrl = true;
        name = name.size() > 5 ? name.substr(5) : "";
    } else if (name.compare(0, 5, "SHIFT") == 0) {
        shift = true;
        name = name.size() > 6 ? name.substr(6) : "";
    } else if ((unsigned char)name[0] == (unsigned char)ca.ctrlPrefixChar) {
        ctrl = true;
        name = name.substr(1);
    }
    if (name.empty()) return -1;
    if (ctrl && name.size() == 1) {
        int c = (unsigned char)name[0];
        // Inverse of the "<CTRL-" form in EncodeKeyName: "A" is 65 and gives 1, "_" is 95 and
        // gives 31.
        return (c >= 64 && c <= '_') ? c - 64 : -1;
    }
    if (alt && name.size() == 1) {
        // strchr also finds the terminating zero, hence the extra test for a zero character.
        const char* p = std::strchr(kAltLetterOrder, name[0]);
        if (!p || name[0] == 0) return -1;
        int pos = int(p - kAltLetterOrder) + 1;
        // Undoes AltPositionOfScan and adds 256. "M" is at position 26, so 280 + 26 = 306, which
        // is 256 + scan code 50.
        if (pos <= 10) return 271 + pos;
        if (pos <= 19) return 275 + pos;
        if (pos <= 26) return 280 + pos;
        return 349 + pos;
    }
    // Names such as "FF" and "FOR" pass this test too; they are not all digits, so k stays 0 and
    // they go on to the table. F11 and above also fall through and find no entry there.
    if (name[0] == 'F' && name.size() >= 2 && name.size() <= 3) {
        bool digits = true;
        for (size_t i = 1; i < name.size(); ++i) digits = digits && std::isdigit((unsigned char)name[i]);
        int k = digits ? std::atoi(name.c_str() + 1) : 0;
        if (k >= 1 && k <= 10) {
            if (shift) return 339 + k;
            if (ctrl) return 349 + k;
            if (alt) return 359 + k;
            return 314 + k;
        }
    }
    // Both names begin with "PAG", so they must be told apart before the name is cut to three
    // characters.
    ReplaceAll(name, "PAGE DOWN", "PGD");
    ReplaceAll(name, "PAGE UP", "PGU");
    // Shift-Tab has a code of its own, 271, which the table holds under BTA.
    if (shift && name.compare(0, 3, "TAB") == 0) name = "BTA";
    ReplaceAll(name, "ENTER", "ENT");
    std::string key = name.substr(0, 3);
    key.resize(3, ' ');
    for (const auto& e : kKeyNameTable)
        if (key == e.name) return e.value;
    return -1;
}

}  // namespace

std::string EncodeKeyName(int code) {
    // Must come before the printable range: a bare "}" would be read back as Enter.
    if (code == '}') return "<}>";
    if (code >= 32 && code <= 254) return std::string(1, char(code));
    switch (code) {
        case 7: return "<BELL>";
        case 8: return "<BS>";
        case 9: return "<TAB>";
        case 10: return "<LF>";
        case 12: return "<FF>";
        case 13: return "<ENTER>";
        case 27: return "<ESC>";
        default: break;
    }
    // Reached by control codes without a name above; code 1 becomes "<CTRL-A>". Enter is also
    // Ctrl-M, but the switch has already named it.
    if (code >= 0 && code < 32) return std::string("<CTRL-") + char(code + 64) + ">";
    if (code < 256) return "<" + std::to_string(code) + ">";
    int scan = code - 256;
    // Scan 50 gives position 26, index 25 of the order, and so "<ALT-M>".
    if (int p = AltPositionOfScan(scan)) return std::string("<ALT-") + kAltLetterOrder[p - 1] + ">";
    if (scan >= 59 && scan <= 68) return "<F" + std::to_string(scan - 58) + ">";
    if (scan >= 84 && scan <= 93) return "<SHIFT-F" + std::to_string(scan - 83) + ">";
    if (scan >= 94 && scan <= 103) return "<CTRL-F" + std::to_string(scan - 93) + ">";
    if (scan >= 104 && scan <= 113) return "<ALT-F" + std::to_string(scan - 103) + ">";
    switch (scan) {
        case 83: return "<DELETE>";
        case 80: return "<DOWN>";
        case 79: return "<END>";
        case 71: return "<HOME>";
        case 82: return "<INSERT>";
        case 75: return "<LEFT>";
        case 81: return "<PGDN>";
        case 73: return "<PGUP>";
        case 77: return "<RIGHT>";
        case 15: return "<SHIFT-TAB>";
        case 72: return "<UP>";
        default: return "<" + std::to_string(code) + ">";
    }
}

void DecodeKeyNames(std::string& text) {
    // Decoded bytes go to the output and are never scanned again, and only a
    // "}" written as such (not one decoded from "<}>") becomes Enter, so a
    // recorded "}" replays as "}".
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '<') {
            // A "<" with no ">" after it, or around a name that does not decode, is ordinary text:
            // only the "<" is copied and scanning goes on with the next character. "<FOO>"
            // therefore comes through unchanged.
            size_t close = text.find('>', i + 1);
            if (close != std::string::npos) {
                int code = DecodeName(text.substr(i + 1, close - i - 1));
                // Code 0 goes in as the prefix byte: "<NUL>" and the byte
                // after it make an extended key.
                if (code >= 0) {
                    AppendKeyBytes(out, code);
                    i = close + 1;
                    continue;
                }
            }
        }
        out += (c == '}') ? char(13) : c;
        ++i;
    }
    text = std::move(out);
}

}  // namespace kx
