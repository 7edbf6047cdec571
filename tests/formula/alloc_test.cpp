// Evaluations allocate nothing once the evaluator has its working storage:
// operands are views of the record, the key parts and the literals.
#include <atomic>
#include <cstdlib>
#include <new>

#include "formula_fixture.h"

namespace {
// Atomic because operator new can be called from several threads at once.
std::atomic<long> allocations{0};
}

// Replaces the global operator new for the whole program this is linked into, so the count covers
// the test framework too and has meaning as a difference between two readings.
void* operator new(std::size_t n) {
    ++allocations;
    // malloc(0) may return null, which would look like exhausted memory, so a request for 0 bytes
    // asks for 1.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kxtest {
namespace {

using namespace kx;

using Allocation = FormulaTest;

TEST_F(Allocation, NonePerEvaluation) {
    const char* formulas[] = {
        "STATE IS CA OR NY AND AMOUNT GT 100", "NAME = \"..MIT..\" AND QTY * 2 > 10",
        "FIRST AND LAST CONTAINS JOHN", "IF(AGE(BIRTHDATE, \"01/01/90\") > 300, CITY, NAME) = SAN",
        "UCASE(LEFT(NAME, 3)) = SMI OR NAME SOUNDS LIKE SMYTH",
    };
    Record a, b;
    b.state = "NY";
    b.amount = "99.5";
    b.name = "Smythe";
    for (const char* text : formulas) {
        SCOPED_TRACE(text);
        FormulaPtr f = MustCompile(text, FormulaContext::RecordSelection);
        ASSERT_TRUE(f);
        // Kept outside the loops so that its texts can reuse the room they gained in the first
        // round.
        FormulaResult r;
        for (const Record* rec : {&a, &b}) {  // the evaluator's storage grows here
            SetRecord(*rec);
            TestSelection(*f, FieldSource::IndexEntry);
            TestSelection(*f, FieldSource::Record);
            EvaluateFormula(*f, FieldSource::Record, r);
        }
        long during = 0;
        for (int i = 0; i < 50; ++i) {
            // SetRecord builds texts of its own, so it runs before the count is read.
            SetRecord(i % 2 ? a : b);
            const long before = allocations;
            TestSelection(*f, FieldSource::IndexEntry);
            TestSelection(*f, FieldSource::Record);
            EvaluateFormula(*f, FieldSource::Record, r);
            during += allocations - before;
        }
        EXPECT_EQ(during, 0);
    }
}

}  // namespace
}  // namespace kxtest
