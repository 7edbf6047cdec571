// kx-gendb [--records N] [--seed S] [--pointer 2|4] [--out BASE]
//
// Writes a sample database of N records (default 300) to BASE.HDR/.DTA/.IDX
// (default SAMPLE), the same bytes for the same N, seed (default 1) and
// pointer width (default 4). About one record in 50 is deleted: the deletion
// mark in its first character and a negative pointer in its entry, whose key
// parts still hold the record's former content. examples/SAMPLE.* are the
// output of the defaults.
#include <cstdio>
#include <stdexcept>

#include "tools/dbtools/dbtools.h"

namespace kx::tools {

namespace {

// Above 127, so it is cast to char when stored, and a byte read back equals it only as an unsigned
// char.
constexpr int kDeleteMark = 254;

// All made-up content comes from one state that each draw advances. An added, removed or moved
// draw therefore changes the values that follow it, in the current record and all later ones.
struct Rng {
    uint64_t s;
    uint64_t Next() {  // splitmix64: the same sequence on every platform
        // The increment is odd and unsigned arithmetic wraps, so the state passes through all
        // 64-bit values before it repeats. Any seed will do, 0 included.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0..n-1. n must be positive: 0 would divide by zero.
    int Below(int n) { return int(Next() % uint64_t(n)); }
    // The length is deduced from the array, so a list can grow without a count to maintain. A
    // longer list still changes which entry a given draw selects.
    template <size_t N>
    const char* Pick(const char* const (&list)[N]) {
        return list[Below(int(N))];
    }
};

// Last and first name are joined with "~" in the 24-character NAME field. The longest pair, "de la
// Cruz~Elizabeth", takes 20.
const char* const kLast[] = {
    "Smith",   "Johnson", "Williams", "Brown",    "Jones",     "Garcia",  "Miller",    "Davis",   "Rodriguez",
    "Martinez", "Hernandez", "Lopez", "Gonzalez", "Wilson",    "Anderson", "Thomas",   "Taylor",  "Moore",
    "Jackson", "Martin",  "Lee",      "Perez",    "Thompson",  "White",   "Harris",    "Sanchez", "Clark",
    "Ramirez", "Lewis",   "Robinson", "Walker",   "Young",     "Allen",   "King",      "Wright",  "Scott",
    "Torres",  "Nguyen",  "Hill",     "Flores",   "Green",     "Adams",   "Nelson",    "Baker",   "Hall",
    "Rivera",  "Campbell", "Mitchell", "Carter",  "Roberts",   "O'Brien", "McDonald",  "de la Cruz"};
const char* const kFirst[] = {
    "James", "Mary",   "John",    "Patricia", "Robert", "Jennifer", "Michael", "Linda",  "William", "Elizabeth",
    "David", "Barbara", "Richard", "Susan",   "Joseph", "Jessica",  "Thomas",  "Sarah",  "Charles", "Karen",
    "Chris", "Nancy",  "Daniel",  "Lisa",     "Matthew", "Betty",   "Anthony", "Margaret", "Mark",  "Sandra",
    "Paul",  "Ashley", "Steven",  "Dorothy",  "Andrew", "Kimberly", "Kenneth", "Emily",  "Joshua",  "Donna"};
const char* const kCompany[] = {
    "Acme Tool & Die",   "Bayside Marine",     "Cedar Hill Farms",  "Delta Freight",     "Eastgate Pharmacy",
    "Fairview Dental",   "Granite State Bank", "Harbor Light Cafe", "Ironwood Lumber",   "Jupiter Electric",
    "Keystone Printing", "Lakeside Motors",    "Maple Leaf Bakery", "Northstar Travel",  "Oak Ridge Supply",
    "Pioneer Plumbing",  "Quarry Stone Works", "Riverside Florist", "Summit Insurance",  "Twin Pines Realty",
    "Union Hardware",    "Valley Veterinary",  "Westfield Optical", "Yellow Cab Co.",    ""};
// zipBase is the lowest of 40 consecutive codes MakeRecord may use. It is a plain integer without
// its leading zero, since a literal such as 02108 would be read as octal.
struct Place {
    const char* city;
    const char* state;
    int zipBase;
};
const Place kPlaces[] = {
    {"Boston", "MA", 2108},       {"Springfield", "IL", 62701}, {"Albany", "NY", 12207},
    {"New York", "NY", 10001},    {"Buffalo", "NY", 14201},     {"Hartford", "CT", 6103},
    {"Providence", "RI", 2903},   {"Portland", "ME", 4101},     {"Burlington", "VT", 5401},
    {"Concord", "NH", 3301},      {"Trenton", "NJ", 8608},      {"Philadelphia", "PA", 19102},
    {"Baltimore", "MD", 21201},   {"Richmond", "VA", 23219},    {"Raleigh", "NC", 27601},
    {"Atlanta", "GA", 30303},     {"Miami", "FL", 33101},       {"Nashville", "TN", 37201},
    {"Columbus", "OH", 43215},    {"Detroit", "MI", 48226},     {"Chicago", "IL", 60602},
    {"Milwaukee", "WI", 53202},   {"Minneapolis", "MN", 55401}, {"Des Moines", "IA", 50309},
    {"St. Louis", "MO", 63101},   {"Dallas", "TX", 75201},      {"Austin", "TX", 78701},
    {"Denver", "CO", 80202},      {"Phoenix", "AZ", 85003},     {"Salt Lake City", "UT", 84101},
    {"Seattle", "WA", 98101},     {"San Francisco", "CA", 94102}, {"Los Angeles", "CA", 90012},
    {"San Diego", "CA", 92101},   {"Sacramento", "CA", 95814},  {"Honolulu", "HI", 96813}};
const char* const kNotes[] = {
    "",  "", "", "",
    "Call before delivery",    "Prefers mail contact",    "Account past due",      "New customer",
    "Send catalog in spring",  "Referred by a neighbor",  "Tax exempt; cert. on file", "Do not call after 6 pm",
    "Wholesale pricing",       "Moved from out of state", "Ask for the manager",   "Pays by check, net 30"};
// February has 28 days whatever the year, so a birth date can be formed without a leap year test.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The numbers after each name are length, key width, type and decimals. Key parts come from NAME,
// STATE and AMOUNT, 10 + 2 + 6 = 18 characters. MakeRecord addresses the fields by position, 1 to
// 10, so a change of order here must be made there too.
DbLayout SampleLayout(int pointerWidth) {
    return LayoutOf({{"NAME", 24, 10, 1, 0}, {"COMPANY", 24, 0, 1, 0}, {"CITY", 16, 0, 1, 0}, {"STATE", 2, 2, 1, 0},
                     {"ZIP", 5, 0, 1, 0}, {"PHONE", 12, 0, 1, 0}, {"BIRTHDATE", 8, 0, 2, 0}, {"AMOUNT", 10, 6, 5, 2},
                     {"QTY", 5, 0, 5, 0}, {"NOTES", 40, 0, 1, 0}},
                    pointerWidth);
}

// Fills the record buffer with record n's made-up content.
void MakeRecord(Rng& rng, DataFile& data) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s~%s", rng.Pick(kLast), rng.Pick(kFirst));
    data.SetField(1, buf);
    data.SetField(2, rng.Pick(kCompany));
    // One draw selects the whole place, which keeps city, state and ZIP code consistent.
    const Place& p = kPlaces[rng.Below(int(sizeof kPlaces / sizeof kPlaces[0]))];
    data.SetField(3, p.city);
    data.SetField(4, p.state);
    // Padding restores the leading zero: 2108 + 5 gives "02113". The remainder holds the text to
    // five digits; with the present table the highest sum is 98101 + 39 = 98140.
    std::snprintf(buf, sizeof buf, "%05d", (p.zipBase + rng.Below(40)) % 100000);
    data.SetField(5, buf);
    std::snprintf(buf, sizeof buf, "%03d-555-%04d", 200 + rng.Below(800), rng.Below(10000));
    data.SetField(6, buf);
    // Zero-based to index kMonthDays; 1 is added only for printing.
    const int month = rng.Below(12);
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month + 1, 1 + rng.Below(kMonthDays[month]),
                  20 + rng.Below(70));
    data.SetField(7, buf);
    // About one record in 40 takes this branch, which draws nothing more for the amount.
    if (rng.Below(40) == 0) {
        data.SetField(8, "");
    } else {
        // Normally 0..1999999 cents. One time in ten 2100000 is subtracted, which always gives a
        // negative amount: 50000 becomes -2050000, stored as "-20500.00". The longest text has 9
        // characters and fits the field's 10.
        long long cents = rng.Below(2000000) - (rng.Below(10) == 0 ? 2100000 : 0);
        const char* sign = cents < 0 ? "-" : "";
        // The sign is printed separately because / and % both keep it: -2050050 would otherwise
        // come out as "-20500.-50".
        if (cents < 0) cents = -cents;
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld", sign, cents / 100, cents % 100);
        data.SetFieldRight(8, buf);
    }
    std::snprintf(buf, sizeof buf, "%d", rng.Below(501));
    data.SetFieldRight(9, buf);
    data.SetField(10, rng.Pick(kNotes));
}

// Accepts digits only, so signs and blanks are refused. At most 18 digits always fit in int64_t,
// so stoll cannot throw. v is already overwritten when the value exceeds max, so callers must go
// by the result.
bool ParseCount(const std::string& s, int64_t& v, int64_t max) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoll(s);
    return v <= max;
}

}  // namespace

int GendbMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int64_t records = 300, seed = 1, pointer = 4;
    std::string base = "SAMPLE";
    bool ok = true;
    // Stops at the first bad option. An option given twice keeps its last value, and one without a
    // value after it counts as bad.
    for (size_t i = 0; i < args.size() && ok; ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--records" && hasValue)
            ok = ParseCount(args[++i], records, 100000000);
        else if (a == "--seed" && hasValue)
            ok = ParseCount(args[++i], seed, INT64_MAX);
        else if (a == "--pointer" && hasValue)
            ok = ParseCount(args[++i], pointer, 4) && (pointer == 2 || pointer == 4);
        else if (a == "--out" && hasValue)
            base = args[++i];
        else
            ok = false;
    }
    if (!ok || base.empty()) {
        err << "usage: kx-gendb [--records N] [--seed S] [--pointer 2|4] [--out BASE]\n";
        return 2;
    }
    // Tested before CreateDatabase, so a refused run begins no files.
    if (pointer == 2 && records > 32767) {
        err << "kx-gendb: more than 32767 records need --pointer 4\n";
        return 2;
    }
    try {
        // Declared before db, which needs the layout for its whole life; locals are destroyed in
        // reverse order.
        const DbLayout layout = SampleLayout(int(pointer));
        NewDatabase db;
        CreateDatabase(base, layout, db);
        DataFile& data = db.data;
        IndexFile& index = db.index;
        Rng rng{uint64_t(seed)};
        // With --records 0 the loop is skipped and FinishDatabase still completes a database
        // without records.
        for (int64_t n = 1; n <= records; ++n) {
            MakeRecord(rng, data);
            data.SetStatus(kStatusByte);
            // Must run after MakeRecord has filled the buffer and before the deletion mark goes
            // in, or the key part of NAME would begin with the mark.
            BuildIndexEntryImport(data, index, double(n));
            if (rng.Below(50) == 0) {
                data.Buffer()[0] = char(kDeleteMark);
                // Replaces the pointer n set for this entry: deleted record 7 gets -7.
                index.SetPointer(-double(n));
            }
            // Record and entry share the number n and are written only after a deletion has
            // changed both.
            data.Write(n);
            index.Write(n);
        }
        // Only this call puts the three files in place, so an exception in the loop leaves an
        // existing database as it was.
        FinishDatabase("kx-gendb", db, records, out);
        return 0;
    } catch (const std::exception& e) {
        err << "kx-gendb: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace kx::tools
