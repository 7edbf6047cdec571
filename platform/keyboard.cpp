/*
 * Sends key polls and idle waits to one shared backend, and key scripts to an installed decoder.
 */
#include "platform/keyboard.h"

#include <memory>

#include "platform/backend.h"

namespace kx::plat {

namespace {
std::unique_ptr<Backend> backend;
std::function<std::string(const std::string&)> scriptDecoder;
}  // namespace

Backend& CurrentBackend() {
    if (!backend) backend.reset(MakeHeadlessBackend());
    return *backend;
}

// Takes ownership of b and deletes the previous backend, ending references from CurrentBackend;
// after null, the next use creates a headless one.
void SetBackend(Backend* b) { backend.reset(b); }

bool PollKey(RawKey& key) { return CurrentBackend().Poll(key); }
void IdleWait() { CurrentBackend().Idle(); }

void SetKeyScriptDecoder(std::function<std::string(const std::string&)> decoder) {
    scriptDecoder = std::move(decoder);
}

std::string DecodeKeyScript(const std::string& text) {
    return scriptDecoder ? scriptDecoder(text) : text;
}

}  // namespace kx::plat
