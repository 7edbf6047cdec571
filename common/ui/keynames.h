// GETINKEY: key-name notation of keys ("a", "<ENTER>", "<F3>", "<ALT-M>").
#pragma once
#include <string>

namespace kx {

// The key-name notation of one key code.
std::string EncodeKeyName(int code);
// Replaces the key names in a text by the key bytes in queue encoding (one
// byte, or 0 and the scan code); every "}" left becomes Enter (13).
void DecodeKeyNames(std::string& text);

// Alt combinations in scan-code order.
extern const char kAltLetterOrder[];

}  // namespace kx
