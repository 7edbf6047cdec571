// The open database of the common area.
#include "common/db/dbfiles.h"
#include "common/db/dbfiles_detail.h"
#include "common/db/dbjournal.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/suite/common_area.h"

namespace kx {

using namespace dbdetail;

// Ties the one open database, db, to the common area ca. The layout is built from ca's field table
// and checked, both files are opened under it, and records and index entries then pass between the
// files' buffers and ca's field, key and pointer buffers. OpenDatabaseFiles has to come first,
// because the transfers loop over db.layout. The record count lives in ca.recordCount, which
// AppendRecord advances and WriteEndOfData reads.
OpenDatabase db;

namespace {

std::string RealText(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

DbLayout LayoutFromCommonArea() { return LayoutFromCommonArea(ca); }

DbLayout LayoutFromCommonArea(const CommonArea& c) {
    DbLayout l;
    const int n = c.fieldCount;
    // Checked before n sizes the vector and indexes the common area's arrays.
    CheckFieldCount(n, "");
    // Fields are numbered from 1 and slot 0 stays unused, so 3 fields take 4 slots.
    l.fields.resize(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        FieldDef& f = l.fields[i];
        f.name = FieldName12(c.fieldName[i]);
        f.row = c.formFieldPos[i][0];
        f.column = c.formFieldPos[i][1];
        f.length = c.fieldLength[i];
        f.keyWidth = c.fieldKeyWidth[i];
        f.type = c.fieldType[i];
        f.decimals = c.fieldDecimals[i];
        f.formula = c.fieldFormula[i];
    }
    l.pointerWidth = c.indexPointerWidth;
    // The common area's own record lengths are not copied into l, so CheckCommonAreaDatabase can
    // compare them with the layout's.
    l.Compute();
    return l;
}

void CheckRecordCount(double count, int pointerWidth, const std::string& where) {
    const double most = MostRecords(pointerWidth);
    // Written as a negated conjunction so that NaN, which fails every comparison, is rejected too;
    // 2.5 fails the floor test.
    if (!(count >= 0 && count <= most && count == std::floor(count)))
        BadFormat(where + "record count " + RealText(count) + " is not a whole number from 0 to " +
                  Num(int64_t(most)) + " (the most a " + Num(pointerWidth) + "-byte record pointer names)");
}

DbLayout CheckCommonAreaDatabase(const CommonArea& c) {
    DbLayout l = LayoutFromCommonArea(c);
    CheckLayout(l);
    if (c.dataRecordLength != l.dataRecordLength)
        BadFormat(c.dataFileName + ": record length " + Num(c.dataRecordLength) + " does not match its fields (" +
                  Num(l.dataRecordLength) + ")");
    if (c.indexRecordLength != l.indexRecordLength)
        BadFormat(c.indexFileName + ": entry length " + Num(c.indexRecordLength) +
                  " does not match its key widths and pointer (" + Num(l.indexRecordLength) + ")");
    CheckRecordCount(c.recordCount, l.pointerWidth, "");
    // 0 is accepted besides the field numbers.
    if (c.lastSortField < 0 || c.lastSortField > l.FieldCount())
        BadFormat("last sort field " + Num(c.lastSortField) + " is outside 0.." + Num(l.FieldCount()));
    return l;
}

void LayoutToCommonArea(const DbLayout& layout) {
    const int n = layout.FieldCount();
    static const FieldDef kUnused{"", 0, 0, 0, 0, 0, 0, ""};
    // Runs past n to kMaxFields, so that nothing of an earlier database with more fields stays
    // behind: with n = 3, slots 4 and up are blanked.
    for (int i = 1; i <= kMaxFields; ++i) {
        const FieldDef& f = i <= n ? layout.fields[i] : kUnused;
        ca.fieldName[i] = i <= n ? FieldName12(f.name) : std::string();
        ca.fieldLength[i] = f.length;
        ca.fieldKeyWidth[i] = f.keyWidth;
        ca.fieldType[i] = f.type;
        ca.fieldDecimals[i] = f.decimals;
        ca.fieldFormula[i] = f.formula;
    }
    ca.fieldCount = n;
    ca.indexPointerWidth = layout.pointerWidth;
    ca.dataRecordLength = layout.dataRecordLength;
    ca.indexRecordLength = layout.indexRecordLength;
}

void OpenDatabaseFiles(plat::RecordFile::Mode mode) {
    CloseDatabaseFiles();
    db.layout = CheckCommonAreaDatabase(ca);
    const std::string base = DatabaseBaseOf(ca.dataFileName);
    // Comes after the close and before the opens, since a roll-back may rewrite the files or
    // rename others into their place.
    RecoverDatabase(base);
    // Another program's writing run may be midway through a batch, its files
    // ending in part of a record. That is no damage: every run re-reads the
    // files under its own lock, and there they must be whole.
    const bool whole = !AnotherRunAtWork(base);
    db.data.Open(ca.dataFileName, db.layout, mode, whole);
    try {
        // If the index fails to open, the data file is closed again, so a failure here leaves
        // neither open.
        db.index.Open(ca.indexFileName, db.layout, mode, whole);
    } catch (...) {
        db.data.Close();
        throw;
    }
    RecordToCommonArea();
    EntryToCommonArea();
}

void CloseDatabaseFiles() {
    db.data.Close();
    db.index.Close();
}

void RecordToCommonArea() {
    for (int i = 1; i <= db.layout.FieldCount(); ++i) ca.fieldBuffer[i].assign(db.data.Field(i));
    ca.recordStatusBuffer.assign(1, db.data.Status());
}

void RecordFromCommonArea() {
    for (int i = 1; i <= db.layout.FieldCount(); ++i) db.data.SetField(i, ca.fieldBuffer[i]);
    // An empty status buffer has no first byte to take, so kStatusByte is written instead.
    db.data.SetStatus(ca.recordStatusBuffer.empty() ? kStatusByte : ca.recordStatusBuffer[0]);
}

// The common area is refilled even when the read fails, so check the result before using the
// buffers.
bool ReadRecord(int64_t n) {
    const bool ok = db.data.Read(n);
    RecordToCommonArea();
    return ok;
}

// Every field is taken from the common area; to change one field, the others must already hold the
// record's values.
void WriteRecord(int64_t n) {
    RecordFromCommonArea();
    db.data.Write(n);
}

double ReadEntry(int64_t k) {
    db.index.Read(k);
    return EntryToCommonArea();
}

double EntryToCommonArea() {
    for (int i = 1; i <= db.layout.FieldCount(); ++i) ca.indexKeyBuffer[i].assign(db.index.KeyPart(i));
    ca.indexPointerBuffer.assign(db.index.PointerBytes());
    return db.index.Pointer();
}

void WriteEntry(int64_t k) {
    for (int i = 1; i <= db.layout.FieldCount(); ++i) db.index.SetKeyPart(i, ca.indexKeyBuffer[i]);
    const int p = db.layout.pointerWidth;
    // The copy below trusts the buffer's size: a longer one would overrun the pointer's place, a
    // shorter one would leave old bytes in it.
    if (int(ca.indexPointerBuffer.size()) != p)
        BadFormat("index pointer buffer holds " + Num(int64_t(ca.indexPointerBuffer.size())) + " bytes, not " + Num(p));
    // The pointer follows the key parts, hence the offset KeyLength().
    std::copy(ca.indexPointerBuffer.begin(), ca.indexPointerBuffer.end(),
              db.index.Buffer().begin() + db.layout.KeyLength());
    db.index.Write(k);
}

void SetEntryPointer(double recordNumber) {
    char bytes[4];
    EncodePointer(recordNumber, bytes, db.layout.pointerWidth);
    ca.indexPointerBuffer.assign(bytes, size_t(db.layout.pointerWidth));
}

void AppendRecord() {
    RecordFromCommonArea();
    // The count before the append; ca.recordCount rises only once AppendRecordTo has returned, so
    // an exception leaves it unchanged.
    const int64_t count = WholeNumber(ca.recordCount);
    AppendRecordTo(db.data, db.index, count, ca.typeNumeric);
    ca.recordCount = double(count + 1);
}

void WriteEndOfData() { WriteEndOfDataTo(db.data, WholeNumber(ca.recordCount)); }

}  // namespace kx
