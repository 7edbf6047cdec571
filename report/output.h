// Where a printed report goes: the options chosen before a run, the output
// file, the printer port (a device, a file or a spooler command) and the
// echo of every line on the screen.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/replacefile.h"

namespace kx::rpt {

enum class Destination { Screen, Printer, Disk };
enum class OutputMode { Entire, SubtotalsOnly, TotalsOnly };

constexpr int kLastPage = 32700;  // "LAST"

// The choices of the output step; they last from one report to the next.
struct PrintSettings {
    Destination destination = Destination::Printer;
    bool noFinalEject = false;  // the destination key was "Z"
    OutputMode mode = OutputMode::Entire;
    int leftColumn = 1, rightColumn = 80;
    int startingPage = 1;
    int firstPage = 1, lastPage = kLastPage;
    bool continuous = true;  // false: pause after each page
    std::string outputPath;  // the file opened for a disk report
    std::string typedName;   // the name as typed, offered the next time
    // Disk: the text goes here as it is written instead of to outputPath
    // (a pipe; may throw SuiteError like a write).
    std::function<void(std::string_view)> stream;
};

// The last 23 lines sent, shown on rows 1-23 as if each line had been written
// on row 24 and rows 1-24 scrolled up by one. Lines are kept here and drawn
// into screen memory only when Show() is called (throttled by the caller), so
// a report of a million lines does not scroll the screen a million times.
class ReportEcho {
public:
    static constexpr int kRowsShown = 23;
    static constexpr int kWidth = 79;
    void Reset();
    void Add(std::string_view line);
    // Draws the kept lines (rows 1-23) and a blank row 24.
    void Show(int color, int blankColor);
    uint64_t LinesAdded() const { return added_; }

private:
    char lines_[kRowsShown][kWidth] = {};
    unsigned char lengths_[kRowsShown] = {};
    int next_ = 0;  // slot of the next line
    uint64_t added_ = 0;
    uint64_t shown_ = 0;  // added_ when Show last drew
};

class PdfReport;

// What a PDF report takes from the design and the common area.
struct DiskDocument {
    std::string title;    // the report's first title line
    int pageLength = 66;  // lines of a page
    std::function<void(std::string_view)> stream;  // PrintSettings::stream
};

// The destination of one run. Send() may throw SuiteError for a write that
// failed; the bytes not yet written are kept, so calling Retry() after the
// cause is mended goes on from where the failure came without sending
// anything twice.
class ReportSink {
public:
    ReportSink();
    ReportSink(const ReportSink&) = delete;
    ReportSink& operator=(const ReportSink&) = delete;
    ~ReportSink();

    // Screen: nothing is opened. Disk: the file is written through a
    // replacement file that takes the name only when the report is complete,
    // so an old file of the name stays whole until then (SuiteError when it
    // cannot be begun); a name ending in ".PDF" gets the pages as a PDF
    // instead; with the document's stream the text goes there. Printer: the port opens with its first byte. port is 0..2.
    void Begin(Destination d, const std::string& path, int port, bool crOnly, int lineMax,
               const DiskDocument& document = {});
    Destination Where() const { return dest_; }
    bool IsOpen() const { return open_; }

    // One finished line (code 2 already turned into blanks). A line that is
    // exactly a form feed goes to the printer as that character alone.
    // noLineFeed ends a printer line with a carriage return only.
    void SendLine(std::string_view line, bool noLineFeed);
    // Printer codes as they are, without a line end (not to the screen).
    void SendRaw(std::string_view codes);
    // Writes or resends what a failure left unsent.
    void Retry();
    // Everything written (the file complete on disk, the printer's output
    // handed on). May throw like SendLine.
    void Flush();
    // Closes the file (putting it in place) or the port. False when the
    // port failed at its end (a spooler command that ended with a failure)
    // or, asked again, when the file could not be put in place.
    bool Finish();
    // Closes without sending what is left (the user gave up after a failure);
    // the disk file is dropped and an old one of the name kept.
    void Abandon();
    // PDF: the lines cut at the paper's edge, known after Finish.
    int64_t CutLines() const { return cutLines_; }

private:
    void WritePending();
    void PrinterBytes(std::string_view bytes);
    void DiskBytes(std::string_view bytes);
    Destination dest_ = Destination::Screen;
    plat::ByteFile file_;
    std::string path_;
    int64_t filePos_ = 0;
    std::string pending_;  // disk: bytes not yet written; printer: bytes not yet sent
    size_t pendingDone_ = 0;  // printer: bytes of pending_ already accepted
    int port_ = 0;
    bool crOnly_ = false;
    int lineMax_ = 255;
    bool open_ = false;
    plat::ReplacementFile replacement_;  // the disk file is written through it
    std::function<void(std::string_view)> stream_;
    // a PDF report
    std::unique_ptr<PdfReport> pdf_;
    bool pdfEnded_ = false, commitFailed_ = false;
    int64_t cutLines_ = 0;
};

}  // namespace kx::rpt
