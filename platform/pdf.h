// Pages of monospaced CP437 text as a PDF document, drawn by cairo in a font
// fontconfig finds (one that has every CP437 character). The document's
// bytes collect in a buffer the caller drains and writes where it likes, so
// a failed write can be retried without the drawing being done again.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace kx::plat {

struct PdfInfo {
    std::string title;    // CP437; "" writes no title
    DateTime created{};   // the document's creation and change date
};

class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Starts a document. SuiteError when no suitable font is found (53) or
    // cairo fails (7).
    void Begin(const PdfInfo& info);
    // Starts a page of the size in points; the first page too.
    void StartPage(double widthPt, double heightPt);
    // Characters drawn from now on take cellWidthPt each, on lines
    // lineHeightPt apart; the font's size is the largest that fits the cell.
    void SetCell(double cellWidthPt, double lineHeightPt);
    // Draws text (CP437, every byte a glyph; blanks are skipped) with the
    // left edge of its first cell at xPt and the top of its line at topPt.
    void DrawText(double xPt, double topPt, std::string_view text);
    // Ends the page started last.
    void EndPage();
    // Ends the document; every byte is then in the buffer.
    void Finish();
    // The document's bytes produced since the last call, appended to out.
    void TakeBytes(std::string& out);
    size_t BufferedBytes() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

}  // namespace kx::plat
