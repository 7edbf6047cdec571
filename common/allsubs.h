// ALLSUBS: the screen toolkit every program links. Parameters and results
// pass through the common area (messageText, textColor, colours, keyCode ...).
#pragma once
#include <string>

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
void ShowScreenLines();

// Conveniences used by every screen: cursor to (row, col) and print text in
// a colour (messageText and textColor are set as the print procedures do).
void PrintAt(int row, int col, const std::string& text, int color);
// Upper-cases a..z only.
std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);

}  // namespace kx
