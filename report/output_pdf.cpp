/*
 * Draws a text report as PDF pages: printable bytes collect in a run, while controls move the
 * position or change pitch and line spacing. Write passes bytes singly to Byte, which hands them
 * to Escape while a sequence is open, so sequences may be split between calls. The waiting run is
 * drawn by Flush before a control acts, because its cell width and line height must be those it
 * was collected with. Pages open only when ink or a line feed needs one. Begin comes before the
 * first byte, Finish after the last.
 */
#include "report/output_pdf.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/system.h"

namespace kx::rpt {

namespace {
constexpr unsigned char kEsc = 27, kSi = 15, kDc2 = 18;
constexpr double kEdge = 0.001;  // points; rounding of cell positions
}  // namespace

bool IsPdfName(std::string_view name) {
    if (name.size() < 4) return false;
    std::string end(name.substr(name.size() - 4));
    for (char& c : end) c = char(std::toupper(static_cast<unsigned char>(c)));
    return end == ".PDF";
}

PdfPaper PaperFromSettings(int pageLength) {
    PdfPaper p;
    p.pageLength = pageLength > 0 ? pageLength : 66;
    std::string paper = plat::GetEnv("KESTRIX_PAPER");
    for (char& c : paper) c = char(std::tolower(static_cast<unsigned char>(c)));
    p.a4 = paper == "a4";
    return p;
}

void PdfReport::Begin(const plat::PdfInfo& info, const PdfPaper& paper) {
    paper_ = paper;
    writer_.Begin(info);
}

double PdfReport::CellWidth() const {
    // Condensed: pica 17.14, elite 20 characters per inch; 15 cpi is not condensed further.
    double cpi = pitch_;
    if (condensed_ && pitch_ == 10) cpi = 120.0 / 7;
    if (condensed_ && pitch_ == 12) cpi = 20;
    return 72 / cpi;
}

void PdfReport::Write(std::string_view bytes) {
    for (char c : bytes) Byte(static_cast<unsigned char>(c));
}

void PdfReport::Byte(unsigned char b) {
    if (esc_ != Esc::None) {
        Escape(b);
        return;
    }
    // The CR LF that follows a form feed is swallowed here. The flag outlives the CR and falls
    // with the LF or with the first other byte, which is then handled normally.
    if (afterFormFeed_) {
        if (b == '\r') return;
        afterFormFeed_ = false;
        if (b == '\n') return;
    }
    if (b >= 32) {
        if (segment_.empty()) segX_ = x_;
        segment_ += char(b);
        x_ += CellWidth();
        return;
    }
    Flush();
    switch (b) {
    case '\r':
        x_ = 0;
        break;
    case '\n':
        // Opening the page first makes blank lines count toward its length. x_ stays as it is: the
        // return to the left edge is the CR's work.
        StartPageIfNone();
        EndLine();
        break;
    case '\f':
        if (lineCut_) ++cut_;
        lineCut_ = false;
        // Without an open page this does nothing, so a form feed right after a full page adds no
        // blank one.
        EndPage();
        afterFormFeed_ = true;
        break;
    case '\t': {
        const double cell = CellWidth();
        // kEdge keeps a sum of cell widths just below a whole column from losing that column. From
        // column 3 the stop is 8, from column 8 it is 16.
        const double column = std::floor(x_ / cell + kEdge);
        x_ = (std::floor(column / 8) + 1) * 8 * cell;
        break;
    }
    case '\b':
        x_ = std::max(0.0, x_ - CellWidth());
        break;
    case kSi:
        condensed_ = true;
        break;
    case kDc2:
        condensed_ = false;
        break;
    case kEsc:
        esc_ = Esc::Command;
        break;
    default:  // other controls do nothing on the page
        break;
    }
}

// The Epson codes that change the pitch or the line spacing take effect; the
// others are read past with their arguments, so none of their bytes prints.
void PdfReport::Escape(unsigned char b) {
    if (esc_ == Esc::Command) {
        escCommand_ = b;
        escArgs_.clear();
        escNeed_ = 0;
        escSkip_ = 0;
        escUntilNul_ = false;
        switch (b) {
        case '@':  // initialise
            pitch_ = 10;
            condensed_ = false;
            lineHeight_ = 12;
            break;
        case 'P': pitch_ = 10; break;
        case 'M': pitch_ = 12; break;
        case 'g': pitch_ = 15; break;
        case kSi: condensed_ = true; break;
        case '0': lineHeight_ = 9; break;
        case '1': lineHeight_ = 7; break;
        case '2': lineHeight_ = 12; break;
        case '3': case 'A': case '+': case '!': case 'C': case '-': case 'W': case 'S': case 'x': case 'k':
        case 'J': case 'j': case 'N': case 'Q': case 'l': case 'R': case 't': case 'p': case 'U': case 'a':
        case 'r': case 'w': case 'q': case 'I': case 'm': case 's': case 'i': case '/':
            escNeed_ = 1;
            break;
        case '$': case '\\': case 'e': case 'f': case 'K': case 'L': case 'Y': case 'Z':
            escNeed_ = 2;
            break;
        case '*': case '^':
            escNeed_ = 3;
            break;
        case 'D': case 'B':
            escUntilNul_ = true;
            break;
        default:
            break;
        }
        esc_ = escNeed_ > 0 || escUntilNul_ ? Esc::Arguments : Esc::None;
        if (esc_ != Esc::None) Flush();
        return;
    }
    // Graphics data is counted off unread, so a 12 or 27 among it neither ends the page nor starts
    // a command.
    if (escSkip_ > 0) {
        if (--escSkip_ == 0) esc_ = Esc::None;
        return;
    }
    if (escUntilNul_) {
        if (b == 0) esc_ = Esc::None;
        return;
    }
    escArgs_ += char(b);
    if (int(escArgs_.size()) < escNeed_) return;
    const auto arg = [&](size_t i) { return int(static_cast<unsigned char>(escArgs_[i])); };
    esc_ = Esc::None;
    switch (escCommand_) {
    // A spacing of 0 would make a page of no height: a printer feeds nothing
    // for it, the page keeps a point.
    case '3': lineHeight_ = std::max(1.0, arg(0) * 72.0 / 216); break;
    case 'A': lineHeight_ = std::max(1, arg(0)); break;
    case '+': lineHeight_ = std::max(1.0, arg(0) * 72.0 / 360); break;
    // Only bits 1 and 4 are looked at: 5 selects elite and condensed, 20 characters per inch.
    case '!':
        pitch_ = arg(0) & 1 ? 12 : 10;
        condensed_ = (arg(0) & 4) != 0;
        break;
    case 'C':  // page length in lines; 0 is followed by the length in inches
        // The test of escNeed_ allows one extension: after 0 and 11 it is 2, so the sequence ends.
        // The page length itself is not taken over.
        if (arg(0) == 0 && escNeed_ == 1) {
            escNeed_ = 2;
            esc_ = Esc::Arguments;
        }
        break;
    case 'K': case 'L': case 'Y': case 'Z':
        escSkip_ = arg(0) + 256 * arg(1);
        break;
    case '*':
        // The count has its low byte first, and modes from 32 up carry three bytes a column: 33,
        // 44, 1 means 300 columns and skips 900 bytes.
        escSkip_ = int64_t(arg(1) + 256 * arg(2)) * (arg(0) >= 32 ? 3 : 1);
        break;
    case '^':
        escSkip_ = int64_t(arg(1) + 256 * arg(2)) * 2;
        break;
    default:
        break;
    }
    if (escSkip_ > 0) esc_ = Esc::Arguments;
}

void PdfReport::StartPageIfNone() {
    if (pageOpen_) return;
    if (paper_.a4) {
        pageWidth_ = kA4Width;
        pageHeight_ = kA4Height;
    } else {
        // The height comes from the line spacing in force when the page opens: 66 lines of 12
        // points make 792. A later change of spacing does not resize the page.
        pageWidth_ = kLetterWidth;
        // PDF readers take pages up to 200 inches; what lies below is cut.
        pageHeight_ = std::min(kMaxHeight, paper_.pageLength * lineHeight_);
    }
    writer_.StartPage(pageWidth_, pageHeight_);
    pageOpen_ = true;
    linesOnPage_ = 0;
    top_ = 0;
    ++pages_;
}

// Draws the characters collected since the last control, as far as they fit
// on the paper.
void PdfReport::Flush() {
    if (segment_.empty()) return;
    const size_t ink = segment_.find_last_not_of(' ');
    // Blanks alone neither open a page nor count as cut.
    if (ink == std::string::npos) {
        segment_.clear();
        return;
    }
    segment_.resize(ink + 1);
    StartPageIfNone();
    const double cell = CellWidth();
    // A line whose foot passes the paper's edge draws nothing. Otherwise whole cells count: pica
    // from the left edge of Letter has room for 612 / 7.2 = 85 characters, and a run of 100 loses
    // 15.
    size_t fit = 0;
    if (top_ + lineHeight_ <= pageHeight_ + kEdge) {
        const double room = (pageWidth_ - segX_) / cell + kEdge;
        fit = room <= 0 ? 0 : std::min(segment_.size(), size_t(room));
    }
    // A flag rather than a count, so a line drawn in several runs is counted once, at its end.
    if (fit < segment_.size()) lineCut_ = true;
    if (fit > 0) {
        if (cell != drawnCell_ || lineHeight_ != drawnLine_) {
            writer_.SetCell(cell, lineHeight_);
            drawnCell_ = cell;
            drawnLine_ = lineHeight_;
        }
        writer_.DrawText(segX_, top_, std::string_view(segment_).substr(0, fit));
    }
    segment_.clear();
}

void PdfReport::EndLine() {
    if (lineCut_) ++cut_;
    lineCut_ = false;
    top_ += lineHeight_;
    if (++linesOnPage_ >= paper_.pageLength) EndPage();
}

void PdfReport::EndPage() {
    if (!pageOpen_) return;
    writer_.EndPage();
    pageOpen_ = false;
}

void PdfReport::Finish() {
    Flush();
    // Counts a last line that had no line end.
    if (lineCut_) ++cut_;
    lineCut_ = false;
    EndPage();
    writer_.Finish();
}

}  // namespace kx::rpt
