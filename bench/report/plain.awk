# The one-line report of BENCH.REP: NAME and CITY, AMOUNT with 2 decimals and
# QTY, AMOUNT * 2, for the records of CA and NY; 80 columns, CR LF.
function headings() { }
BEGIN { PL = 250; LPP = 250; CODES = ""; begin_report() }
$5 == "CA" || $5 == "NY" {
    if (lop > LPP) page()
    out(sprintf("%-80s", sprintf("%-24s %-16s %10s %5s %12s", swapped($2), $4, num($9, 2), num($10, 0), num($9 * 2, 2))))
}
END { if (!stopped) end_report() }
