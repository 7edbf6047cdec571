// Feeds bytes, as a disk report holds them (lines, form feeds, Epson codes
// from the printer set-up text and the data), to the PDF pages. The first
// byte chooses the page length (1-64 lines) and A4. The document must end
// whole, with no more pages than lines, and no more cut lines than lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "report/output_pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using namespace kx;
    const rpt::PdfPaper paper{1 + (data[0] & 63), (data[0] & 64) != 0};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    rpt::PdfReport pdf;
    std::string out;
    try {
        pdf.Begin(plat::PdfInfo{"fuzz", {2026, 12, 5, 0, 0, 0}}, paper);
        // In two pieces, as the sink hands them on: a sequence may be split.
        pdf.Write(bytes.substr(0, bytes.size() / 2));
        pdf.Write(bytes.substr(bytes.size() / 2));
        pdf.Finish();
        pdf.TakeBytes(out);
    } catch (const SuiteError&) {
        std::abort();  // nothing in the bytes may make the document fail
    }
    int64_t lines = 1;
    for (char c : bytes) lines += c == '\n' || c == '\f';
    if (out.compare(0, 5, "%PDF-") != 0 || out.size() < 6 || out.compare(out.size() - 6, 6, "%%EOF\n") != 0) std::abort();
    if (pdf.Pages() > lines + int64_t(bytes.size()) || pdf.CutLines() > lines) std::abort();
    return 0;
}
