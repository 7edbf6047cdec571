// PC-style keyboard: keys arrive as (character code, scan code).
#pragma once
#include <functional>
#include <string>

namespace kx::plat {

struct RawKey {
    int ch = 0;    // 0..255; 0 for an extended key
    int scan = 0;  // PC scan code
};

// Non-blocking: true and the key when one is waiting. Cheap enough to call
// once per record of a long run.
bool PollKey(RawKey& key);

// Called by loops that wait for a key after PollKey found none: lets the
// terminal backend sleep briefly and refresh; the headless backend ends the
// program (screen dump, exit status 3) when its key script is used up.
void IdleWait();

// With KESTRIX_TRACE=FILE, appends the screen as the key a program has just
// taken found it (cursor, characters, attributes); tones go there too. Two
// builds' runs of one script are compared by their traces.
void TraceKeyTaken();

// Headless key scripts are written in the suite's key-name notation; the
// decoder (queue encoding: one byte, or 0 + scan code) is installed by the
// common layer, which owns the notation.
void SetKeyScriptDecoder(std::function<std::string(const std::string&)> decoder);
// A key script is a UTF-8 text: characters that exist in CP437 become their
// CP437 byte; bytes that are not UTF-8 are taken as CP437 already. Line
// breaks are ignored. The decoder then sees the CP437 text.
std::string ScriptToCp437(const std::string& text);

// Removes the keys file a transfer handed over (KESTRIX_KEYS_DECODED) for a
// program that ends before it starts its screen.
void DiscardHandedOverKeys();

// Pending keys of a headless script for the next program after a transfer:
// queue encoding, with 0xFF doubled and a <WAIT> of the script as 0xFF 0x00
// (the form KESTRIX_KEYS_DECODED files hold). A <WAIT> is passed only by a
// wait for a key (IdleWait); PollKey reports no key while it is next.
std::string RemainingScriptKeys();

// Unix seconds-since-midnight clock helpers live in system.h.

}  // namespace kx::plat
