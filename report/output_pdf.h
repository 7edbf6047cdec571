// A disk report as PDF pages: the bytes the text file would hold (lines
// ending in CR LF, form feeds, the printer's Epson codes) read as a printer
// would read them and drawn page for page, line for line and column for
// column.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pdf.h"

namespace kx::rpt {

// True for an output file name that asks for a PDF: it ends in ".PDF" (any case).
bool IsPdfName(std::string_view name);

struct PdfPaper {
    int pageLength = 66;  // lines a page holds, at the line spacing its first line is printed with
    bool a4 = false;      // A4 sheets; otherwise US Letter width and a page length's height
};

// KESTRIX_PAPER=a4 (any case) asks for A4.
PdfPaper PaperFromSettings(int pageLength);

// One report's document; a new one for every run.
class PdfReport {
public:
    void Begin(const plat::PdfInfo& info, const PdfPaper& paper);
    // The next bytes of the text report, split anywhere.
    void Write(std::string_view bytes);
    // Ends the page in progress and the document.
    void Finish();
    void TakeBytes(std::string& out) { writer_.TakeBytes(out); }
    size_t BufferedBytes() const { return writer_.BufferedBytes(); }
    // Lines that held characters beyond the paper's edge (those were not drawn).
    int64_t CutLines() const { return cut_; }
    int64_t Pages() const { return pages_; }

    // Page sizes in points.
    static constexpr double kLetterWidth = 612, kA4Width = 595.276, kA4Height = 841.89, kMaxHeight = 14400;

private:
    void Byte(unsigned char b);
    void Escape(unsigned char b);
    void Flush();
    void StartPageIfNone();
    void EndPage();
    void EndLine();
    double CellWidth() const;

    plat::PdfWriter writer_;
    PdfPaper paper_;
    // printer state
    int pitch_ = 10;  // characters per inch before condensing: 10, 12 or 15
    bool condensed_ = false;
    double lineHeight_ = 12;  // points
    // position
    bool pageOpen_ = false;
    bool afterFormFeed_ = false;  // the form feed's own line end is no line of the next page
    int linesOnPage_ = 0;
    double pageWidth_ = kLetterWidth, pageHeight_ = 792;
    double x_ = 0, top_ = 0;
    // characters waiting to be drawn: they start at segX_, all of one cell width
    std::string segment_;
    double segX_ = 0;
    double drawnCell_ = 0, drawnLine_ = 0;  // what the writer was last told
    bool lineCut_ = false;
    int64_t cut_ = 0, pages_ = 0;
    // an escape sequence being read
    enum class Esc { None, Command, Arguments } esc_ = Esc::None;
    unsigned char escCommand_ = 0;
    std::string escArgs_;
    int escNeed_ = 0;          // argument bytes still to come
    int64_t escSkip_ = 0;      // data bytes still to skip (graphics)
    bool escUntilNul_ = false;  // a list that ends with NUL (tab stops)
};

}  // namespace kx::rpt
