// kx-dump DATABASE
//
// DATABASE is the base name, with or without a path, or any of its three
// file names. Prints, one item a line (LF line ends):
//
//   header <BASE>.HDR
//   signature KESTRIX 4.0
//   fields <N> pointer <P> record-length <L> entry-length <K>
//   pages <c1> <c2> <c3> <c4> <c5> <c6>
//   field <i> name "<12 characters>" row <r> column <c> length <len> key <w> type <t> decimals <d> formula "<text>"
//                                                          (one line per field)
//   data <BASE>.DTA records-in-file <M>
//   record <n>[ deleted] |<field 1>|<field 2>|...|<field N>|[ status <XX>]
//                                                          (records 1 .. before the end-of-data record)
//   records <C>
//   end-of-data <n>              or: end-of-data none   (the file ends without one)
//   after-end-of-data <count>    (only when records follow the end-of-data record)
//   index <BASE>.IDX entries <E>
//   entry <k> |<key part>|...| pointer <p>[ deleted]
//                                                          (every entry of the file; key parts of the
//                                                           fields with a key width, "||" when none)
//
// "deleted" on a record: its first character is the deletion mark (254) or
// "~"; on an entry: its pointer is negative. The status byte is shown (two
// hex digits) only when it is not carriage return. Pointers are printed as
// integers when whole, otherwise with up to 9 significant digits. In field
// contents, key parts and formulas, bytes outside 32..126 are written as
// \xHH (upper-case hex) and "\" as "\\"; every other byte as it is.
//
// Exit status 0; 2 with a message on stderr when a file is missing or
// malformed.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/files.h"
#include "tools/dbtools/dbtools.h"

namespace kx::tools {

namespace {

void Escaped(std::ostream& out, std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out << "\\\\";
        else if (c >= 32 && c <= 126)
            out << ch;
        else
            out << "\\x" << hex[c >> 4] << hex[c & 15];
    }
}

std::string PointerText(double p) {
    char buf[40];
    if (std::fabs(p) < 1e15 && p == std::nearbyint(p))
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(p));
    else
        std::snprintf(buf, sizeof buf, "%.9g", p);
    return buf;
}

void DumpHeader(std::ostream& out, const std::string& path, const DbLayout& l) {
    out << "header " << path << "\n";
    out << "signature KESTRIX 4.0\n";
    out << "fields " << l.FieldCount() << " pointer " << l.pointerWidth << " record-length " << l.dataRecordLength
        << " entry-length " << l.indexRecordLength << "\n";
    out << "pages";
    for (int c : l.pageCounts) out << " " << c;
    out << "\n";
    for (int i = 1; i <= l.FieldCount(); ++i) {
        const FieldDef& f = l.fields[i];
        out << "field " << i << " name \"";
        Escaped(out, f.name);
        out << "\" row " << f.row << " column " << f.column << " length " << f.length << " key " << f.keyWidth
            << " type " << f.type << " decimals " << f.decimals << " formula \"";
        Escaped(out, f.formula);
        out << "\"\n";
    }
}

void DumpData(std::ostream& out, DataFile& data) {
    const DbLayout& l = data.Layout();
    const int64_t inFile = data.RecordsInFile();
    out << "data " << data.File().Path() << " records-in-file " << inFile << "\n";
    int64_t n = 0;
    while (data.Read(n + 1) && !data.IsEndOfData()) {
        ++n;
        out << "record " << n << (data.IsDeleted() ? " deleted" : "") << " |";
        for (int i = 1; i <= l.FieldCount(); ++i) {
            Escaped(out, data.Field(i));
            out << "|";
        }
        if (data.Status() != kStatusByte) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(data.Status()));
            out << " status " << hex;
        }
        out << "\n";
    }
    out << "records " << n << "\n";
    if (n < inFile) {
        out << "end-of-data " << n + 1 << "\n";
        if (n + 1 < inFile) out << "after-end-of-data " << inFile - n - 1 << "\n";
    } else {
        out << "end-of-data none\n";
    }
}

void DumpIndex(std::ostream& out, IndexFile& index, const DbLayout& l) {
    const int64_t entries = index.EntriesInFile();
    out << "index " << index.File().Path() << " entries " << entries << "\n";
    for (int64_t k = 1; k <= entries && index.Read(k); ++k) {
        out << "entry " << k << " |";
        for (int i = 1; i <= l.FieldCount(); ++i) {
            if (l.fields[i].keyWidth == 0) continue;
            Escaped(out, index.KeyPart(i));
            out << "|";
        }
        if (l.KeyLength() == 0) out << "|";
        const double p = index.Pointer();
        out << " pointer " << PointerText(p) << (p < 0 ? " deleted" : "") << "\n";
    }
}

}  // namespace

int DumpMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        err << "usage: kx-dump DATABASE\n";
        return 2;
    }
    const std::string base = DatabaseBaseOf(args[0]);
    const std::string hdr = HeaderPathOf(base);
    try {
        for (const std::string& p : {hdr, DataPathOf(base), IndexPathOf(base)})
            if (!plat::FileExists(p)) throw std::runtime_error(p + ": not found");
        // Held to the end: no writer changes the files while they are read.
        DatabaseLock lock;
        lock.ForReading(base);
        DbLayout layout;
        try {
            layout = ReadHeader(hdr);
        } catch (const SuiteError& e) {
            throw std::runtime_error(hdr + ": " + e.what());
        }
        DataFile data;
        IndexFile index;
        data.Open(DataPathOf(base), layout, plat::RecordFile::ReadOnly);
        index.Open(IndexPathOf(base), layout, plat::RecordFile::ReadOnly);
        DumpHeader(out, hdr, layout);
        DumpData(out, data);
        DumpIndex(out, index, layout);
        return 0;
    } catch (const std::exception& e) {
        err << "kx-dump: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace kx::tools
