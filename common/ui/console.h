// Console and printer services the screen, keyboard and printer code sit on.
#pragma once
#include <string>

namespace kx {

void WriteScreenText(int waitFlag, const std::string& text, int attribute);
void PrintHotkeyText(const std::string& text, int row, int column, int normalAttr, int keyAttr);
void WriteCells(const std::string& cells, int row, int column);
void ReadScreenText(int page, std::string& text, int row, int column, int count);
void SetCursor(int row, int column);
void WriteCharAttr(int character, int attribute);
void ReadCharAttr(int& character, int& attribute);
void GetVideoState(int& mode, int& cursorTop, int& cursorBottom);
void ReadKeyboard(int& character, int& scanCode);
void PrinterOut(int& byteStatus, int port);
void FindFile(const std::string& pattern, int& attributes, std::string& name, int mode, int& result);
void SoundAlikeCode(std::string& source, std::string& result);
// Sort-program variant only.
void DirectoryService(int function, int& drive, std::string& path, int& result);

// Saving and restoring a screen rectangle (boxes that are taken down again).
struct SavedRect {
    int row = 1, column = 1, width = 0, height = 0;
    std::string cells;  // (character, attribute) pairs, row by row
};
SavedRect SaveRect(int row, int column, int width, int height);
void RestoreRect(const SavedRect& saved);

}  // namespace kx
