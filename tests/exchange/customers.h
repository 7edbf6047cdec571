// The small customer database the kx-exp tests start from: four records, the
// second deleted ("~Gone"), the third with neither city nor amount.
#pragma once
#include <string>
#include <vector>

#include "program_runner.h"

namespace kxtest {

inline const std::vector<Field>& CustomerFields() {
    static const std::vector<Field> fields = {
        {"NAME", 20, 6, 1}, {"CITY", 12, 0, 1}, {"STATE", 2, 2, 1}, {"AMOUNT", 8, 8, 5, 2}};
    return fields;
}

// jonesAmount: the third record's amount.
inline void MakeCustomers(const std::string& base, const std::string& jonesAmount = "") {
    MakeDatabase(base, CustomerFields(),
                 {{"Smith~John", "Albany", "NY", "12.50"},
                  {"~Gone", "Troy", "NY", "1.00"},
                  {"Jones", "", "CA", jonesAmount},
                  {"Brown", "Utica", "NY", "-3.25"}});
}

}  // namespace kxtest
