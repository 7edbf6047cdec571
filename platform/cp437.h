// Code page 437 <-> Unicode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kx::plat {

// The glyph a PC screen shows for the code (1-31 and 127 as the graphic
// characters; 0 gives U+0000, which displays show as a blank).
char32_t Cp437ToUnicode(uint8_t ch);
// Returns -1 when the code point has no CP437 character. U+0000-U+007F keep
// their codes (control characters included); the glyphs of 1-31 and 127 map
// back to those codes as well.
int UnicodeToCp437(char32_t cp);
// Text conversion: bytes 0-127 stay as they are (tabs and line ends survive),
// 128-255 become their glyphs.
std::string Cp437ToUtf8(const std::string& bytes);
// Characters that have no CP437 form, and malformed bytes, become '?'.
std::string Utf8ToCp437(const std::string& utf8);
void AppendUtf8(std::string& out, char32_t cp);

// Decodes one UTF-8 character from p: the bytes it takes, kUtf8Incomplete
// when len ends inside the character, kUtf8Invalid for a malformed one.
constexpr size_t kUtf8Incomplete = size_t(-1);
constexpr size_t kUtf8Invalid = size_t(-2);
size_t DecodeUtf8(const unsigned char* p, size_t len, char32_t& cp);

}  // namespace kx::plat
