#include "report/output.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "report/output_pdf.h"

namespace kx::rpt {

// --- echo --------------------------------------------------------------------

void ReportEcho::Reset() {
    std::memset(lengths_, 0, sizeof lengths_);
    next_ = 0;
    added_ = 0;
    // All ones cannot match the zeroed count, so the next Show draws even when no line has come,
    // which blanks the rows.
    shown_ = ~uint64_t(0);
}

void ReportEcho::Add(std::string_view line) {
    const size_t n = std::min<size_t>(line.size(), kWidth);
    std::memcpy(lines_[next_], line.data(), n);
    lengths_[next_] = static_cast<unsigned char>(n);
    next_ = next_ + 1 == kRowsShown ? 0 : next_ + 1;
    ++added_;
}

void ReportEcho::Show(int color, int blankColor) {
    if (shown_ == added_) return;
    shown_ = added_;
    // The oldest kept line is in slot next_ (the one to be overwritten next).
    for (int r = 1; r <= kRowsShown; ++r) {
        const int slot = (next_ + r - 1) % kRowsShown;
        // Slots not yet filled stay blank: after two lines only rows 22 and 23 pass the test.
        const int len = uint64_t(kRowsShown - r) < added_ ? lengths_[slot] : 0;
        for (int c = 1; c <= len; ++c)
            plat::PutCell(r, c, static_cast<uint8_t>(lines_[slot][c - 1]), uint8_t(color));
        for (int c = len + 1; c <= plat::kCols; ++c) plat::PutCell(r, c, ' ', uint8_t(blankColor));
    }
    for (int c = 1; c <= plat::kCols; ++c) plat::PutCell(24, c, ' ', uint8_t(blankColor));
}

// --- sink --------------------------------------------------------------------

namespace {
constexpr size_t kDiskChunk = 1 << 16;

// Today at midnight when KESTRIX_TODAY names the day, so that a report
// printed twice gives the same bytes; otherwise the clock.
plat::DateTime DocumentDate() {
    plat::DateTime t = plat::Now();
    int y = 0, m = 0, d = 0;
    if (plat::ParseFixedDate(plat::GetEnv("KESTRIX_TODAY"), y, m, d)) t.hour = t.minute = t.second = 0;
    return t;
}
}  // namespace

ReportSink::ReportSink() = default;

ReportSink::~ReportSink() {
    try {
        Finish();
    } catch (...) {
    }
}

void ReportSink::Begin(Destination d, const std::string& path, int port, bool crOnly, int lineMax,
                       const DiskDocument& document) {
    Finish();
    dest_ = d;
    path_ = path;
    port_ = port;
    crOnly_ = crOnly;
    lineMax_ = lineMax > 0 ? lineMax : 255;
    pending_.clear();
    pendingDone_ = 0;
    filePos_ = 0;
    pdf_.reset();
    pdfEnded_ = commitFailed_ = false;
    cutLines_ = 0;
    stream_ = d == Destination::Disk ? document.stream : nullptr;
    if (d == Destination::Disk && !stream_) {
        // The old file of the name stays whole until the report is complete.
        replacement_.Begin(path);
        try {
            file_.Open(replacement_.Path(), plat::ByteFile::Create);
            if (IsPdfName(path)) {
                auto pdf = std::make_unique<PdfReport>();
                pdf->Begin(plat::PdfInfo{document.title, DocumentDate()}, PaperFromSettings(document.pageLength));
                pdf_ = std::move(pdf);
            }
        } catch (...) {
            if (file_.IsOpen()) file_.Close();
            replacement_.Discard();
            throw;
        }
    }
    open_ = true;
}

void ReportSink::SendLine(std::string_view line, bool noLineFeed) {
    switch (dest_) {
    case Destination::Screen:
        return;
    case Destination::Disk:
        if (pdf_) {
            pdf_->Write(line);
            DiskBytes("\r\n");
            return;
        }
        pending_.append(line);
        pending_.append("\r\n");
        if (pending_.size() >= kDiskChunk) WritePending();
        return;
    case Destination::Printer:
        break;
    }
    if (line.size() == 1 && line[0] == '\f') {
        PrinterBytes(line);
        return;
    }
    size_t n = line.find_last_not_of(' ');
    n = n == std::string_view::npos ? 0 : n + 1;
    n = std::min<size_t>(n, size_t(lineMax_));
    std::string bytes(line.substr(0, n));
    for (char& c : bytes)
        if (c == '\0' || c == '\2') c = ' ';
    bytes += noLineFeed || crOnly_ ? "\r" : "\r\n";
    PrinterBytes(bytes);
}

void ReportSink::SendRaw(std::string_view codes) {
    if (dest_ == Destination::Disk)
        DiskBytes(codes);
    else if (dest_ == Destination::Printer)
        PrinterBytes(codes);
}

// A PDF takes the bytes the text file would hold and hands on the document's
// bytes as they come.
void ReportSink::DiskBytes(std::string_view bytes) {
    if (pdf_) {
        pdf_->Write(bytes);
        if (pdf_->BufferedBytes() >= kDiskChunk) {
            pdf_->TakeBytes(pending_);
            WritePending();
        }
        return;
    }
    pending_.append(bytes);
    if (pending_.size() >= kDiskChunk) WritePending();
}

void ReportSink::PrinterBytes(std::string_view bytes) {
    // This replaces whatever an earlier failure left, so Retry must come before the next printer
    // line.
    pending_.assign(bytes);
    pendingDone_ = 0;
    WritePending();
}

void ReportSink::WritePending() {
    if (pending_.size() == pendingDone_) {
        pending_.clear();
        pendingDone_ = 0;
        return;
    }
    if (dest_ == Destination::Disk && stream_) {
        // What a failure left is not sent again: a pipe cannot take it back.
        std::string bytes;
        bytes.swap(pending_);
        stream_(bytes);
        return;
    }
    if (dest_ == Destination::Disk) {
        // Written at a known position, so a retry after a failure overwrites
        // what a partial write left instead of adding to it.
        file_.WriteAt(filePos_, pending_.data(), pending_.size());
        filePos_ += int64_t(pending_.size());
        pending_.clear();
        return;
    }
    while (pendingDone_ < pending_.size()) {
        const int status = plat::PrinterOutByte(port_, static_cast<unsigned char>(pending_[pendingDone_]));
        if (status & plat::kPrinterIoError)
            KX_THROW(errDiskNotReady, "LPT" + std::to_string(port_ + 1) + ": printer not ready");
        ++pendingDone_;
    }
    pending_.clear();
    pendingDone_ = 0;
}

void ReportSink::Retry() { WritePending(); }

void ReportSink::Flush() {
    if (pdf_) pdf_->TakeBytes(pending_);
    WritePending();
}

bool ReportSink::Finish() {
    if (!open_) return !commitFailed_;
    bool ok = true;
    if (dest_ == Destination::Disk) {
        if (pdf_) {
            // A retry after a failure here goes on from the step that failed.
            if (!pdfEnded_) {
                pdf_->Finish();
                pdfEnded_ = true;
                cutLines_ = pdf_->CutLines();
            }
            pdf_->TakeBytes(pending_);
        }
        WritePending();
        open_ = false;
        if (stream_) return true;
        // The file is gone with its temporary when its close or its rename
        // fails: the error is the run's, and a retry of the end reports the
        // file as failed rather than as printed.
        try {
            if (file_.IsOpen()) file_.Close();
            replacement_.Commit();
        } catch (const SuiteError&) {
            replacement_.Discard();
            commitFailed_ = true;
            throw;
        }
    } else {
        open_ = false;
        pending_.clear();
        pendingDone_ = 0;
        if (dest_ == Destination::Printer) ok = plat::ClosePrinters() == plat::kPrinterOk;
    }
    return ok;
}

void ReportSink::Abandon() {
    pending_.clear();
    pendingDone_ = 0;
    open_ = false;
    if (dest_ == Destination::Disk && !stream_) {
        try {
            if (file_.IsOpen()) file_.Close();
        } catch (const SuiteError&) {
        }
        pdf_.reset();
        replacement_.Discard();
    } else if (dest_ == Destination::Printer) {
        plat::ClosePrinters();
    }
}

}  // namespace kx::rpt
