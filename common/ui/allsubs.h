// ALLSUBS: the screen toolkit every program links. Parameters and results
// pass through the common area (messageText, textColor, colours, keyCode ...).
#pragma once
#include <string>
#include <string_view>

namespace kx {

void SetNormalColors();
void DrawBox(int row, int column, int width, int height, int& frame);
void BlankArea(int row, int column, int width, int height);
void PrintText();
void PrintNormal();
void PrintPrompt();
void PrintInfo();
void PrintHighlight();
void PrintEmphasis();
void PrintAlert();
void PrintError();
void PrintAnswer();
void PrintHeading();
void PrintStatus();
void GetKey(int& code, std::string& text);
void GetKeyUpper(int& code, std::string& text);
void TrimLeft(const std::string& source, std::string& result);
void TrimRight(const std::string& source, std::string& result);
void TrimBoth(const std::string& source, std::string& result);
// The text without its leading and trailing blanks (spaces only).
inline std::string_view TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}
void ShowScreenLines();

// Conveniences used by every screen: cursor to (row, col) and print text in
// a colour (messageText and textColor are set as the print procedures do).
void PrintAt(int row, int col, const std::string& text, int color);
// Upper-cases a..z only.
std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);

}  // namespace kx
