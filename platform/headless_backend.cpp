// Headless backend: keys from a script, no terminal; for tests and automation.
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

// A key script is a UTF-8 text: characters that exist in CP437 become
// their CP437 byte; bytes that are not UTF-8 are taken as CP437 already.
// Line breaks are ignored.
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

class HeadlessBackend : public Backend {
public:
    bool Poll(RawKey& key) override {
        LoadScript();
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
        pos_ = 0;
        keys_ += bytes;
    }
    void Clear() {
        loaded_ = true;
        keys_.clear();
        pos_ = 0;
    }
    std::string Remaining() {
        LoadScript();
        return keys_.substr(pos_);
    }
    std::string tones_;
    bool throwWhenExhausted_ = false;

private:
    void LoadScript() {
        if (loaded_) return;
        loaded_ = true;
        bool ok = false;
        // Keys left by the previous program of a transfer chain come first
        // (already decoded); otherwise the script named by KESTRIX_KEYS.
        std::string rest = GetEnv("KESTRIX_KEYS_DECODED");
        if (!rest.empty()) {
            keys_ = ReadWholeFile(rest, ok);
            std::remove(rest.c_str());
            SetEnv("KESTRIX_KEYS_DECODED", "");
            return;
        }
        std::string path = GetEnv("KESTRIX_KEYS");
        if (path.empty()) return;
        std::string text = ReadWholeFile(path, ok);
        keys_ = DecodeKeyScript(ScriptToCp437(text));
    }
    bool loaded_ = false;
    std::string keys_;
    size_t pos_ = 0;
};

HeadlessBackend* AsHeadless() { return dynamic_cast<HeadlessBackend*>(&CurrentBackend()); }

}  // namespace

Backend* MakeHeadlessBackend() { return new HeadlessBackend(); }

void HeadlessFeedKeys(const std::string& queueBytes) {
    if (auto* h = AsHeadless()) h->Feed(queueBytes);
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
