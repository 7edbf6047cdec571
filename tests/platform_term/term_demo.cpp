// Draws CP437 characters in every colour and echoes the decoded keys, for
// trying the terminal backend by hand and for the pseudo-terminal tests.
//   kx-term-demo [--mono] [--bench] [--session]
// KX_DEMO_LOG=FILE appends "ch scan" for every key. Ctrl-G sounds a warning
// tone, Ctrl-B a key click, F2 opens a shell, Ctrl-C ends.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"

using namespace kx::plat;

namespace {

// Rows and columns count from 1. The cursor is moved as a side effect, so callers that care where
// it rests must set it again afterwards.
void Put(int row, int col, const std::string& bytes, uint8_t attr) {
    SetCursorPos(row, col);
    WriteText(bytes, attr);
}

void DrawDemo() {
    SetScreenColor(0x07);
    ClearScreen();
    // One corner, 78 bars and one corner fill exactly 80 columns.
    Put(1, 1, "\xc9" + std::string(78, '\xcd') + "\xbb", 0x1F);
    for (int r = 2; r <= 8; ++r) {
        Put(r, 1, "\xba" + std::string(78, ' ') + "\xba", 0x1F);
    }
    Put(9, 1, "\xc8" + std::string(78, '\xcd') + "\xbc", 0x1F);
    Put(2, 3, "\x10 Kestrix terminal check \x11", 0x1E);
    Put(3, 3, "\xda\xc4\xc2\xc4\xbf \xb0\xb1\xb2\xdb \xdc\xdf\xdd\xde \xfe \x18\x19\x1a\x1b \x01\x02\x03\x04\x05\x06", 0x1F);
    Put(4, 3, "\xc3\xc4\xc5\xc4\xb4 \x80\x81\x82\x83 \x9b\x9c\x9d \xe0\xe1\xe3\xe4 \xf1\xf2\xf3\xf6\xf8\xfb\xfd \x7f", 0x1F);
    Put(5, 3, "\xc0\xc4\xc1\xc4\xd9 \x0e\x0f\x13\x14\x15\x16\x17\x1c\x1d\x1e\x1f \x07\x08\x09\x0a\x0b\x0c", 0x1F);
    // The NUL is added as a single char, since inside the literal it would end the string and lose
    // the bracket.
    Put(6, 3, std::string("cell 0 is blank:[") + '\0' + "]", 0x1F);
    // The low four bits hold the foreground and the next three the background: bg 1 with fg 14
    // gives 0x1E, at row 12, column 57.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) Put(11 + bg, 1 + fg * 4, " Ab ", uint8_t(fg + 16 * bg));
    // Bit 7 is set on top of the background: bg 4 gives 0xCF.
    for (int bg = 0; bg < 8; ++bg) Put(19, 1 + bg * 4, " Hi ", uint8_t(0x80 | (bg << 4) | 0x0F));
    Put(19, 34, "<- attribute bit 7", 0x07);
    Put(24, 1, "Keys echo on row 22. Ins: cursor shape  Del: cursor  F2: shell  Ctrl-C: end", 0x70);
    SetCursorPos(22, 1);
}

}  // namespace

int main(int argc, char** argv) {
    bool mono = false, bench = false, session = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--mono") mono = true;
        if (a == "--bench") bench = true;
        if (a == "--session") session = true;  // as a program started by a transfer
    }
    // The options are parsed first because start-up needs them. On failure nothing has been drawn
    // and the exit status is 2.
    if (!InitPlatform(StartOptions{mono, session})) return 2;
    std::string logPath = GetEnv("KX_DEMO_LOG");
    // The file is opened and closed for every line, so a test reading it meanwhile sees each line
    // at once. Without a path, or if opening fails, the line is dropped.
    auto log = [&](const std::string& line) {
        if (logPath.empty()) return;
        if (std::FILE* f = std::fopen(logPath.c_str(), "a")) {
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    };
    DrawDemo();
    if (bench) {
        RawKey k;
        auto t0 = std::chrono::steady_clock::now();
        int got = 0;
        // PollKey returns true for a key, so got counts the keys taken during the timing.
        for (int i = 0; i < 1000000; ++i) got += PollKey(k);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        log("bench " + std::to_string(s) + " " + std::to_string(got) + "\n");
        ExitProgram(0);
    }
    // Written only after drawing; the terminal tests wait for it before they type.
    log("ready\n");
    bool block = false, visible = true;
    for (;;) {
        RawKey k;
        if (!PollKey(k)) {
            IdleWait();
            continue;
        }
        // Ctrl-C arrives as character 3 and leaves before the echo and the log, so it is never
        // logged.
        if (k.ch == 3) break;
        char text[80];
        std::snprintf(text, sizeof text, "key ch=%3d scan=%3d", k.ch, k.scan);
        // The text takes 19 columns for values up to three digits; the spaces wipe leftovers of a
        // longer one.
        Put(22, 1, std::string(text) + std::string(20, ' '), 0x0A);
        SetCursorPos(22, 22);
        // Logged before the key acts, so F2 shows up in the log while its shell is still open.
        log(std::to_string(k.ch) + " " + std::to_string(k.scan) + "\n");
        // A ch of 0 marks a key without a character, known by its scan code alone.
        if (k.ch == 0 && k.scan == 82) {
            block = !block;
            if (block)
                SetCursorShape(4, 9);
            else
                SetCursorShape(6, 7);
        }
        // The assignment flips the flag and passes on the new value, so the first Del hides the
        // cursor.
        if (k.ch == 0 && k.scan == 83) SetCursorVisible(visible = !visible);
        if (k.ch == 7) Tone(700, 1);
        if (k.ch == 2) Tone(500, 0.25);
        if (k.ch == 0 && k.scan == 60) RunShell();
    }
    ExitProgram(0);
}
