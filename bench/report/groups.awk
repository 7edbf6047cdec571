# The report of GROUPS.REP: STATE, CITY, NAME, AMOUNT and QTY, the state and
# the city on the first line of their group and of a page, subtotals of
# AMOUNT and QTY by city and by state, the grand totals; 66-line pages of
# at most 60, two heading rows.
function headings() {
    out(H1); out(H2); out(sprintf("%70s", "")); out("")
}
function line(st, city, name, a, q) {
    return sprintf("%-80s", sprintf("%-2s %-16s %-24s %14s %10s", st, city, name, a, q))
}
# The block of level L (1 state, 2 city; 0 the grand totals).
function totals(L) {
    out(L ? SUB : GRAND)
    out(line("", "", "", num(amt[L], 2), num(qty[L], 0)))
    if (L == 0) out(GRAND)
    else if (lop < LPP - 1) out("")
    amt[L] = qty[L] = 0
    if (L) count[L] = 1; else count[1] = 1
    if (lop > LPP - 4) page()
}
function rep(c, n,   s) { s = ""; while (n-- > 0) s = s c; return s }
BEGIN {
    PL = 66; LPP = 60
    H1 = sprintf("St %-16s %-24s %14s %10s", "City", "Name", "Amount", "Qty")
    H2 = rep("-", 70)
    SUB = line("", "", "", rep("_", 14), rep("_", 10))
    GRAND = line("", "", "", rep("=", 14), rep("=", 10))
    count[1] = count[2] = 1
    CODES = "\033P\0332"
    begin_report()
}
{
    if (lop > LPP) page()
    st = toupper($5); city = toupper($4)
    if (n) {
        if (st != pst) { totals(2); totals(1) }
        else if (city != pcity) totals(2)
    }
    out(line(count[1] < 2 || firstLine ? $5 : "", count[2] < 2 || firstLine ? $4 : "", swapped($2), num($9, 2), num($10, 0)))
    firstLine = 0
    count[1]++; count[2]++; n++
    a = $9 + 0; q = $10 + 0
    amt[0] += a; amt[1] += a; amt[2] += a
    qty[0] += q; qty[1] += q; qty[2] += q
    pst = st; pcity = city
}
END {
    if (stopped) exit
    if (n) { totals(2); totals(1) }
    totals(0)
    end_report()
}
