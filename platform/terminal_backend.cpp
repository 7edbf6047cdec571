// Terminal backend: screen memory shown through ncursesw, keys read as bytes
// from standard input and decoded by termkeys.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <langinfo.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/termkeys.h"

namespace kx::plat {

namespace {

constexpr int kEscDelayMs = 25;      // a lone ESC is the Esc key after this
constexpr int kPollGapMs = 3;        // Poll reads the terminal at most this often
constexpr int kPresentGapMs = 30;    // and redraws at most this often
constexpr int kIdleWaitMs = 20;      // Idle waits this long for input
constexpr int kBellGapMs = 150;      // the two halves of a warning beep ring once

volatile sig_atomic_t resizePending = 0;

void OnWinch(int) { resizePending = 1; }

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool TerminalSize(int& rows, int& cols) {
    winsize ws{};
    for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
        if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            rows = ws.ws_row;
            cols = ws.ws_col;
            return true;
        }
    }
    return false;
}

bool TooSmall(int rows, int cols) { return rows < kRows || cols < kCols; }

std::string SizeNotice(int rows, int cols) {
    return "Please make the window at least " + std::to_string(kCols) + "x" + std::to_string(kRows) +
           " (it is " + std::to_string(cols) + "x" + std::to_string(rows) + ")";
}

[[noreturn]] void RefuseSize(int rows, int cols) {
    KX_THROW(errDiskNotReady, "kx: the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                                  "; the Kestrix utilities need at least " + std::to_string(kCols) +
                                  " columns and " + std::to_string(kRows) + " rows");
}

// The wide-character API needs a UTF-8 character type; numbers and collation
// stay in the "C" locale so that formatting and parsing do not change.
void UseUtf8Ctype() {
    auto isUtf8 = [] {
        const char* cs = nl_langinfo(CODESET);
        return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
    };
    if (std::setlocale(LC_CTYPE, "") && isUtf8()) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) && isUtf8()) return;
    // No UTF-8 at all: keep byte classification plain rather than some 8-bit set.
    std::setlocale(LC_CTYPE, "C");
}

const char* StringCap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

class TerminalBackend : public Backend {
public:
    ~TerminalBackend() override {
        Suspend();
        if (screen_) delscreen(screen_);
    }

    void Start(bool mono, bool insideSession) {
        int rows = 0, cols = 0;
        bool sized = TerminalSize(rows, cols);
        if (sized && TooSmall(rows, cols) && !insideSession) RefuseSize(rows, cols);

        UseUtf8Ctype();
        struct sigaction sa{};
        sa.sa_handler = OnWinch;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGWINCH, &sa, nullptr);  // no SA_RESTART: a resize wakes Idle

        use_env(TRUE);
        use_tioctl(TRUE);  // the kernel's window size wins over LINES and COLUMNS
        screen_ = newterm(nullptr, stdout, stdin);
        if (!screen_) {
            const char* term = getenv("TERM");
            KX_THROW(errDiskNotReady, std::string("kx: cannot use the terminal (TERM=") + (term ? term : "") + ")");
        }
        set_term(screen_);
        active_ = true;
        if (!sized && TooSmall(LINES, COLS) && !insideSession) {
            int r = LINES, c = COLS;
            Suspend();
            RefuseSize(r, c);
        }
        small_ = TooSmall(LINES, COLS);
        raw();  // Ctrl-C, Ctrl-Q, Ctrl-S and Ctrl-Z are keys of the suite
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        meta(stdscr, TRUE);
        typeahead(-1);  // input is read here, not by curses; never cut a refresh short

        mono_ = mono || !has_colors();
        if (!has_colors()) SetMonochrome(true);
        if (!mono_) SetUpColors();
        setShape_ = StringCap("Ss");
        resetShape_ = StringCap("Se");
        full_ = true;
    }

    bool Poll(RawKey& key) override {
        if (keys_.empty() || small_) {
            if (!active_) return false;
            int64_t now = CoarseMillis();
            if (!resizePending && !inputGate_.Due(now)) return false;
            ReadInput(0);
            if (presentGate_.Due(now)) Present();
            if (small_) keys_.clear();  // typed blind, at a screen that is not shown
            if (keys_.empty()) return false;
        }
        key = keys_.front();
        keys_.pop_front();
        return true;
    }

    void Idle() override {
        if (small_) keys_.clear();
        if (!keys_.empty()) return;
        Present();
        if (!active_) {
            poll(nullptr, 0, kIdleWaitMs);  // no terminal to watch; do not spin
            return;
        }
        int wait = kIdleWaitMs;
        if (!pending_.empty()) {
            int left = int(lastByteMs_ + kEscDelayMs - CoarseMillis()) + 1;
            wait = std::max(0, std::min(wait, left));
        }
        ReadInput(wait);
        inputGate_.Reset();
    }

    void Present() override {
        if (!active_) return;
        if (resizePending) HandleResize();
        presentGate_.Due(CoarseMillis());
        if (small_) {
            ShowSizeNotice();
            return;
        }
        uint64_t gen = ScreenGeneration();
        int top = 0, bottom = 0;
        GetCursorShape(top, bottom);
        bool block = bottom - top >= 2;
        bool visible = CursorVisible();
        int row = CursorRow(), col = CursorCol();
        if (!full_ && gen == gen_ && row == row_ && col == col_ && visible == visible_ && block == block_)
            return;

        int rows = std::min(kRows, LINES), cols = std::min(kCols, COLS);
        for (int r = 0; r < rows; ++r) {
            bool changed = full_;
            for (int c = 0; c < kCols; ++c) {
                Cell cell = GetCell(r + 1, c + 1);
                if (cell.ch != shadow_[r][c].ch || cell.attr != shadow_[r][c].attr) {
                    shadow_[r][c] = cell;
                    changed = true;
                }
            }
            if (!changed) continue;
            cchar_t line[kCols + 1];
            for (int c = 0; c < cols; ++c) {
                const Cell& cell = shadow_[r][c];
                wchar_t wc[2] = {cell.ch == 0 ? L' ' : wchar_t(Cp437ToUnicode(cell.ch)), 0};
                attr_t attrs = A_NORMAL;
                short pair = 0;
                Rendition(cell.attr, attrs, pair);
                setcchar(&line[c], wc, attrs, pair, nullptr);
            }
            mvadd_wchnstr(r, 0, line, cols);
        }

        if (visible != visible_ || block != block_ || full_) {
            if (setShape_) {
                curs_set(visible ? 1 : 0);
                if (visible) putp_sp(screen_, tparm(const_cast<char*>(setShape_), block ? 1 : 3));
                std::fflush(stdout);  // putp goes through stdio, not the curses buffer
            } else {
                curs_set(visible ? (block ? 2 : 1) : 0);
            }
        }
        move(std::clamp(row, 1, rows) - 1, std::clamp(col, 1, cols) - 1);
        refresh();
        gen_ = gen;
        row_ = row;
        col_ = col;
        visible_ = visible;
        block_ = block;
        full_ = false;
    }

    void Suspend() override {
        if (!active_ || suspending_) return;
        suspending_ = 1;
        if (resetShape_) {
            putp_sp(screen_, resetShape_);
            std::fflush(stdout);
        }
        endwin();
        active_ = false;
        suspending_ = 0;
    }

    void Resume() override {
        if (active_ || !screen_) return;
        active_ = true;
        resizePending = 1;  // the size may have changed meanwhile
        clearok(curscr, TRUE);
        full_ = true;
        Present();
    }

    void Tone(int hz, double) override {
        if (hz == 500 || !active_) return;  // key clicks stay silent
        int64_t now = CoarseMillis();
        if (now - lastBellMs_ < kBellGapMs) return;
        lastBellMs_ = now;
        beep();
    }

    // Screen memory already holds the text; showing it now is what ordinary
    // console output looks like.
    void ConsoleWrite(const std::string&) override { Present(); }

    bool Headless() const override { return false; }

private:
    void SetUpColors() {
        start_color();
        colors16_ = COLORS >= 16 && COLOR_PAIRS >= 256;
        int n = colors16_ ? 16 : 8;
        if (COLOR_PAIRS < n * n) {
            mono_ = true;
            return;
        }
        for (int bg = 0; bg < n; ++bg)
            for (int fg = 0; fg < n; ++fg) {
                int pair = PairOf(fg, bg);
                if (pair == 0) continue;  // pair 0 is grey on black already
                init_pair(short(pair), ColorOf(fg), ColorOf(bg));
            }
    }

    short ColorOf(int pc) const { return short(kCursesColor[pc & 7] + (pc & 8)); }
    // Grey on black (7 + 16 * 0) lands on the fixed pair 0.
    int PairOf(int fg, int bg) const { return bg * (colors16_ ? 16 : 8) + (fg ^ 7); }

    void Rendition(uint8_t attr, attr_t& attrs, short& pair) const {
        int fg = attr & 15, bg = (attr >> 4) & 7;
        if (mono_) {
            if (bg != 0) attrs |= A_REVERSE;
            if (fg & 8) attrs |= A_BOLD;
            if (bg == 0 && (fg & 7) == 1) attrs |= A_UNDERLINE;
            return;
        }
        if (colors16_) {
            if (attr & 0x80) bg |= 8;  // bright background rather than blink
        } else if (fg & 8) {
            attrs |= A_BOLD;
            fg &= 7;
        }
        pair = short(PairOf(fg, bg));
    }

    void HandleResize() {
        resizePending = 0;
        int rows = 0, cols = 0;
        if (TerminalSize(rows, cols)) resizeterm(rows, cols);
        small_ = TooSmall(LINES, COLS);
        noticeShown_ = false;
        clearok(curscr, TRUE);
        erase();
        full_ = true;
    }

    // While the window is too small: one line asking for a larger one; the
    // screen is drawn whole again once it is large enough.
    void ShowSizeNotice() {
        if (noticeShown_) return;
        const std::string text = SizeNotice(LINES, COLS);
        erase();
        mvaddnstr(0, 0, text.c_str(), std::max(0, COLS));
        curs_set(0);
        refresh();
        noticeShown_ = true;
        visible_ = false;
        full_ = true;
    }

    void ReadInput(int waitMs) {
        if (resizePending) {
            HandleResize();
            Present();
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        int r = poll(&pfd, 1, waitMs);
        if (r > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[512];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0) {
                pending_.append(buf, size_t(n));
                lastByteMs_ = CoarseMillis();
            } else if (n == 0 || (pfd.revents & (POLLHUP | POLLERR))) {
                // The terminal has gone: end as on a hang-up.
                Suspend();
                raise(SIGHUP);
                ExitProgram(128 + SIGHUP);  // SIGHUP was ignored
            }
        }
        if (resizePending) {
            HandleResize();
            Present();
        }
        Decode();
    }

    void Decode() {
        bool final = CoarseMillis() - lastByteMs_ >= kEscDelayMs;
        size_t at = 0;
        while (at < pending_.size()) {
            RawKey key;
            size_t used = 0;
            TermInput r = DecodeTermKey(std::string_view(pending_).substr(at), final, key, used);
            if (r == TermInput::Incomplete) break;
            if (r == TermInput::Key) keys_.push_back(key);
            at += used;
        }
        pending_.erase(0, at);
    }

    SCREEN* screen_ = nullptr;
    bool active_ = false;
    volatile sig_atomic_t suspending_ = 0;
    bool mono_ = false;
    bool colors16_ = false;
    const char* setShape_ = nullptr;
    const char* resetShape_ = nullptr;

    Cell shadow_[kRows][kCols];
    bool small_ = false;        // the window is below 80x25 (inside a session only)
    bool noticeShown_ = false;  // the size notice is on the terminal
    bool full_ = true;
    uint64_t gen_ = 0;
    int row_ = 0, col_ = 0;
    bool visible_ = false, block_ = false;

    std::deque<RawKey> keys_;
    std::string pending_;
    int64_t lastByteMs_ = 0;
    int64_t lastBellMs_ = -kBellGapMs;
    PollGate inputGate_{kPollGapMs};
    PollGate presentGate_{kPresentGapMs};
};

}  // namespace

Backend* MakeTerminalBackend(bool mono, bool insideSession) {
    auto backend = std::make_unique<TerminalBackend>();
    backend->Start(mono, insideSession);
    return backend.release();
}

}  // namespace kx::plat
