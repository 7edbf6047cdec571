/*
 * Keeps a journal beside each database so that a change cut short can be rolled back and a
 * completed one undone. A run takes a DatabaseLock, which first recovers what an earlier run left,
 * then begins a ChangeJournal, protects records before changing them and commits in batches: old
 * bytes are synced to the journal before new ones reach the database. Eight state bytes in the
 * journal's header say how far the run came. Recovery, rollback and undo share one restore
 * routine, which works from the journal's records. A completed run also stores stamps of the
 * files, and undo is offered only while they still match.
 */
#include "common/db/dbjournal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "platform/errors.h"
#include "platform/replacefile.h"
#include "platform/system.h"

namespace kx {

namespace {

// --- the file's layout (docs/FORMATS.md) ---
constexpr char kMagic[8] = {'K', 'X', 'J', 'N', 'L', '\x1a', '\x01', '\0'};
// The fields fill the header from the front, the check sum sits at 244 and covers what is before
// it, and the state takes the last eight bytes. The state is outside the check sum so that it can
// be overwritten alone.
constexpr int kHeaderSize = 256;
constexpr int kHeaderCrcAt = 244;
constexpr int kStateAt = 248;
constexpr int kListNameMax = 170;
constexpr char kActive[8] = {'A', 'C', 'T', 'I', 'V', 'E', 0, 0};
constexpr char kComplete[8] = {'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E'};
constexpr char kRolledBack[8] = {'R', 'O', 'L', 'L', 'B', 'A', 'C', 'K'};
constexpr char kUndoing[8] = {'U', 'N', 'D', 'O', 'I', 'N', 'G', 0};
constexpr char kUndone[8] = {'U', 'N', 'D', 'O', 'N', 'E', 0, 0};
// The second of a pair, done and waiting for the first to complete.
constexpr char kPrepared[8] = {'P', 'R', 'E', 'P', 'A', 'R', 'E', 'D'};

// These numbers are stored in journals on disk, so an existing one must keep its meaning. In
// recBefore a is the file (0 data, 1 index) and b the byte offset; in recContents a says whether
// the file existed.
enum RecordType : uint32_t {
    recBefore = 1,
    recKept = 2,
    recAbsent = 3,
    recContents = 4,
    recImages = 5,
    recPartner = 6,
    recDone = 9
};
// Version 2 added the images record (many small before-images, one check);
// version 1 journals hold whole images only and are read as before.
constexpr uint32_t kVersion = 2;
// One byte for the file, eight for the offset and four for the length.
constexpr int kImageHead = 13;  // file, offset, length
// Two numbers of 4 bytes and two of 8. The payload follows, then a check sum of 4 bytes over head
// and payload, so a record takes 28 bytes more than its payload.
constexpr int kRecordHead = 24;  // type, length, a, b
// A batch ends at this many bytes of before-images (one sync of the journal
// each) or of writes held back.
constexpr int64_t kBatchImageBytes = 32 << 20;
constexpr int64_t kBatchHeldBytes = 64 << 20;
// Images go to the journal file in pieces of this size as they come (not
// synced until the batch commits), so that one small buffer is reused.
constexpr size_t kWriteChunkBytes = 1 << 20;

// Lowest byte first whatever the machine: 258 is stored as 02 01 00 00. Get32 reads the same
// order.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void Put64(std::string& s, int64_t v) {
    for (int i = 0; i < 8; ++i) s.push_back(char((uint64_t(v) >> (8 * i)) & 0xff));
}
uint32_t Get32(const char* p) {
    uint32_t v = 0;
    // The cast to uint8_t matters: a plain char above 127 may be negative and would set all the
    // higher bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
    return v;
}
int64_t Get64(const char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
    return int64_t(v);
}

// A length of -1 means the run does not track that file, and RestoreBefore then leaves it alone.
// It differs from 0, which cuts the file to nothing.
struct Header {
    ChangeKind kind = ChangeKind::Import;
    int64_t started = 0;
    int64_t dataBefore = -1, indexBefore = -1, listBefore = -1;
    int64_t sequence = 1;
    std::string listName;
};

// Always writes the ACTIVE state, so it serves only for a run in progress. The name starts at byte
// 60 and takes at most 170, ending by 230, before the check sum; the gap is filled with zeros,
// which the check sum covers too.
std::string EncodeHeader(const Header& h) {
    std::string s(kMagic, 8);
    Put32(s, kVersion);
    Put32(s, uint32_t(h.kind));
    Put64(s, h.started);
    Put64(s, h.dataBefore);
    Put64(s, h.indexBefore);
    Put64(s, h.listBefore);
    Put64(s, h.sequence);
    const std::string name = h.listName.substr(0, kListNameMax);
    Put32(s, uint32_t(name.size()));
    s += name;
    s.resize(kHeaderCrcAt, '\0');
    Put32(s, Crc32(s.data(), size_t(kHeaderCrcAt)));
    s.append(kActive, 8);
    return s;
}

struct Record {
    uint32_t type = 0;
    int64_t a = 0, b = 0;
    std::string payload;
};

struct Parsed {
    bool valid = false;
    Header header;
    std::string state;  // the 8 state bytes
    std::vector<Record> records;
};

// Compared as eight raw bytes, since some states end in zeros and others fill all eight without a
// terminator.
bool StateIs(const std::string& s, const char (&w)[8]) { return s.size() == 8 && std::memcmp(s.data(), w, 8) == 0; }

// How much of a journal is read: the header alone (its state), the records
// with only the small ones checked (what undo would do, the kept files),
// or every record checked (a roll-back or an undo, which write them back).
// Summary: the header with the kept files and the closing record, read
// from the end when the run kept no files.
enum class Depth { Header, Summary, Checked };

// A kind whose runs write recKept records must be listed here. For other kinds a Summary read goes
// straight to the closing record, so Begin would not delete their kept copies and LastChange would
// not look for them.
bool KeepsFiles(ChangeKind k) { return k == ChangeKind::Sort || k == ChangeKind::Clone || k == ChangeKind::Create; }
// The closing record has a fixed size, so it can be found from the end of the file: a head of 24,
// count and time 16, three stamps of 24, their check sum 4 and the record's own 4 make 120 bytes.
constexpr size_t kDoneRecordSize = kRecordHead + 16 + 3 * 24 + 4 + 4;

// Returns valid = false for a journal that is absent, too short or has a damaged header. Damage
// further on does not make it invalid; it only ends the list of records.
Parsed ParseJournal(const std::string& path, Depth depth = Depth::Checked) {
    Parsed p;
    if (!plat::FileExists(path)) return p;
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::ReadOnly);
    const int64_t fileLength = f.Length();
    if (fileLength < kHeaderSize) return p;
    std::string all(size_t(kHeaderSize), '\0');
    if (f.ReadAt(0, all.data(), all.size()) != all.size()) return p;
    const ChangeKind kind = ChangeKind(Get32(all.data() + 12));
    if (depth == Depth::Summary && !KeepsFiles(kind)) {
        // The closing record alone, when it is there.
        if (fileLength >= int64_t(kHeaderSize + kDoneRecordSize)) {
            // The last 120 bytes may be the middle of another record, so type and length must fit
            // before they are taken. They are put right behind the header, where the loop below
            // reads and checks them as the only record.
            std::string tail(kDoneRecordSize, '\0');
            if (f.ReadAt(fileLength - int64_t(kDoneRecordSize), tail.data(), tail.size()) == tail.size() &&
                Get32(tail.data()) == recDone && Get32(tail.data() + 4) == kDoneRecordSize - kRecordHead - 4)
                all += tail;
        }
    } else if (depth != Depth::Header) {
        all.resize(size_t(fileLength));
        if (f.ReadAt(kHeaderSize, all.data() + kHeaderSize, all.size() - kHeaderSize) != all.size() - kHeaderSize)
            return p;
    }
    f.Close();
    const char* h = all.data();
    if (std::memcmp(h, kMagic, 8) != 0 || Get32(h + 8) < 1 || Get32(h + 8) > kVersion) return p;
    if (Crc32(h, size_t(kHeaderCrcAt)) != Get32(h + kHeaderCrcAt)) return p;
    p.header.kind = ChangeKind(Get32(h + 12));
    p.header.started = Get64(h + 16);
    p.header.dataBefore = Get64(h + 24);
    p.header.indexBefore = Get64(h + 32);
    p.header.listBefore = Get64(h + 40);
    p.header.sequence = Get64(h + 48);
    const uint32_t nameLen = std::min<uint32_t>(Get32(h + 56), kListNameMax);
    p.header.listName.assign(h + 60, nameLen);
    p.state.assign(h + kStateAt, 8);
    p.valid = true;
    // Records up to the first torn or damaged one: a batch whose images did
    // not all reach the disk was never written to the database.
    size_t pos = kHeaderSize;
    // A record with a payload of 10 bytes takes 24 + 10 + 4 = 38, so if it is the first, at 256,
    // the next starts at 294. The length is tested against the bytes at hand before anything
    // relies on it.
    while (pos + kRecordHead + 4 <= all.size()) {
        const char* r = all.data() + pos;
        const uint32_t length = Get32(r + 4);
        if (pos + kRecordHead + length + 4 > all.size()) break;
        // Below Checked the large image records are passed over by their length alone, so their
        // bytes must not be restored from such a read.
        const bool check = depth == Depth::Checked || (Get32(r) != recBefore && Get32(r) != recImages);
        if (check && Crc32(r, kRecordHead + size_t(length)) != Get32(r + kRecordHead + length)) break;
        Record rec;
        rec.type = Get32(r);
        rec.a = Get64(r + 8);
        rec.b = Get64(r + 16);
        rec.payload.assign(r + kRecordHead, length);
        p.records.push_back(std::move(rec));
        pos += kRecordHead + length + 4;
    }
    return p;
}

// Overwrites the state in place and syncs before returning. Callers rely on that order: the state
// reached is on disk before their next step begins.
void WriteState(const std::string& path, const char (&w)[8]) {
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::ReadWrite);
    f.WriteAt(kStateAt, w, 8);
    f.Sync();
    f.Close();
}

// The partner record, when the run was one of a pair: always the first
// record after the header.
struct PartnerInfo {
    bool valid = false;  // the journal is readable
    bool paired = false;
    uint64_t runId = 0;
    bool second = false;
    std::string base;   // the partner's
    std::string state;  // this journal's
};

// Reads only the header and the first record, not the images. A good journal without a partner
// record comes back valid but not paired, so callers test paired before using runId, second or
// base.
PartnerInfo ReadPartner(const std::string& path) {
    PartnerInfo out;
    if (!plat::FileExists(path)) return out;
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::ReadOnly);
    std::string head(size_t(kHeaderSize + kRecordHead), '\0');
    const size_t got = f.ReadAt(0, head.data(), head.size());
    if (got < size_t(kHeaderSize)) return out;
    const char* h = head.data();
    if (std::memcmp(h, kMagic, 8) != 0 || Get32(h + 8) < 1 || Get32(h + 8) > kVersion) return out;
    if (Crc32(h, size_t(kHeaderCrcAt)) != Get32(h + kHeaderCrcAt)) return out;
    out.valid = true;
    out.state.assign(h + kStateAt, 8);
    if (got < head.size() || Get32(h + kHeaderSize) != recPartner) return out;
    const uint32_t length = Get32(h + kHeaderSize + 4);
    // The length is not yet covered by a check at this point, so it is bounded before memory is
    // taken for it.
    if (length > 4096) return out;
    std::string rec(size_t(kRecordHead) + length + 4, '\0');
    if (f.ReadAt(kHeaderSize, rec.data(), rec.size()) != rec.size()) return out;
    if (Crc32(rec.data(), kRecordHead + size_t(length)) != Get32(rec.data() + kRecordHead + length)) return out;
    out.paired = true;
    out.runId = uint64_t(Get64(rec.data() + 8));
    out.second = Get64(rec.data() + 16) != 0;
    out.base.assign(rec.data() + kRecordHead, length);
    return out;
}

// Cuts at the first zero byte only. The first part is a path; the second may be file contents and
// hold zero bytes of its own.
std::pair<std::string, std::string> SplitPair(const std::string& payload) {
    const size_t z = payload.find('\0');
    if (z == std::string::npos) return {payload, ""};
    return {payload.substr(0, z), payload.substr(z + 1)};
}

// What tells the database after a run from a later state of it.
struct AfterState {
    plat::FileStamp data, index, header;
    uint32_t crc = 0;
};

// Sums the last 4096 bytes at most, going on from crc: of a file of 10000 bytes it reads from
// 5904. An absent file passes crc through unchanged. Changes further forward have to show in the
// file's stamp.
uint32_t TailCrc(const std::string& path, uint32_t crc) {
    if (!plat::FileExists(path)) return crc;
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::ReadOnly);
    const int64_t len = f.Length();
    const int64_t from = std::max<int64_t>(0, len - 4096);
    std::string bytes(size_t(len - from), '\0');
    bytes.resize(f.ReadAt(from, bytes.data(), bytes.size()));
    return Crc32(bytes.data(), bytes.size(), crc);
}

AfterState StateNow(const std::string& base) {
    AfterState s;
    s.data = plat::StampOf(DataPathOf(base));
    s.index = plat::StampOf(IndexPathOf(base));
    s.header = plat::StampOf(HeaderPathOf(base));
    // The three sums are chained, data first, then index, then header. The order must stay,
    // because the result is compared with one stored in a journal.
    s.crc = TailCrc(HeaderPathOf(base), TailCrc(IndexPathOf(base), TailCrc(DataPathOf(base), 0)));
    return s;
}

// Gives 3 * 24 + 4 = 76 bytes, a size that kDoneRecordSize and DecodeAfter count on.
std::string EncodeAfter(const AfterState& s) {
    std::string out;
    for (const plat::FileStamp* st : {&s.data, &s.index, &s.header}) {
        Put64(out, st->size);
        Put64(out, st->modifiedNs);
        Put64(out, int64_t(st->inode));
    }
    Put32(out, s.crc);
    return out;
}

bool DecodeAfter(const std::string& in, AfterState& s) {
    if (in.size() < 9 * 8 + 4) return false;
    const char* p = in.data();
    for (plat::FileStamp* st : {&s.data, &s.index, &s.header}) {
        st->size = Get64(p);
        st->modifiedNs = Get64(p + 8);
        st->inode = uint64_t(Get64(p + 16));
        p += 24;
    }
    s.crc = Get32(p);
    return true;
}

// The database as it was before the run: before-images back, both files
// cut to their old lengths, replaced files renamed back, the list file cut.
// Every step can run again (a restore cut short is restored again).
void RestoreBefore(const std::string& base, const Parsed& j) {
    // A journal given here must have been read with Depth::Checked. Files are first put back by
    // name, then the images are written, and only then are the data and index files cut and
    // synced.
    const std::string dataPath = DataPathOf(base), indexPath = IndexPathOf(base);
    plat::ByteFile data, index;
    auto open = [](plat::ByteFile& f, const std::string& path, int64_t before) {
        if (before >= 0 && plat::FileExists(path)) f.Open(path, plat::ByteFile::ReadWrite);
    };
    open(data, dataPath, j.header.dataBefore);
    open(index, indexPath, j.header.indexBefore);
    // Images go back last first: a record changed twice has an image of each
    // state, and the earliest one must win.
    struct Image {
        // bytes points into the payloads of j, so nothing may copy or change its records while the
        // images are in use. That is why the loop below takes them by reference.
        int64_t file, offset;
        const char* bytes;
        size_t size;
    };
    std::vector<Image> images;
    for (const Record& r : j.records) {
        if (r.type == recBefore) {
            images.push_back({r.a, r.b, r.payload.data(), r.payload.size()});
        } else if (r.type == recImages) {
            const char* p = r.payload.data();
            const char* end = p + r.payload.size();
            while (end - p >= kImageHead) {
                const size_t size = Get32(p + 9);
                // An image whose stated size runs past the payload ends the walk through this
                // record.
                if (size_t(end - p - kImageHead) < size) break;
                images.push_back({uint8_t(p[0]), Get64(p + 1), p + kImageHead, size});
                p += kImageHead + size;
            }
        } else if (r.type == recKept) {
            const auto [target, copy] = SplitPair(r.payload);
            // No copy means that the link was not made yet or that an earlier restore already
            // renamed it back; the target is right in both cases.
            if (plat::FileExists(copy)) {
                if (plat::FileExists(target) && plat::SameFile(copy, target))
                    plat::DeleteFile(copy);  // the run stopped before replacing it
                else
                    plat::RenameFile(copy, target);
            }
            plat::ReplacementFile::RemoveStaleTemporaries(target);
            plat::DeleteFile(target + ".old");
        } else if (r.type == recAbsent) {
            // The file did not exist before the run, so whatever stands there now came from it.
            plat::DeleteFile(r.payload);
            plat::ReplacementFile::RemoveStaleTemporaries(r.payload);
            plat::DeleteFile(r.payload + ".old");
        } else if (r.type == recContents) {
            const auto [target, contents] = SplitPair(r.payload);
            if (r.a == 0) {
                if (plat::FileExists(target)) plat::DeleteFile(target);
            } else {
                // Whatever sits at the temporary name (a planted link) goes
                // first: the file is never written through it.
                const std::string temp = target + ".new";
                // Written under a temporary name and synced before it takes the target's place, so
                // a kill in between leaves the target whole, old or restored.
                plat::DeleteFile(temp);
                plat::ByteFile out;
                out.Open(temp, plat::ByteFile::Create);
                out.WriteAt(0, contents.data(), contents.size());
                out.Sync();
                out.Close();
                plat::ReplaceFile(temp, target);
            }
        }
    }
    // If a byte went from A to B to C, the journal holds A, then B. Going backwards writes B and
    // then A, and A stays.
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        plat::ByteFile& f = it->file == 0 ? data : index;
        if (f.IsOpen()) f.WriteAt(it->offset, it->bytes, it->size);
    }
    if (data.IsOpen()) {
        // Takes off what the run appended. Appended records have no images, so this cut is all
        // that removes them.
        data.Truncate(j.header.dataBefore);
        data.Sync();
        data.Close();
    }
    if (index.IsOpen()) {
        index.Truncate(j.header.indexBefore);
        index.Sync();
        index.Close();
    }
    if (j.header.listBefore >= 0 && !j.header.listName.empty() && plat::FileExists(j.header.listName)) {
        plat::ByteFile list;
        list.Open(j.header.listName, plat::ByteFile::ReadWrite);
        // Only shortened: a list file that is already as short as before, or shorter, is left
        // alone.
        if (list.Length() > j.header.listBefore) list.Truncate(j.header.listBefore);
        list.Close();
    }
    plat::SyncDirectoryOf(dataPath);
}

// The lock files this process holds through a DatabaseLock (another open
// of one here would be refused as if another program held it).
std::multiset<std::string>& HeldHere() {
    // A multiset because two locks of this process may both read one database; each Release takes
    // out one entry, and the path counts as held until the last is gone.
    static std::multiset<std::string> held;
    return held;
}

std::function<void(const std::string&)>& Notifier() {
    static std::function<void(const std::string&)> n;
    return n;
}

void Notify(const std::string& text) {
    if (Notifier())
        Notifier()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// With the exclusive lock held: an active journal rolled back, an undo cut
// short finished.
bool RecoverLocked(const std::string& base) {
    const std::string path = JournalPathOf(base);
    if (!plat::FileExists(path)) return false;
    {
        // The header alone decides whether there is work, so a large journal of a completed run is
        // not read on each lock.
        const Parsed head = ParseJournal(path, Depth::Header);
        if (!head.valid || !(StateIs(head.state, kActive) || StateIs(head.state, kUndoing) ||
                             StateIs(head.state, kPrepared)))
            return false;
        if (StateIs(head.state, kPrepared)) {
            // The second of a pair, all on the disk: it stands when the first
            // completed (its journal says so, under its lock, which any
            // change of that journal needs), and goes back otherwise.
            const PartnerInfo me = ReadPartner(path);
            if (me.paired) {
                plat::FileLock first;
                const std::string firstLock = LockPathOf(me.base);
                // A lock this process already holds on the first database is enough; asking again
                // would be refused by its own lock. When another program has it, the outcome is
                // not settled yet and recovery must not guess.
                if (!HeldHere().count(firstLock) && !first.TryLock(firstLock, plat::FileLock::Exclusive))
                    KX_THROW(errDatabaseInUse, InUseMessage(me.base));
                const PartnerInfo other = ReadPartner(JournalPathOf(me.base));
                // UNDOING and UNDONE count as well, because a journal gets there only from
                // COMPLETE. The run id must match: the first database may have had another run
                // since, whose state says nothing about this pair.
                if (other.paired && other.runId == me.runId && !other.second &&
                    (StateIs(other.state, kComplete) || StateIs(other.state, kUndoing) ||
                     StateIs(other.state, kUndone))) {
                    WriteState(path, kComplete);
                    return false;
                }
            }
        }
    }
    Parsed j = ParseJournal(path);
    if (!j.valid) return false;
    if (StateIs(j.state, kActive) || StateIs(j.state, kPrepared)) {
        // The new state is written only after the restore is done. A kill between the two leaves
        // the old state, and the next lock restores once more.
        RestoreBefore(base, j);
        WriteState(path, kRolledBack);
        Notify(RolledBackMessage(base));
        return true;
    }
    if (StateIs(j.state, kUndoing)) {
        RestoreBefore(base, j);
        WriteState(path, kUndone);
        Notify("The undo of the last change to " + DatabaseNameOf(base) + " was interrupted and has been finished.");
        return true;
    }
    return false;
}

std::string TwoDigits(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

}  // namespace

// The common reflected CRC-32, the one zip files use. Passing the result of one call as crc to the
// next gives the sum of both pieces together, which TailCrc uses across three files.
uint32_t Crc32(const void* data, size_t n, uint32_t crc) {
    // Eight bytes a step through eight tables: the journal's images run to
    // many megabytes a run.
    static const auto tables = [] {
        std::vector<std::array<uint32_t, 256>> t(8);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
        return t;
    }();
    crc = ~crc;
    const auto* p = static_cast<const uint8_t*>(data);
    for (; n >= 8; n -= 8, p += 8) {
        // The bytes are put together by hand, so the result does not depend on the machine's byte
        // order. The running sum enters only with the first four.
        const uint32_t lo = (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) ^ crc;
        const uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        crc = tables[7][lo & 0xff] ^ tables[6][(lo >> 8) & 0xff] ^ tables[5][(lo >> 16) & 0xff] ^ tables[4][lo >> 24] ^
              tables[3][hi & 0xff] ^ tables[2][(hi >> 8) & 0xff] ^ tables[1][(hi >> 16) & 0xff] ^ tables[0][hi >> 24];
    }
    for (; n > 0; --n, ++p) crc = tables[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}

std::string ChangeKindText(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Import: return "import";
        case ChangeKind::Append: return "append";
        case ChangeKind::Replace: return "search and replace";
        case ChangeKind::Delete: return "search and delete";
        case ChangeKind::DuplicatesWithin: return "duplicate deletion";
        case ChangeKind::DuplicatesBetween: return "duplicate deletion between databases";
        case ChangeKind::Sort: return "sort";
        case ChangeKind::Clone: return "clone";
        case ChangeKind::Create: return "new database";
    }
    return "change";
}

namespace {
// The base as the data file is spelled on disk, so that every spelling of a
// name locks one file.
std::string CanonicalBase(const std::string& base) {
    // Without a data file, as before a new database is made, there is no spelling on disk to
    // follow and the given one is used.
    const std::string data = plat::HostPath(DataPathOf(base));
    return plat::FileExists(data) ? DatabaseBaseOf(data) : plat::HostPath(base);
}
}  // namespace

std::string JournalPathOf(const std::string& base) { return CanonicalBase(base) + ".JNL"; }
std::string LockPathOf(const std::string& base) { return CanonicalBase(base) + ".LCK"; }

// The colon counts as a separator too, so "C:STOCK" gives "STOCK".
std::string DatabaseNameOf(const std::string& base) {
    const size_t cut = base.find_last_of("/\\:");
    return cut == std::string::npos ? base : base.substr(cut + 1);
}

std::string InUseMessage(const std::string& base) {
    return DatabaseNameOf(base) + " is in use by another program";
}

std::string RolledBackMessage(const std::string& base) {
    return "The last change to " + DatabaseNameOf(base) + " was interrupted and has been undone.";
}

void SetRollbackNotifier(std::function<void(const std::string&)> notify) { Notifier() = std::move(notify); }

bool RecoverDatabase(const std::string& base) {
    const std::string path = JournalPathOf(base);
    if (!plat::FileExists(path)) return false;
    {
        // A look without the lock, so that a database with nothing to recover needs none.
        // RecoverLocked reads the state again under the lock, since another program may have dealt
        // with it in between.
        const Parsed j = ParseJournal(path, Depth::Header);
        if (!j.valid || !(StateIs(j.state, kActive) || StateIs(j.state, kUndoing) || StateIs(j.state, kPrepared)))
            return false;
    }
    plat::FileLock lock;
    if (!lock.TryLock(LockPathOf(base), plat::FileLock::Exclusive)) return false;  // a run at work
    return RecoverLocked(base);
}

// Lets go of any lock held before, then takes the new one and recovers. When it returns, no
// interrupted change is left in the journal; when it throws, no lock is held.
void DatabaseLock::ForWriting(const std::string& base) {
    Release();
    if (!lock_.TryLock(LockPathOf(base), plat::FileLock::Exclusive))
        KX_THROW(errDatabaseInUse, InUseMessage(base));
    // Noted before the recovery, which consults the list of held locks when a journal belongs to a
    // pair.
    Note(LockPathOf(base));
    try {
        RecoverLocked(base);
    } catch (...) {
        Release();
        throw;
    }
}

// An ACTIVE journal alone is no proof, as a killed run leaves one too. Only when the shared lock
// is refused as well does someone hold it exclusively. Locks of this process do not count.
bool AnotherRunAtWork(const std::string& base) {
    if (HeldHere().count(LockPathOf(base)) != 0) return false;
    const std::string path = JournalPathOf(base);
    if (!plat::FileExists(path)) return false;
    try {
        const Parsed j = ParseJournal(path, Depth::Header);
        if (!j.valid || !StateIs(j.state, kActive)) return false;
        plat::FileLock probe;
        return !probe.TryLock(LockPathOf(base), plat::FileLock::Shared);
    } catch (const SuiteError&) {
        return false;  // no telling: the caller's own check stands
    }
}

void DatabaseLock::Note(const std::string& path) {
    path_ = path;
    HeldHere().insert(path);
}

// Erases one entry by iterator; erasing by value would drop the entries of this process's other
// locks on the same path too. Calling it with nothing held is harmless.
void DatabaseLock::Release() noexcept {
    if (!path_.empty()) {
        const auto at = HeldHere().find(path_);
        if (at != HeldHere().end()) HeldHere().erase(at);
        path_.clear();
    }
    lock_.Unlock();
}

void DatabaseLock::ForReading(const std::string& base) {
    Release();
    try {
        // Even a reader tries for the exclusive lock first, because recovery writes to the files.
        // If it gets the lock, it recovers and then lowers it to shared. If others are reading,
        // the second attempt joins them without recovering.
        if (lock_.TryLock(LockPathOf(base), plat::FileLock::Exclusive)) {
            Note(LockPathOf(base));
            RecoverLocked(base);
            lock_.TryLock(LockPathOf(base), plat::FileLock::Shared);
            return;
        }
        if (lock_.TryLock(LockPathOf(base), plat::FileLock::Shared)) {
            Note(LockPathOf(base));
            return;
        }
    } catch (const SuiteError& e) {
        // A directory the reader may not write to holds no lock file; no one
        // can change the database there through this suite either.
        if (e.code() == errPermissionDenied || e.code() == errPathAccess || e.code() == errDeviceIO) return;
        throw;
    }
    KX_THROW(errDatabaseInUse, InUseMessage(base));
}

// --- ChangeJournal ---

ChangeJournal::~ChangeJournal() { Abandon(); }

// Finds the entry by the object's address, not its path, so callers must pass the same RecordFile
// objects they gave to Begin.
ChangeJournal::Tracked* ChangeJournal::TrackedOf(plat::RecordFile& f) {
    if (data_.file == &f) return &data_;
    if (index_.file == &f) return &index_;
    KX_THROW(errDeviceIO, f.Path() + ": not a file of this change");
}

void ChangeJournal::Begin(const std::string& base, ChangeKind kind, plat::RecordFile* data, plat::RecordFile* index,
                          const JournalPartner* partner) {
    // Works out all it needs from the old journal first, because creating the new one at the same
    // path wipes it. The journal takes no lock itself, and data or index may be null when the run
    // does not track that file.
    Abandon();
    base_ = base;
    path_ = JournalPathOf(base);
    // The last completed run's kept files go with its journal.
    int64_t sequence = 1;
    {
        // Summary is enough here: only the sequence number and the names of the kept copies are
        // needed.
        const Parsed old = ParseJournal(path_, Depth::Summary);
        if (old.valid) {
            sequence = old.header.sequence + 1;
            for (const Record& r : old.records)
                if (r.type == recKept) plat::DeleteFile(SplitPair(r.payload).second);
        }
        // The first of a completed pair: a second one still waiting for it
        // is done before this journal, which tells it so, is replaced.
        const PartnerInfo me = ReadPartner(path_);
        if (me.paired && !me.second && StateIs(me.state, kComplete)) {
            const std::string other = JournalPathOf(me.base);
            const PartnerInfo them = ReadPartner(other);
            if (them.paired && them.second && them.runId == me.runId && StateIs(them.state, kPrepared))
                WriteState(other, kComplete);
        }
    }
    Header h;
    h.kind = kind;
    h.started = plat::UnixTimeNow();
    h.sequence = sequence;
    data_ = Tracked{};
    index_ = Tracked{};
    pending_.clear();
    imagesAt_ = kNoImages;
    batchBytes_ = 0;
    pendingImages_ = 0;
    std::vector<Record> tails;
    // The id is 0 for data and 1 for index, the numbers RestoreBefore uses to choose the file.
    // Flushing first makes the length measured here the one on disk.
    auto track = [&](Tracked& t, plat::RecordFile* f, int64_t& before, int id) {
        if (!f) return;
        f->Flush();
        t.file = f;
        t.lengthBefore = f->ByteLength();
        t.recordsBefore = t.lengthBefore / f->RecordLength();
        before = t.lengthBefore;
        // One bit for each record, 64 to a word: 130 records get 130 / 64 + 1 = 3 words.
        t.saved.assign(size_t(t.lengthBefore / f->RecordLength() / 64 + 1), 0);
        // A torn last record is kept as it is, for a byte-exact roll-back.
        const int64_t whole = t.lengthBefore / f->RecordLength() * f->RecordLength();
        // With records of 100 bytes and a file of 1030, whole is 1000 and the 30 bytes behind it
        // are kept. The next append would overwrite them, and cutting the file back to 1030 would
        // not bring them back.
        if (whole < t.lengthBefore) {
            plat::ByteFile raw;
            raw.Open(f->Path(), plat::ByteFile::ReadOnly);
            Record r{recBefore, id, whole, std::string(size_t(t.lengthBefore - whole), '\0')};
            r.payload.resize(raw.ReadAt(whole, r.payload.data(), r.payload.size()));
            tails.push_back(r);
        }
    };
    track(data_, data, h.dataBefore, 0);
    track(index_, index, h.indexBefore, 1);
    file_.Open(path_, plat::ByteFile::Create);
    try {
        const std::string head = EncodeHeader(h);
        file_.WriteAt(0, head.data(), head.size());
        end_ = kHeaderSize;
        // The partner must be the first record, because ReadPartner looks nowhere else; the torn
        // tails come after it.
        if (partner)
            AddRecord(recPartner, int64_t(partner->runId), partner->second ? 1 : 0,
                      plat::AbsoluteHostPath(partner->base));
        for (const Record& r : tails) AddRecord(r.type, r.a, r.b, r.payload);
        WritePending();
        file_.Sync();
        // Syncs the directory as well, so that the new journal's name survives a crash along with
        // its contents.
        plat::SyncDirectoryOf(path_);
    } catch (...) {
        // Nothing is changed yet: a journal that did not get started goes.
        pending_.clear();
        batchBytes_ = 0;
        try {
            file_.Close();
        } catch (...) {
        }
        plat::DeleteFile(path_);
        throw;
    }
    // Set last: until now the other methods do nothing, and a failed start leaves no run to roll
    // back.
    active_ = true;
}

void ChangeJournal::SetListFile(const std::string& path) {
    if (!active_) return;
    // The header is rewritten whole: nothing of the batch is on disk yet.
    Parsed p = ParseJournal(path_, Depth::Header);
    Header h = p.header;
    h.listName = path;
    // At least 0, since a negative value would tell RestoreBefore that there is no list file to
    // cut.
    h.listBefore = std::max<int64_t>(0, plat::FileLength(path));
    const std::string head = EncodeHeader(h);
    file_.WriteAt(0, head.data(), head.size());
    file_.Sync();
}

void ChangeJournal::AddRecord(uint32_t type, int64_t a, int64_t b, const std::string& payload) {
    AddRecord(type, a, b, payload.data(), payload.size());
}

void ChangeJournal::AddRecord(uint32_t type, int64_t a, int64_t b, const char* payload, size_t size) {
    // An open images record must be finished first, or this record would land inside its payload.
    CloseImages();
    if (pending_.capacity() < kWriteChunkBytes) pending_.reserve(kWriteChunkBytes + kRecordHead + 4 + size);
    const size_t at = pending_.size();
    Put32(pending_, type);
    Put32(pending_, uint32_t(size));
    Put64(pending_, a);
    Put64(pending_, b);
    pending_.append(payload, size);
    Put32(pending_, Crc32(pending_.data() + at, pending_.size() - at));
    batchBytes_ += int64_t(pending_.size() - at);
    // Written early, synced with the batch: a kill before the sync leaves
    // images of records not written yet, and restoring those changes nothing.
    if (pending_.size() >= kWriteChunkBytes) WritePending();
}

// Collects many small images in one record, which saves a head and a check sum for each: an image
// of 5 bytes adds 18 instead of 33. The record's head is left as zeros until CloseImages knows its
// length.
void ChangeJournal::AddImage(int file, int64_t offset, const char* bytes, size_t size) {
    if (imagesAt_ == kNoImages) {
        if (pending_.capacity() < kWriteChunkBytes) pending_.reserve(kWriteChunkBytes + kRecordHead + kImageHead + 4 + size);
        imagesAt_ = pending_.size();
        imageCount_ = 0;
        pending_.append(size_t(kRecordHead), '\0');
    }
    const size_t at = pending_.size();
    pending_.push_back(char(file));
    Put64(pending_, offset);
    Put32(pending_, uint32_t(size));
    pending_.append(bytes, size);
    ++imageCount_;
    batchBytes_ += int64_t(pending_.size() - at);
    if (pending_.size() >= kWriteChunkBytes) WritePending();
}

// Fills in the head kept free by AddImage, then adds the check sum, which has to come after
// because it covers the head. It must run while the record is still in pending_, as imagesAt_ is a
// position in that buffer.
void ChangeJournal::CloseImages() {
    if (imagesAt_ == kNoImages) return;
    std::string head;
    Put32(head, recImages);
    Put32(head, uint32_t(pending_.size() - imagesAt_ - kRecordHead));
    Put64(head, imageCount_);
    Put64(head, 0);
    std::memcpy(pending_.data() + imagesAt_, head.data(), head.size());
    Put32(pending_, Crc32(pending_.data() + imagesAt_, pending_.size() - imagesAt_));
    batchBytes_ += kRecordHead + 4;
    imagesAt_ = kNoImages;
}

// Appends to the journal without syncing. Only after a sync of file_ may the writes these images
// cover go to the database.
void ChangeJournal::WritePending() {
    CloseImages();
    if (pending_.empty()) return;
    file_.WriteAt(end_, pending_.data(), pending_.size());
    end_ += int64_t(pending_.size());
    pending_.clear();
}

// Call before record n is written: it keeps the record's old bytes, whole and once per run. From
// the first call on, the file holds its writes back, so that none reaches the disk ahead of its
// image.
void ChangeJournal::Protect(plat::RecordFile& file, int64_t n) {
    if (!active_) return;
    Tracked* t = TrackedOf(file);
    if (!file.HoldingWrites()) file.HoldWrites(true);
    if (n < 1 || n > t->recordsBefore) return;  // an append: the old length is enough
    const int64_t len = file.RecordLength();
    // Record 1 is bit 0 of word 0, and record 65 is bit 0 of word 1.
    uint64_t& word = t->saved[size_t((n - 1) / 64)];
    const uint64_t bit = uint64_t(1) << ((n - 1) % 64);
    if (word & bit) return;
    image_.resize(size_t(len));
    if (!file.Read(n, image_.data())) return;
    word |= bit;
    AddRecord(recBefore, t == &data_ ? 0 : 1, (n - 1) * len, image_.data(), image_.size());
    ++pendingImages_;
}

// Keeps only the span from the first to the last byte that differs from after, which must be as
// long as a record. The record's bit stays clear, because a later change may touch other bytes and
// needs its own image.
void ChangeJournal::Protect(plat::RecordFile& file, int64_t n, const char* after) {
    if (!active_) return;
    Tracked* t = TrackedOf(file);
    if (!file.HoldingWrites()) file.HoldWrites(true);
    if (n < 1 || n > t->recordsBefore) return;
    if (t->saved[size_t((n - 1) / 64)] >> ((n - 1) % 64) & 1) return;  // whole already
    const size_t len = size_t(file.RecordLength());
    image_.resize(len);
    if (!file.Read(n, image_.data())) return;
    // Eight bytes a step from either end, then bytes.
    const char* was = image_.data();
    // With records of 20 bytes and changes in bytes 9 to 12, first stops at 9 and last at 13, so
    // four bytes are kept. For record 3 their offset is 2 * 20 + 9 = 49.
    size_t first = 0;
    for (uint64_t x, y; first + 8 <= len; first += 8) {
        std::memcpy(&x, was + first, 8);
        std::memcpy(&y, after + first, 8);
        if (x != y) break;
    }
    while (first < len && was[first] == after[first]) ++first;
    if (first == len) return;
    size_t last = len;
    // The condition keeps last from passing first. The byte loop after it needs no bound, because
    // the byte at first is known to differ.
    for (uint64_t x, y; last >= first + 8; last -= 8) {
        std::memcpy(&x, was + last - 8, 8);
        std::memcpy(&y, after + last - 8, 8);
        if (x != y) break;
    }
    while (was[last - 1] == after[last - 1]) --last;
    AddImage(t == &data_ ? 0 : 1, (n - 1) * int64_t(len) + int64_t(first), image_.data() + first, last - first);
    ++pendingImages_;
}

// Only tells the caller that it is time; nothing is committed here. Held writes are counted too,
// since appended records add no images but still take up memory.
bool ChangeJournal::BatchFull() const {
    int64_t held = 0;
    if (data_.file) held += data_.file->HeldRecords() * data_.file->RecordLength();
    if (index_.file) held += index_.file->HeldRecords() * index_.file->RecordLength();
    return batchBytes_ >= kBatchImageBytes || held >= kBatchHeldBytes;
}

// Makes the images durable and leaves the held writes where they are. Nothing is synced when the
// batch is empty.
void ChangeJournal::CommitImages() {
    if (!active_) return;
    if (batchBytes_ > 0) {
        WritePending();
        file_.Sync();
    }
    pendingImages_ = 0;
    batchBytes_ = 0;
}

void ChangeJournal::CommitBatch() {
    if (!active_) return;
    // This order is what makes a roll-back possible: if a write reached the database before its
    // old bytes were durable, a crash could lose them for good.
    CommitImages();
    if (data_.file) data_.file->Flush();
    if (index_.file) index_.file->Flush();
}

// For files the run replaces as a whole. A link under ".UND" holds on to the old file without
// copying it; until the target is replaced both names are one file, which RestoreBefore
// recognizes. Targets that do not exist are noted so that a restore deletes them.
void ChangeJournal::KeepFiles(const std::vector<std::string>& targets) {
    if (!active_) return;
    std::vector<std::pair<std::string, std::string>> links;
    for (const std::string& t : targets) {
        const std::string host = plat::AbsoluteHostPath(t);
        if (plat::FileExists(host)) {
            const std::string copy = host + ".UND";
            AddRecord(recKept, 0, 0, host + std::string(1, '\0') + copy);
            links.emplace_back(host, copy);
        } else {
            AddRecord(recAbsent, 0, 0, host);
        }
    }
    // The records are on disk before the first link is made, so no copy is ever left that the
    // journal does not name.
    WritePending();
    file_.Sync();
    for (const auto& [host, copy] : links) {
        plat::DeleteFile(copy);
        plat::LinkFile(host, copy);
    }
    plat::SyncDirectoryOf(path_);
}

// Stores the file's whole contents in the journal, so the file may afterwards be rewritten in
// place, where a link would change along with it. A missing file is recorded too, with a = 0 and
// no contents.
void ChangeJournal::KeepContents(const std::string& path) {
    if (!active_) return;
    const std::string host = plat::AbsoluteHostPath(path);
    std::string contents;
    const bool exists = plat::FileExists(host);
    if (exists) {
        plat::ByteFile f;
        f.Open(host, plat::ByteFile::ReadOnly);
        contents.resize(size_t(f.Length()));
        contents.resize(f.ReadAt(0, contents.data(), contents.size()));
    }
    AddRecord(recContents, exists ? 1 : 0, 0, host + std::string(1, '\0') + contents);
    WritePending();
    file_.Sync();
}

// For the second of a pair: everything is written and synced, but the state says PREPARED. The run
// stays active, so Complete or Rollback can still follow. The first should complete in between,
// for recovery decides by its state.
void ChangeJournal::Prepare(int64_t records) {
    if (!active_ || prepared_) return;
    Finish(records, kPrepared);
    prepared_ = true;
}

void ChangeJournal::Complete(int64_t records) {
    if (!active_) return;
    if (!prepared_) Finish(records, kComplete);
    else {
        // After Prepare the files and the closing record are already on disk, so only the state
        // changes.
        file_.WriteAt(kStateAt, kComplete, 8);
        file_.Sync();
    }
    file_.Close();
    active_ = false;
    prepared_ = false;
    data_ = Tracked{};
    index_ = Tracked{};
}

// The order matters: images and writes, then the database files synced, then the stamps taken,
// which would be outdated by a later write. The closing record is synced before the state, so a
// journal that says COMPLETE already has it.
void ChangeJournal::Finish(int64_t records, const char (&state)[8]) {
    CommitBatch();
    for (Tracked* t : {&data_, &index_}) {
        if (!t->file) continue;
        t->file->HoldWrites(false);
        t->file->Sync();
    }
    std::string done;
    Put64(done, records);
    Put64(done, plat::UnixTimeNow());
    done += EncodeAfter(StateNow(base_));
    AddRecord(recDone, records, 0, done);
    WritePending();
    file_.Sync();
    file_.WriteAt(kStateAt, state, 8);
    file_.Sync();
}

// Goes back at once, using the journal as it stands on disk. The held writes are dropped first so
// that they cannot reach the files after the restore.
void ChangeJournal::Rollback() {
    if (!active_) return;
    for (Tracked* t : {&data_, &index_})
        if (t->file) t->file->DropHeldWrites();
    // Images still pending belong to writes just dropped.
    pending_.clear();
    imagesAt_ = kNoImages;
    batchBytes_ = 0;
    file_.Close();
    const Parsed j = ParseJournal(path_);
    RestoreBefore(base_, j);
    // Nothing of a run given up stays behind, its journal neither (a kill
    // before this leaves it active, and the restore is done again).
    plat::DeleteFile(path_);
    for (Tracked* t : {&data_, &index_})
        if (t->file) t->file->HoldWrites(false);
    active_ = false;
    prepared_ = false;
    data_ = Tracked{};
    index_ = Tracked{};
}

// Ends the run in memory without restoring anything. The journal on disk keeps its state, ACTIVE
// or PREPARED, and the next lock for writing settles it. Errors are swallowed because the
// destructor calls this.
void ChangeJournal::Abandon() noexcept {
    if (!active_) return;
    for (Tracked* t : {&data_, &index_}) {
        if (!t->file) continue;
        // Dropped before holding is switched off, so that no write is left which could go out
        // without its image.
        t->file->DropHeldWrites();
        try {
            t->file->HoldWrites(false);
        } catch (...) {
        }
    }
    pending_.clear();
    imagesAt_ = kNoImages;
    batchBytes_ = 0;
    try {
        file_.Close();
    } catch (...) {
    }
    active_ = false;
    prepared_ = false;
    data_ = Tracked{};
    index_ = Tracked{};
}

// --- undo ---

UndoOffer LastChange(const std::string& base) {
    UndoOffer o;
    const Parsed j = ParseJournal(JournalPathOf(base), Depth::Summary);
    if (!j.valid || !StateIs(j.state, kComplete)) {
        o.reason = "There is no change of " + DatabaseNameOf(base) + " to undo";
        return o;
    }
    const Record* done = nullptr;
    for (const Record& r : j.records)
        if (r.type == recDone) done = &r;
    AfterState after;
    if (!done || !DecodeAfter(done->payload.substr(16), after)) {
        o.reason = "There is no change of " + DatabaseNameOf(base) + " to undo";
        return o;
    }
    o.kind = j.header.kind;
    o.records = done->a;
    o.finished = Get64(done->payload.data() + 8);
    const plat::DateTime t = plat::LocalTimeOf(o.finished);
    o.description = ChangeKindText(o.kind) + " of " + std::to_string(o.records) +
                    (o.records == 1 ? " record, " : " records, ") + TwoDigits(t.month) + "-" + TwoDigits(t.day) +
                    "-" + std::to_string(t.year) + " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
    // Any difference in size, time, inode or the sum of the tails means that something wrote to
    // the database after the run. Old bytes put back now would mix two states.
    const AfterState now = StateNow(base);
    if (!(now.data == after.data) || !(now.index == after.index) || !(now.header == after.header) ||
        now.crc != after.crc) {
        o.reason = DatabaseNameOf(base) + " has changed since the " + ChangeKindText(o.kind) + "; it cannot be undone";
        return o;
    }
    for (const Record& r : j.records)
        if (r.type == recKept && !plat::FileExists(SplitPair(r.payload).second)) {
            o.reason = "The copy kept for the undo of the " + ChangeKindText(o.kind) + " is gone";
            return o;
        }
    o.available = true;
    return o;
}

// Returns an empty string on success and otherwise the reason. Taking the lock may roll back an
// interrupted change first; the journal then no longer says COMPLETE, and nothing is offered.
std::string UndoLastChange(const std::string& base) {
    DatabaseLock lock;
    try {
        lock.ForWriting(base);
    } catch (const SuiteError& e) {
        return e.what();
    }
    const UndoOffer offer = LastChange(base);
    if (!offer.available) return offer.reason;
    const std::string path = JournalPathOf(base);
    // Written before the first byte is restored. If the undo is cut short, RecoverLocked sees
    // UNDOING and finishes it. After UNDONE, LastChange refuses, so a change is undone once.
    WriteState(path, kUndoing);
    RestoreBefore(base, ParseJournal(path));
    WriteState(path, kUndone);
    return "";
}

// --- runs on the open database ---

std::string CurrentDatabaseBase() { return DatabaseBaseOf(ca.dataFileName); }

// The lock comes first, so that the layout compared below cannot change between the check and the
// opening of the files. On any failure the lock is released before the error goes on.
void BeginRunOnCurrentDatabase(DatabaseLock& lock, bool writing) {
    const std::string base = CurrentDatabaseBase();
    if (writing)
        lock.ForWriting(base);
    else
        lock.ForReading(base);
    try {
        const DbLayout handed = LayoutFromCommonArea();
        DbLayout now;
        try {
            now = ReadHeader(HeaderPathOf(base));
        } catch (const SuiteError& e) {
            KX_THROW(errDatabaseInUse, HeaderPathOf(base) + ": " + e.what());
        }
        bool same = now.FieldCount() == handed.FieldCount() && now.pointerWidth == handed.pointerWidth;
        // Compares what decides where bytes lie and how they are keyed, with names padded to 12
        // characters so that trailing blanks do not count. Decimals, formulas and screen positions
        // may differ without stopping the run.
        for (int i = 1; same && i <= now.FieldCount(); ++i) {
            const FieldDef &a = now.fields[size_t(i)], &b = handed.fields[size_t(i)];
            same = FieldName12(a.name) == FieldName12(b.name) && a.length == b.length && a.keyWidth == b.keyWidth &&
                   a.type == b.type;
        }
        if (!same)
            KX_THROW(errDatabaseInUse, DatabaseNameOf(base) +
                                       " has been changed by another program; choose it again in the main menu");
        OpenDatabaseFiles(writing ? plat::RecordFile::ReadWrite : plat::RecordFile::ReadOnly);
        const int64_t entries = db.index.EntriesInFile();
        // Counted afresh under the lock, because another program may have added or removed records
        // since the count in ca was set.
        ca.recordCount = double(CountRecords(DataPathOf(base), db.layout, entries));
    } catch (...) {
        lock.Release();
        throw;
    }
}

}  // namespace kx
