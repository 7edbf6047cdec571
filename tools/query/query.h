// The formula language over a database, shared by kx-query and kx query:
// record numbers of a selection, or a report formula's value per record, on
// stdout; messages on stderr.
#pragma once
#include <cstdint>
#include <string>

namespace kx::tools {

struct QueryRequest {
    std::string tool = "kx-query";  // names the messages
    std::string database;
    std::string formula;
    bool eval = false;
    int width = -1;  // with eval: the value as placed in this width
};
enum class QueryOutcome { Done, FormulaError, Unreadable };
struct QueryResult {
    QueryOutcome outcome = QueryOutcome::Done;
    int64_t lines = 0;  // records printed
};
QueryResult RunQuery(const QueryRequest& q);

// --today's MM-DD-YY or MM-DD-YYYY: fixes TODAY and the other clock keywords.
bool ParseToday(const std::string& s);
// Decimal digits only, from lo to hi.
bool ParseWholeNumber(const std::string& s, int& v, int lo, int hi);

}  // namespace kx::tools
