// kx-gendb [--records N] [--seed S] [--pointer 2|4] [--out BASE]
//          [--planted M --truth FILE [--spelt-alike]]
//
// Writes a sample database of N records (default 300) to BASE.HDR/.DTA/.IDX
// (default SAMPLE), the same bytes for the same N, seed (default 1) and
// pointer width (default 4). About one record in 50 is deleted: the deletion
// mark in its first character and a negative pointer in its entry, whose key
// parts still hold the record's former content. examples/SAMPLE.* are the
// output of the defaults.
//
// With --planted, M of the N records are variants of M others: the same
// person entered again with a name spelt another way that sounds the same
// (Smith/Smyth/Smythe, Catherine/Kathryn, ...), all other fields alike. The
// other records take their names from longer lists of common names. FILE
// gets one line "BASE VARIANT" (record numbers) per planted pair; planted
// records are never deleted. --spelt-alike writes the same records with
// each variant spelt as its base (the same job for a plain comparison).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "tools/dbtools/dbtools.h"

namespace kx::tools {

namespace {

// Stored in a single byte through a cast to char, since 254 does not fit a signed char as a
// positive value. Code that tests for the mark must compare bytes with that in mind.
constexpr int kDeleteMark = 254;

// The whole generator is one 64-bit counter. GendbMain passes a single instance by reference to
// every helper, so an added, dropped or moved draw changes all the content drawn after it for a
// given seed.
struct Rng {
    uint64_t s;
    uint64_t Next() {  // splitmix64: the same sequence on every platform
        // The counter steps by an odd constant and wraps modulo 2^64, so any seed, 0 included,
        // runs through all 2^64 states before repeating. The mixing below works on the copy z and
        // leaves s alone.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be at least 1: 0 would divide by zero. The remainder is taken
    // unsigned, so a large draw cannot turn negative.
    int Below(int n) { return int(Next() % uint64_t(n)); }
    // N is deduced from the array, so a list can grow without a count to maintain, though a longer
    // list changes what a given seed picks.
    template <size_t N>
    const char* Pick(const char* const (&list)[N]) {
        return list[Below(int(N))];
    }
};

// The longest name these two lists can form, "de la Cruz~Elizabeth", has 20 characters and so fits
// the 24 of NAME. Check that sum before adding a longer entry.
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
// More common names for the records around planted ones, so that a search by
// sound meets names that sound alike without being the same person.
const char* const kMoreLast[] = {
    "Meyer",    "Schmidt",  "Reid",     "Murphy",    "Cook",      "Rogers",   "Morgan",   "Peterson", "Cooper",
    "Reed",     "Bailey",   "Bell",     "Gomez",     "Kelly",     "Howard",   "Ward",     "Cox",      "Diaz",
    "Richardson", "Wood",   "Watson",   "Brooks",    "Bennett",   "Gray",     "James",    "Reyes",    "Cruz",
    "Hughes",   "Price",    "Myers",    "Long",      "Foster",    "Sanders",  "Ross",     "Morales",  "Powell",
    "Sullivan", "Russell",  "Ortiz",    "Jenkins",   "Gutierrez", "Perry",    "Butler",   "Barnes",   "Fisher",
    "Henderson", "Coleman", "Simmons",  "Patterson", "Jordan",    "Reynolds", "Hamilton", "Graham",   "Kim",
    "Gonzales", "Alexander", "Ramos",   "Wallace",   "Griffin",   "West",     "Cole",     "Hayes",    "Chavez",
    "Gibson",   "Bryant",   "Ellis",    "Stevens",   "Murray",    "Ford",     "Marshall", "Owens",    "McDonald",
    "Harrison", "Ruiz",     "Kennedy",  "Wells",     "Alvarez",   "Woods",    "Mendoza",  "Castillo", "Olson",
    "Webb",     "Washington", "Tucker", "Freeman",   "Burns",     "Henry",    "Vasquez",  "Snyder",   "Simpson",
    "Crawford", "Jimenez",  "Porter",   "Mason",     "Shaw",      "Gordon",   "Wagner",   "Hunter",   "Romero",
    "Hicks",    "Dixon",    "Hunt",     "Palmer",    "Robertson", "Black",    "Holmes",   "Stone",    "Meyers",
    "Rice",     "Fox",      "Weber",    "Becker",    "Schulz",    "Hoffmann", "Koch",     "Richter",  "Klein",
    "Wolf",     "Neumann",  "Schwarz",  "Zimmermann", "Braun",    "Hartmann", "Lange",    "Werner",   "Krause",
    "Lehmann",  "Kaiser",   "Fuchs",    "Peters",    "Lang",      "Scholz",   "Jung",     "Hahn",     "Vogel",
    "Friedrich", "Keller",  "Gunther",  "Berger",    "Winkler",   "Roth",     "Beck",     "Lorenz",   "Baumann",
    "Franke",   "Albrecht", "Schuster", "Simon",     "Ludwig",    "Bohm",     "Winter",   "Kraus",    "Martens"};
const char* const kMoreFirst[] = {
    "Catherine", "Philip",  "Stephen", "Helen",    "Brian",    "Deborah",  "George",   "Stephanie", "Edward",
    "Rebecca",  "Ronald",   "Sharon",  "Timothy",  "Laura",    "Jason",    "Cynthia",  "Jeffrey",   "Kathleen",
    "Ryan",     "Amy",      "Jacob",   "Shirley",  "Gary",     "Angela",   "Nicholas", "Anna",      "Eric",
    "Brenda",   "Jonathan", "Pamela",  "Larry",    "Nicole",   "Justin",   "Emma",     "Scott",     "Samantha",
    "Brandon",  "Christine", "Benjamin", "Debra",  "Samuel",   "Rachel",   "Gregory",  "Carolyn",   "Frank",
    "Janet",    "Alexander", "Virginia", "Raymond", "Maria",   "Patrick",  "Heather",  "Jack",      "Diane",
    "Dennis",   "Julie",    "Jerry",   "Joyce",    "Tyler",    "Victoria", "Aaron",    "Olivia",    "Jose",
    "Kelly",    "Henry",    "Christina", "Adam",   "Lauren",   "Douglas",  "Joan",     "Nathan",    "Evelyn",
    "Peter",    "Judith",   "Zachary", "Megan",    "Kyle",     "Cheryl",   "Walter",   "Andrea",    "Harold",
    "Hannah",   "Jeremy",   "Martha",  "Ethan",    "Jacqueline", "Carl",   "Frances",  "Keith",     "Gloria",
    "Roger",    "Ann",      "Gerald",  "Teresa",   "Christian", "Kathryn", "Terry",    "Sara",      "Sean",
    "Janice",   "Arthur",   "Jean",    "Austin",   "Alice",    "Noah",     "Madison",  "Lawrence",  "Doris",
    "Jesse",    "Abigail",  "Joe",     "Julia",    "Bryan",    "Judy",     "Billy",    "Grace",     "Jordan",
    "Denise",   "Albert",   "Amber",   "Dylan",    "Marilyn",  "Bruce",    "Beverly",  "Willie",    "Danielle",
    "Gabriel",  "Theresa",  "Alan",    "Sophia",   "Juan",     "Marie",    "Logan",    "Diana",     "Wayne",
    "Brittany", "Ralph",    "Natalie", "Roy",      "Isabella", "Eugene",   "Charlotte", "Randy",    "Rose",
    "Vincent",  "Alexis",   "Russell", "Kayla",    "Louis",    "Lori",     "Philippe", "Klaus",     "Jurgen",
    "Wolfgang", "Dieter",   "Uwe",     "Helmut",   "Monika",   "Ursula",   "Heike",    "Sabine",    "Petra"};
// The planted sets: each a name's ways of being spelt; the first letter of
// each entry tells a last name (L) from a first name (F).
const std::vector<std::vector<const char*>> kPlantedSets = {
    {"L", "Smith", "Smyth", "Smythe"},   {"L", "Meyer", "Meier", "Maier"},       {"L", "Schmidt", "Schmitt"},
    {"F", "Catherine", "Katharine", "Kathryn"}, {"F", "John", "Jon"},          {"F", "Philip", "Phillip", "Filip"},
    {"L", "Thompson", "Thomson"},        {"F", "Stephen", "Steven"},             {"L", "Reid", "Read"},
    {"L", "Clark", "Clarke"}};

const char* const kCompany[] = {
    "Acme Tool & Die",   "Bayside Marine",     "Cedar Hill Farms",  "Delta Freight",     "Eastgate Pharmacy",
    "Fairview Dental",   "Granite State Bank", "Harbor Light Cafe", "Ironwood Lumber",   "Jupiter Electric",
    "Keystone Printing", "Lakeside Motors",    "Maple Leaf Bakery", "Northstar Travel",  "Oak Ridge Supply",
    "Pioneer Plumbing",  "Quarry Stone Works", "Riverside Florist", "Summit Insurance",  "Twin Pines Realty",
    "Union Hardware",    "Valley Veterinary",  "Westfield Optical", "Yellow Cab Co.",    ""};
// zipBase is an int, so a leading zero is lost here and comes back only through the "%05d" in
// MakeRecord.
struct Place {
    const char* city;
    const char* state;
    int zipBase;
};
// City, state and ZIP base stay together in one row so that a single draw gives a matching
// address. A city may have at most 16 characters and a state 2, the lengths in SampleLayout.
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
// February stays at 28 days, so a drawn date is valid whatever year goes with it.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The order of this list fixes the field numbers 1 to 10 that MakeRecord passes to SetField;
// LayoutOf keeps slot 0 empty. Only NAME (10), STATE (2) and AMOUNT (6) have a key width, so only
// they supply key parts. Moving a field means renumbering the calls in MakeRecord.
DbLayout SampleLayout(int pointerWidth) {
    return LayoutOf({{"NAME", 24, 10, 1, 0}, {"COMPANY", 24, 0, 1, 0}, {"CITY", 16, 0, 1, 0}, {"STATE", 2, 2, 1, 0},
                     {"ZIP", 5, 0, 1, 0}, {"PHONE", 12, 0, 1, 0}, {"BIRTHDATE", 8, 0, 2, 0}, {"AMOUNT", 10, 6, 5, 2},
                     {"QTY", 5, 0, 5, 0}, {"NOTES", 40, 0, 1, 0}},
                    pointerWidth);
}

// Fills the record buffer with record n's made-up content.
void MakeRecord(Rng& rng, DataFile& data) {
    char buf[64];
    // Last name, "~", first name: the same form that PlantedNames and GendbMain build when they
    // replace this field.
    std::snprintf(buf, sizeof buf, "%s~%s", rng.Pick(kLast), rng.Pick(kFirst));
    data.SetField(1, buf);
    data.SetField(2, rng.Pick(kCompany));
    // One index serves fields 3, 4 and 5; separate draws would mix the city of one place with the
    // state of another.
    const Place& p = kPlaces[rng.Below(int(sizeof kPlaces / sizeof kPlaces[0]))];
    data.SetField(3, p.city);
    data.SetField(4, p.state);
    // Adds 0 to 39 to the base: Boston gives 2108 to 2147, stored as "02108" to "02147". The
    // remainder keeps the text at five digits even if a base near 99999 is added.
    std::snprintf(buf, sizeof buf, "%05d", (p.zipBase + rng.Below(40)) % 100000);
    data.SetField(5, buf);
    // The area part runs from 200 to 999 and the last part from 0000 to 9999, so the text always
    // has exactly the 12 characters of PHONE.
    std::snprintf(buf, sizeof buf, "%03d-555-%04d", 200 + rng.Below(800), rng.Below(10000));
    data.SetField(6, buf);
    // Drawn in its own statement because the range of the day depends on it: month 1 is February
    // and allows days 1 to 28.
    const int month = rng.Below(12);
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month + 1, 1 + rng.Below(kMonthDays[month]),
                  20 + rng.Below(70));
    data.SetField(7, buf);
    // About one record in 40 skips the number formatting, so the sample also has records without a
    // formatted amount.
    if (rng.Below(40) == 0) {
        data.SetField(8, "");
    } else {
        // Normally 0 to 1999999 cents. One time in ten 2100000 is taken off, giving -2100000 to
        // -100001, so a negative amount lies between -21000.00 and -1000.01. The longest text,
        // "-21000.00", has 9 characters and fits the 10 of AMOUNT.
        long long cents = rng.Below(2000000) - (rng.Below(10) == 0 ? 2100000 : 0);
        // The sign is taken off first because / and % on a negative value would both give negative
        // parts. For -100001 the text is "-" with 1000 and 01, that is "-1000.01".
        const char* sign = cents < 0 ? "-" : "";
        if (cents < 0) cents = -cents;
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld", sign, cents / 100, cents % 100);
        // Numeric fields are right-justified, as StoreValue in kx-mkdb does for types of 5 and up.
        data.SetFieldRight(8, buf);
    }
    std::snprintf(buf, sizeof buf, "%d", rng.Below(501));
    data.SetFieldRight(9, buf);
    data.SetField(10, rng.Pick(kNotes));
}

// Draws once over both lists together, so each entry has the same chance whichever list it is in;
// a name in both, such as "McDonald", has twice the chance. With kLast (53 entries) and kMoreLast,
// 52 gives "de la Cruz" and 53 gives "Meyer".
template <size_t A, size_t B>
const char* PickOf(Rng& rng, const char* const (&a)[A], const char* const (&b)[B]) {
    const int i = rng.Below(int(A + B));
    return i < int(A) ? a[i] : b[size_t(i) - A];
}

// The planted pairs' roles: record n is ordinary (-1), the base (pair p) or
// the variant (pair p) of a planted pair.
struct Planting {
    // Holds records + 1 elements so that the record number is the index; element 0 is unused.
    std::vector<int64_t> pairOf;   // by record, -1 for ordinary
    std::vector<bool> isVariant;   // by record
    // An entry exists only from the writing of the base until its variant is written, so the map
    // holds just the pairs still open.
    std::map<int64_t, std::string> baseRecord;  // pair -> the first one written
    // Indexed by pair, the smaller record number first. This is what the truth file is written
    // from.
    std::vector<std::pair<int64_t, int64_t>> numbers;  // pair -> (base, variant)
};

// Shuffles all record numbers and takes the first 2 * planted of them, so no record can land in
// two pairs and no retry is needed. The caller must make sure that 2 * planted is at most records;
// otherwise the reads from slots run past its end.
Planting PlantPairs(Rng& rng, int64_t records, int64_t planted) {
    Planting p;
    std::vector<int64_t> slots(static_cast<size_t>(records));
    for (int64_t i = 0; i < records; ++i) slots[size_t(i)] = i + 1;
    // A Fisher-Yates shuffle from the end: place i swaps with one of 0 to i, itself included. It
    // uses Next directly because the counts here are 64-bit, while Below takes an int.
    for (int64_t i = records - 1; i > 0; --i) std::swap(slots[size_t(i)], slots[size_t(rng.Next() % uint64_t(i + 1))]);
    p.pairOf.assign(size_t(records) + 1, -1);
    p.isVariant.assign(size_t(records) + 1, false);
    p.numbers.resize(size_t(planted));
    for (int64_t k = 0; k < planted; ++k) {
        int64_t a = slots[size_t(2 * k)], b = slots[size_t(2 * k + 1)];
        // The smaller number has to be the base, because records are written in ascending order
        // and the variant copies what the base left behind. Slots starting 7, 3, 9, 12 give the
        // pairs (3, 7) and (9, 12).
        if (b < a) std::swap(a, b);
        p.pairOf[size_t(a)] = p.pairOf[size_t(b)] = k;
        p.isVariant[size_t(b)] = true;
        p.numbers[size_t(k)] = {a, b};
    }
    return p;
}

// The record of a planted pair's base: an ordinary record with one part of
// its name from a planted set. Returns the variant's name.
std::string PlantedNames(Rng& rng, DataFile& data) {
    // Fills every field first; only the name is replaced below, so the rest of the record is like
    // any ordinary one.
    MakeRecord(rng, data);
    const auto& set = kPlantedSets[size_t(rng.Below(int(kPlantedSets.size())))];
    // Element 0 of a set is its L or F tag, so the spellings have the indexes 1 to members.
    const int members = int(set.size()) - 1;
    const int a = 1 + rng.Below(members);
    // Steps 1 to members - 1 places on from a, wrapping round, so b never equals a. With 3
    // spellings and a = 3, a draw of 0 gives 1 and a draw of 1 gives 2. Each set needs at least
    // two spellings, or Below would be called with 0.
    const int b = 1 + (a - 1 + 1 + rng.Below(members - 1)) % members;
    // The half of the name that is not planted is drawn once and used in both names, so the two
    // differ only in the spelling from the set.
    const char* other = set[0][0] == 'L' ? PickOf(rng, kFirst, kMoreFirst) : PickOf(rng, kLast, kMoreLast);
    char buf[64], variant[64];
    if (set[0][0] == 'L') {
        std::snprintf(buf, sizeof buf, "%s~%s", set[size_t(a)], other);
        std::snprintf(variant, sizeof variant, "%s~%s", set[size_t(b)], other);
    } else {
        std::snprintf(buf, sizeof buf, "%s~%s", other, set[size_t(a)]);
        std::snprintf(variant, sizeof variant, "%s~%s", other, set[size_t(b)]);
    }
    // Only the base's name goes into the buffer. The variant's is handed back for the caller to
    // keep until that record's turn.
    data.SetField(1, buf);
    return variant;
}

// Accepts plain digits only, so signs and blanks fail. The limit of 18 digits keeps std::stoll
// from overflowing and throwing, which matters because GendbMain parses its options outside its
// try block. When the value is above max, v has already been changed, so callers must heed the
// result.
bool ParseCount(const std::string& s, int64_t& v, int64_t max) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoll(s);
    return v <= max;
}

}  // namespace

int GendbMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int64_t records = 300, seed = 1, pointer = 4, planted = 0;
    std::string base = "SAMPLE", truth;
    bool ok = true, speltAlike = false;
    for (size_t i = 0; i < args.size() && ok; ++i) {
        const std::string& a = args[i];
        // An option that lacks its value matches none of the branches that need one and ends in
        // the last else, which leads to the usage text.
        const bool hasValue = i + 1 < args.size();
        if (a == "--records" && hasValue)
            ok = ParseCount(args[++i], records, 100000000);
        else if (a == "--seed" && hasValue)
            ok = ParseCount(args[++i], seed, INT64_MAX);
        else if (a == "--pointer" && hasValue)
            ok = ParseCount(args[++i], pointer, 4) && (pointer == 2 || pointer == 4);
        else if (a == "--out" && hasValue)
            base = args[++i];
        else if (a == "--planted" && hasValue)
            ok = ParseCount(args[++i], planted, 50000000);
        else if (a == "--truth" && hasValue)
            truth = args[++i];
        else if (a == "--spelt-alike")
            speltAlike = true;
        else
            ok = false;
    }
    // The comparison demands --planted and --truth together or not at all, so "--planted 0" with a
    // truth file is refused as well. The doubled count cannot overflow, as planted is at most
    // 50000000.
    if (!ok || base.empty() || (planted > 0) != !truth.empty() || 2 * planted > records) {
        err << "usage: kx-gendb [--records N] [--seed S] [--pointer 2|4] [--out BASE] [--planted M --truth FILE [--spelt-alike]]\n"
               "       (2 M records at most N)\n";
        return 2;
    }
    // Deleted records carry their number negated, so a 2-byte pointer needs its sign and reaches
    // only 32767.
    if (pointer == 2 && records > 32767) {
        err << "kx-gendb: more than 32767 records need --pointer 4\n";
        return 2;
    }
    try {
        const DbLayout layout = SampleLayout(int(pointer));
        NewDatabase db;
        // Opens db.data and db.index on the replacement files. They are put in place only by the
        // commit in FinishDatabase, which therefore has to follow the last record.
        CreateDatabase(base, layout, db);
        DataFile& data = db.data;
        IndexFile& index = db.index;
        Rng rng{uint64_t(seed)};
        Planting plant;
        // The shuffle draws before the first record does. Without --planted it is skipped and uses
        // up no draws.
        if (planted > 0) plant = PlantPairs(rng, records, planted);
        std::map<int64_t, std::string> variantName;
        for (int64_t n = 1; n <= records; ++n) {
            // Without planting pairOf is empty and must not be indexed, hence the test first.
            const int64_t pair = planted > 0 ? plant.pairOf[size_t(n)] : -1;
            if (pair < 0) {
                MakeRecord(rng, data);
                if (planted > 0) {
                    char buf[64];
                    // Replaces the name from the short lists with one from the combined lists. The
                    // longest possible result has 21 characters, still within NAME.
                    std::snprintf(buf, sizeof buf, "%s~%s", PickOf(rng, kLast, kMoreLast), PickOf(rng, kFirst, kMoreFirst));
                    data.SetField(1, buf);
                }
            } else if (!plant.isVariant[size_t(n)]) {
                variantName[pair] = PlantedNames(rng, data);
                // Must follow PlantedNames, which fills the buffer. The copy is taken before the
                // status and any later changes to the buffer.
                plant.baseRecord[pair] = data.Buffer();
            } else {
                // Takes over the whole record without a draw. As the spelling is settled when the
                // base is made, --spelt-alike leaves the sequence of draws, and so all the other
                // records, unchanged.
                data.Buffer() = plant.baseRecord[pair];
                if (!speltAlike) data.SetField(1, variantName[pair]);
                plant.baseRecord.erase(pair);
                variantName.erase(pair);
            }
            data.SetStatus(kStatusByte);
            // Builds the entry from the buffer, so all fields must be set by now and the deletion
            // mark must not be.
            BuildIndexEntryImport(data, index, double(n));
            // The draw comes before the test on pair, so planted records use up a draw here too,
            // although its result cannot delete them.
            if (rng.Below(50) == 0 && pair < 0) {
                // Overwrites the first character of the name after the key parts were taken from
                // it. Done earlier, the mark would end up in the key.
                data.Buffer()[0] = char(kDeleteMark);
                index.SetPointer(-double(n));
            }
            // Both files are written at the same number n, so entry n belongs to record n even
            // when its pointer is negative.
            data.Write(n);
            index.Write(n);
        }
        // Writes the end-of-data record, closes both files and commits them. The truth file comes
        // after this, so a failure there gives status 2 with the new database already in place.
        FinishDatabase("kx-gendb", db, records, out);
        if (planted > 0) {
            std::ofstream t(truth, std::ios::binary);
            for (const auto& [a, b] : plant.numbers) t << a << ' ' << b << '\n';
            // One check covers both failures: a file that did not open leaves the stream failed
            // and the output above without effect, and a write error in the buffered text shows up
            // at the flush.
            if (!t.flush()) throw std::runtime_error("cannot write " + truth);
        }
        return 0;
    } catch (const std::exception& e) {
        err << "kx-gendb: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace kx::tools
