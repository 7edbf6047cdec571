/*
 * Writes CP437 text as a PDF on a grid of fixed cells, using cairo and one monospace font found
 * through fontconfig. The font is looked up and measured once per process, and every PdfWriter
 * shares it. Begin opens a document, StartPage, SetCell and DrawText fill it, and Finish closes
 * it; SetCell and DrawText need the context that Begin creates. cairo hands its output to Collect,
 * which gathers it in the writer's state until TakeBytes moves it to the caller.
 */
#include "platform/pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cp437.h"
#include "platform/errors.h"

namespace kx::plat {

namespace {

// The font and what is measured of it once per process: fontconfig's match
// for a monospace font that holds every CP437 character, its glyph for each
// code and its metrics at size 1.
struct ReportFont {
    cairo_font_face_t* face = nullptr;
    // A code that does not turn into exactly one glyph keeps index 0.
    unsigned long glyph[256] = {};
    double advance = 0.6, ascent = 0.93, descent = 0.24;
    std::string error;
};

FcCharSet* Cp437CharSet() {
    FcCharSet* set = FcCharSetCreate();
    // Codes 0 to 32 are not demanded of the font.
    for (int b = 33; b < 256; ++b) FcCharSetAddChar(set, FcChar32(Cp437ToUnicode(uint8_t(b))));
    return set;
}

void FindFont(ReportFont& f) {
    if (!FcInit()) {
        f.error = "fontconfig cannot start";
        return;
    }
    FcCharSet* wanted = Cp437CharSet();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:spacing=mono"));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcCharSet* has = nullptr;
    int spacing = -1;
    // fontconfig answers with the nearest font it has, not necessarily one that fits, so the
    // character set and the spacing are checked here. The set in has belongs to match and is not
    // freed separately.
    if (!match || FcPatternGetCharSet(match, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetIsSubset(wanted, has) ||
        FcPatternGetInteger(match, FC_SPACING, 0, &spacing) != FcResultMatch || spacing != FC_MONO) {
        f.error = "no monospace font with every character of code page 437 (fonts-dejavu-core)";
        if (match) FcPatternDestroy(match);
        FcCharSetDestroy(wanted);
        return;
    }
    FcCharSetDestroy(wanted);
    f.face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);  // the face keeps its own reference

    cairo_matrix_t size1, identity;
    // At size 1 under an identity matrix the measurements are fractions of the font size, so
    // SetCell can simply multiply them by any size.
    cairo_matrix_init_scale(&size1, 1, 1);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinted metrics are rounded to whole units, which at size 1 would turn an advance of 0.6 into
    // 1.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(f.face, &size1, &identity, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
        f.error = "the font cannot be loaded";
        cairo_scaled_font_destroy(scaled);
        return;
    }
    for (int b = 0; b < 256; ++b) {
        std::string utf8;
        AppendUtf8(utf8, b == 0 ? U' ' : Cp437ToUnicode(uint8_t(b)));
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), int(utf8.size()), &glyphs, &count, nullptr,
                                             nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
            count == 1)
            f.glyph[b] = glyphs[0].index;
        cairo_glyph_free(glyphs);
    }
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(scaled, &fe);
    // In a monospace font one glyph's advance stands for them all.
    cairo_glyph_t m{f.glyph[size_t('M')], 0, 0};
    cairo_text_extents_t te;
    cairo_scaled_font_glyph_extents(scaled, &m, 1, &te);
    if (te.x_advance > 0) f.advance = te.x_advance;
    f.ascent = fe.ascent;
    f.descent = fe.descent;
    cairo_scaled_font_destroy(scaled);
}

ReportFont font;

// cairo's and fontconfig's caches given back at exit, so that leak checkers
// see only what the program lost.
void ReleaseFont() {
    // The face must go before cairo's static data is reset, and fontconfig is closed last because
    // cairo's font cache uses it.
    if (font.face) cairo_font_face_destroy(font.face);
    font.face = nullptr;
    cairo_debug_reset_static_data();
    FcFini();
}

const ReportFont& Font() {
    static bool found = false;
    if (!found) {
        // Set before the search, so a failed search is not repeated and the exit handler is
        // registered once.
        found = true;
        FindFont(font);
        std::atexit(ReleaseFont);
    }
    return font;
}

cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length);

std::string IsoDate(const DateTime& t) {
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return s;
}

}  // namespace

struct PdfWriter::State {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::string bytes;
    bool pageOpen = false, finished = false;
    std::string failure;  // why Finish failed
    double cellWidth = 7.2, lineHeight = 12, baseline = 10;
    // reused by every DrawText
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::string utf8;
    std::string utf8Of[256];

    void Check(const char* what) const {
        cairo_status_t st = cr ? cairo_status(cr) : cairo_surface_status(surface);
        if (st == CAIRO_STATUS_SUCCESS && surface) st = cairo_surface_status(surface);
        if (st != CAIRO_STATUS_SUCCESS)
            KX_THROW(errOutOfMemory, std::string("PDF ") + what + ": " + cairo_status_to_string(st));
    }
    // Lets go of the context before the surface it draws on. Both pointers end null, so a second
    // call does nothing. Destroying an unfinished surface makes cairo finish it, which can still
    // call Collect, so the state must be alive here.
    void Destroy() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
    }
};

namespace {
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<PdfWriter::State*>(closure)->bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

PdfWriter::PdfWriter() : s_(std::make_unique<State>()) {}

PdfWriter::~PdfWriter() { s_->Destroy(); }

void PdfWriter::Begin(const PdfInfo& info) {
    const ReportFont& font = Font();
    if (!font.face) KX_THROW(errFileNotFound, font.error);
    s_->Destroy();
    // Cleared only after Destroy, which may have added the tail of an abandoned document.
    s_->bytes.clear();
    s_->pageOpen = s_->finished = false;
    s_->failure.clear();
    // The state itself is the closure, so its address must hold as long as the surface does. 612 x
    // 792 points is only a starting size; StartPage sets each page's own.
    s_->surface = cairo_pdf_surface_create_for_stream(Collect, s_.get(), 612, 792);
    s_->Check("surface");
    const std::string date = IsoDate(info.created);
    cairo_pdf_surface_set_metadata(s_->surface, CAIRO_PDF_METADATA_CREATOR, "kx-rpt");
    cairo_pdf_surface_set_metadata(s_->surface, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
    cairo_pdf_surface_set_metadata(s_->surface, CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
    if (!info.title.empty())
        cairo_pdf_surface_set_metadata(s_->surface, CAIRO_PDF_METADATA_TITLE, Cp437ToUtf8(info.title).c_str());
    s_->cr = cairo_create(s_->surface);
    cairo_set_font_face(s_->cr, font.face);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(s_->cr, options);
    cairo_font_options_destroy(options);
    cairo_set_source_rgb(s_->cr, 0, 0, 0);
    for (int b = 0; b < 256; ++b) {
        s_->utf8Of[b].clear();
        AppendUtf8(s_->utf8Of[b], Cp437ToUnicode(uint8_t(b)));
    }
    // A new context knows nothing of the font size, so the cell in force is applied again; a cell
    // set for an earlier document carries over.
    SetCell(s_->cellWidth, s_->lineHeight);
    s_->Check("start");
}

void PdfWriter::StartPage(double widthPt, double heightPt) {
    // The open page is ended first, since the new size must not reach it and cairo wants the size
    // set before anything is drawn on a page.
    if (s_->pageOpen) EndPage();
    cairo_pdf_surface_set_size(s_->surface, widthPt, heightPt);
    s_->pageOpen = true;
}

void PdfWriter::SetCell(double cellWidthPt, double lineHeightPt) {
    const ReportFont& font = Font();
    s_->cellWidth = cellWidthPt;
    s_->lineHeight = lineHeightPt;
    // The larger size that fits both ways: a cell 7.2 wide with an advance of 0.6 allows 12, and a
    // line height of 10 would then bring it down to 10.
    const double size = std::min(cellWidthPt / font.advance, lineHeightPt);
    cairo_set_font_size(s_->cr, size);
    // The glyphs' box centred on the line.
    const double height = (font.ascent + font.descent) * size;
    // With size 12, line height 12, ascent 0.93 and descent 0.24 the box is 14.04 high, so it
    // starts at -1.02 and the baseline falls at 10.14 below the top of the line.
    s_->baseline = (lineHeightPt - height) / 2 + font.ascent * size;
}

void PdfWriter::DrawText(double xPt, double topPt, std::string_view text) {
    const ReportFont& font = Font();
    State& s = *s_;
    s.glyphs.clear();
    s.clusters.clear();
    s.utf8.clear();
    const double y = topPt + s.baseline;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Blanks draw nothing but still count in i, so columns hold: "A B" at 72 with cells of 7.2
        // puts A at 72 and B at 86.4. The blank is missing from the PDF's text too.
        if (b == ' ' || b == 0) continue;
        s.glyphs.push_back(cairo_glyph_t{font.glyph[b], xPt + double(i) * s.cellWidth, y});
        s.utf8 += s.utf8Of[b];
        // Each cluster ties one glyph to its UTF-8 bytes, which lets a reader search and copy the
        // text. Together the clusters must cover both arrays exactly, or cairo puts the context
        // into an error state.
        s.clusters.push_back(cairo_text_cluster_t{int(s.utf8Of[b].size()), 1});
    }
    if (s.glyphs.empty()) return;
    cairo_show_text_glyphs(s.cr, s.utf8.data(), int(s.utf8.size()), s.glyphs.data(), int(s.glyphs.size()),
                           s.clusters.data(), int(s.clusters.size()), cairo_text_cluster_flags_t(0));
}

void PdfWriter::EndPage() {
    if (!s_->pageOpen) return;
    cairo_show_page(s_->cr);
    s_->pageOpen = false;
    s_->Check("page");
}

void PdfWriter::Finish() {
    // A document that failed stays failed: asked again, the same error.
    if (!s_->failure.empty()) KX_THROW(errOutOfMemory, s_->failure);
    // Nothing to do when already finished or never begun.
    if (s_->finished || !s_->surface) return;
    if (s_->pageOpen) cairo_show_page(s_->cr);
    s_->pageOpen = false;
    cairo_destroy(s_->cr);
    s_->cr = nullptr;
    // Finishing writes the rest of the document through Collect, so the bytes are complete only
    // after this. The status is read before the surface is destroyed, as a write error may first
    // show here.
    cairo_surface_finish(s_->surface);
    const cairo_status_t st = cairo_surface_status(s_->surface);
    cairo_surface_destroy(s_->surface);
    s_->surface = nullptr;
    if (st != CAIRO_STATUS_SUCCESS) {
        // Kept for the next call, which has no surface left to ask; Begin clears it.
        s_->failure = std::string("PDF end: ") + cairo_status_to_string(st);
        KX_THROW(errOutOfMemory, s_->failure);
    }
    s_->finished = true;
}

// Appends to out and empties the buffer, so a caller can drain a long document between pages; the
// pieces in order make up the file.
void PdfWriter::TakeBytes(std::string& out) {
    out.append(s_->bytes);
    s_->bytes.clear();
}

size_t PdfWriter::BufferedBytes() const { return s_->bytes.size(); }

}  // namespace kx::plat
