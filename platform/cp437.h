// Code page 437 <-> Unicode.
#pragma once
#include <cstdint>
#include <string>

namespace kx::plat {

char32_t Cp437ToUnicode(uint8_t ch);
// Returns -1 when the code point has no CP437 character.
int UnicodeToCp437(char32_t cp);
std::string Cp437ToUtf8(const std::string& bytes);
// Characters that have no CP437 form become '?'.
std::string Utf8ToCp437(const std::string& utf8);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace kx::plat
