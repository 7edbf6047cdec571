// The option screens of the report chain: Optional Specifications, the
// Subtotal Specs of each level, and Report Output Options with the choice of
// the destination and the output file.
#pragma once
#include <string>
#include <vector>

#include "report/output.h"

namespace kx::rpt {

struct ReportDesign;

// Optional Specifications: page and print settings of the design and the
// common area (margins, page length, lines per page, form feeds). Returns
// the key that left the screen: F10, Alt-P or Esc.
int OptionalSpecsScreen(ReportDesign& d);

// The fields a list such as "1 3-5 ALL#" names, as the Subtotal Specs parse
// it: "ALL" every field, "ALL#" the numeric ones; numbers of up to three
// digits; fields out of 1..totalFields, repeated, or not in used are dropped.
std::vector<int> ParseTotalList(const std::string& text, const std::vector<int>& used, int totalFields);
// The list as the entry shows it again: numbers separated by blanks.
std::string TotalListText(const std::vector<int>& fields);

// The Subtotal Specs of level 1 and, when wanted, level 2 (only while
// level-1 subtotals or totals are on). Returns F10 (on to the record
// selection), Alt-P (to the "When ready" box) or Esc (back to the optional
// specifications). used is the used-field list of the design.
int SubtotalSpecsScreens(ReportDesign& d, const std::vector<int>& used);

// Report Output Options: the destination (S, P, D, Z; the output file for
// D) and the other options. Returns F10 (to the "When ready" box) or Esc
// (back to the record selection).
int OutputOptionsScreen(const ReportDesign& d, PrintSettings& o);

}  // namespace kx::rpt
