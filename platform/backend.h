// Presentation and input backends. Selected once at start by InitPlatform.
#pragma once
#include <string>
#include "platform/keyboard.h"

namespace kx::plat {

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool Poll(RawKey& key) = 0;
    virtual void Idle() = 0;               // nothing pressed: wait a little / end script
    virtual void Present() = 0;            // show screen memory now
    virtual void Suspend() = 0;            // restore the terminal (transfer, shell, exit)
    virtual void Resume() = 0;             // take the terminal again after a shell
    virtual void Tone(int hz, double ticks) = 0;
    virtual void ConsoleWrite(const std::string& bytes) = 0;
    virtual bool Headless() const = 0;
};

Backend& CurrentBackend();
void SetBackend(Backend* backend);  // takes ownership

// Terminal backend (ncursesw). Throws SuiteError with a clear message when the
// terminal is smaller than 80x25, unless the program runs inside a session:
// then, and whenever the window shrinks later, it shows a one-line notice,
// delivers no keys until the window is large enough and redraws then.
Backend* MakeTerminalBackend(bool mono, bool insideSession);
Backend* MakeHeadlessBackend();
// The headless backend reads its keys at once, so that the keys file a
// transfer handed over is gone even if the program ends before a key.
void HeadlessTakeOverKeys();

// Test hooks of the headless backend: append keys (queue encoding: one byte,
// or 0 followed by the scan code) and read back the recorded tones.
void HeadlessFeedKeys(const std::string& queueBytes);
// A stop after the keys fed so far, as "<WAIT>" in a script: polls see no
// key until a wait for a key passes it.
void HeadlessFeedWait();
void HeadlessClearKeys();
std::string HeadlessTones();  // "hz ticks\n" per tone since the last clear
void HeadlessClearTones();
// When set, a used-up script in IdleWait throws instead of ending the
// process, so in-process tests can see a wait for a key that never comes.
struct HeadlessKeysExhausted {};
void HeadlessThrowWhenExhausted(bool on);

}  // namespace kx::plat
