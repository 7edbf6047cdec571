// Headless backend: keys from a script, no terminal; for tests and automation.
#include <cctype>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace kx::plat {

std::string DecodeKeyScript(const std::string& text);  // keyboard.cpp

namespace {

std::string ReadWholeFile(const std::string& path, bool& ok) {
    std::string data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ok = f != nullptr;
    if (!f) return data;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
    return data;
}

// KESTRIX_TRACE names a file that gets the screen at every key a program
// takes and every tone (TraceKeyTaken).
void AppendToTrace(const std::string& text) {
    const std::string path = GetEnv("KESTRIX_TRACE");
    if (path.empty()) return;
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// A line with the cursor, the 25 rows of characters, then each row's
// attributes in hex.
std::string TracedScreen() {
    char head[64];
    std::snprintf(head, sizeof head, "--- key; cursor %d %d %s\n", CursorRow(), CursorCol(),
                  CursorVisible() ? "shown" : "hidden");
    std::string out = head + ScreenAsUtf8();
    static const char kHex[] = "0123456789abcdef";
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
            const uint8_t a = GetCell(r, c).attr;
            out += kHex[a >> 4];
            out += kHex[a & 15];
        }
        out += '\n';
    }
    return out;
}

}  // namespace

std::string ScriptToCp437(const std::string& text) {
    std::string out;
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0, n = text.size();
    while (i < n) {
        if (p[i] == '\n' || p[i] == '\r') {
            ++i;
            continue;
        }
        if (p[i] < 0x80) {
            out += char(p[i++]);
            continue;
        }
        char32_t cp = 0;
        size_t used = DecodeUtf8(p + i, n - i, cp);
        int c = (used == kUtf8Invalid || used == kUtf8Incomplete) ? -1 : UnicodeToCp437(cp);
        if (c < 0) {
            out += char(p[i++]);
        } else {
            out += char(c);
            i += used;
        }
    }
    return out;
}

namespace {

// "<WAIT>" of a script, any case: a stop that polls do not pass.
size_t FindWait(const std::string& text, size_t from) {
    for (size_t i = text.find('<', from); i != std::string::npos; i = text.find('<', i + 1)) {
        if (i + 6 > text.size() || text[i + 5] != '>') continue;
        std::string name = text.substr(i + 1, 4);
        for (auto& c : name) c = char(std::toupper((unsigned char)c));
        if (name == "WAIT") return i;
    }
    return std::string::npos;
}

// Keys handed to the next program of a transfer: the key bytes, with 0xFF
// doubled and a wait written as 0xFF 0x00.
constexpr char kEscape = char(0xFF);

class HeadlessBackend : public Backend {
public:
    // Reads the script (and removes the keys a transfer handed over) now.
    void TakeOver() { LoadScript(); }
    bool Poll(RawKey& key) override {
        LoadScript();
        // A wait is passed only by a blocking read (Idle); polls see no key.
        if (WaitHere()) return false;
        if (pos_ >= keys_.size()) return false;
        unsigned char b = keys_[pos_++];
        if (b == 0 && pos_ < keys_.size()) {
            key.ch = 0;
            key.scan = (unsigned char)keys_[pos_++];
        } else {
            key.ch = b;
            key.scan = 0;
        }
        return true;
    }
    void Idle() override {
        LoadScript();
        if (WaitHere()) {
            waits_.erase(waits_.begin());
            return;
        }
        if (pos_ < keys_.size()) return;
        if (throwWhenExhausted_) throw HeadlessKeysExhausted{};
        // The script is used up and the program waits for a key.
        ExitProgram(3);
    }
    void Present() override {}
    void Suspend() override {}
    void Resume() override {}
    void Tone(int hz, double ticks) override {
        char line[64];
        std::snprintf(line, sizeof line, "%d %g\n", hz, ticks);
        tones_ += line;
        AppendToTrace(std::string("tone ") + line);
        std::string path = GetEnv("KESTRIX_TONES");
        if (!path.empty()) {
            if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
                std::fputs(line, f);
                std::fclose(f);
            }
        }
    }
    void ConsoleWrite(const std::string&) override {}
    bool Headless() const override { return true; }

    void Feed(const std::string& bytes) {
        LoadScript();
        keys_.erase(0, pos_);
        for (auto& w : waits_) w -= pos_;
        pos_ = 0;
        keys_ += bytes;
    }
    void FeedWait() {
        Feed(std::string());
        waits_.push_back(keys_.size());
    }
    void Clear() {
        loaded_ = true;
        keys_.clear();
        waits_.clear();
        pos_ = 0;
    }
    std::string Remaining() {
        LoadScript();
        std::string out;
        size_t w = 0;
        for (size_t i = pos_; i <= keys_.size(); ++i) {
            while (w < waits_.size() && waits_[w] <= i) {
                if (waits_[w] == i) out += {kEscape, char(0)};
                ++w;
            }
            if (i == keys_.size()) break;
            if (keys_[i] == kEscape) out += kEscape;
            out += keys_[i];
        }
        return out;
    }
    std::string tones_;
    bool throwWhenExhausted_ = false;

private:
    bool WaitHere() const { return !waits_.empty() && waits_.front() <= pos_; }

    // The transfer form back into keys and waits.
    void LoadRemaining(const std::string& data) {
        for (size_t i = 0; i < data.size(); ++i) {
            if (data[i] == kEscape && i + 1 < data.size()) {
                ++i;
                if (data[i] == 0) {
                    waits_.push_back(keys_.size());
                    continue;
                }
            }
            keys_ += data[i];
        }
    }

    // The script's keys, decoded piece by piece between its waits.
    void LoadScriptText(const std::string& text) {
        size_t from = 0;
        for (size_t at = FindWait(text, 0); at != std::string::npos; at = FindWait(text, from)) {
            keys_ += DecodeKeyScript(text.substr(from, at - from));
            waits_.push_back(keys_.size());
            from = at + 6;
        }
        keys_ += DecodeKeyScript(text.substr(from));
    }

    void LoadScript() {
        if (loaded_) return;
        loaded_ = true;
        bool ok = false;
        // Keys left by the previous program of a transfer chain come first
        // (already decoded); otherwise the script named by KESTRIX_KEYS.
        std::string rest = GetEnv("KESTRIX_KEYS_DECODED");
        if (!rest.empty()) {
            LoadRemaining(ReadWholeFile(rest, ok));
            std::remove(rest.c_str());
            SetEnv("KESTRIX_KEYS_DECODED", "");
            return;
        }
        std::string path = GetEnv("KESTRIX_KEYS");
        if (path.empty()) return;
        std::string text = ReadWholeFile(path, ok);
        LoadScriptText(ScriptToCp437(text));
    }
    bool loaded_ = false;
    std::string keys_;
    std::deque<size_t> waits_;  // positions in keys_ where a wait stands, ascending
    size_t pos_ = 0;
};

HeadlessBackend* AsHeadless() { return dynamic_cast<HeadlessBackend*>(&CurrentBackend()); }

}  // namespace

void TraceKeyTaken() { AppendToTrace(TracedScreen()); }

Backend* MakeHeadlessBackend() { return new HeadlessBackend(); }

void HeadlessTakeOverKeys() {
    if (auto* h = AsHeadless()) h->TakeOver();
}

void DiscardHandedOverKeys() {
    const std::string rest = GetEnv("KESTRIX_KEYS_DECODED");
    if (rest.empty()) return;
    std::remove(rest.c_str());
    SetEnv("KESTRIX_KEYS_DECODED", "");
}

void HeadlessFeedKeys(const std::string& queueBytes) {
    if (auto* h = AsHeadless()) h->Feed(queueBytes);
}
void HeadlessFeedWait() {
    if (auto* h = AsHeadless()) h->FeedWait();
}
void HeadlessClearKeys() {
    if (auto* h = AsHeadless()) h->Clear();
}
std::string HeadlessTones() {
    auto* h = AsHeadless();
    return h ? h->tones_ : std::string();
}
void HeadlessClearTones() {
    if (auto* h = AsHeadless()) h->tones_.clear();
}
void HeadlessThrowWhenExhausted(bool on) {
    if (auto* h = AsHeadless()) h->throwWhenExhausted_ = on;
}

std::string RemainingScriptKeys() {
    auto* h = AsHeadless();
    return h ? h->Remaining() : std::string();
}

}  // namespace kx::plat
