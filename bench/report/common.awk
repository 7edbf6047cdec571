# What both report programs share: kx-rpt's number form, the name with its
# "~" parts swapped, and the page: the printer codes at the start (CODES, the
# design's pitch and line spacing) and the reset codes at the end, a page of
# PL lines that takes a record while it holds at most LPP lines; the last
# page the report prints is 32700.
function num(v, d,   s) {
    s = sprintf("%." d "f", v)
    sub(/^0\./, ".", s); sub(/^-0\./, "-.", s)
    if (s == "-.00") s = ".00"
    return s
}
function swapped(t,   i, a, b) {
    i = index(t, "~")
    if (i == 0) return t
    a = substr(t, i + 1); sub(/ +$/, "", a)
    b = a " " substr(t, 1, i - 1)
    return sprintf("%-" length(t) "s", b)
}
function out(s) { printf "%s\r\n", s; lop++ }
# The report stops where page 32701 would start.
function page() {
    while (PL > lop) out("")
    if (++pages > 32700) { printf "\033P\0332"; stopped = 1; exit }
    lop = 0
    headings()
    firstLine = 1
}
function begin_report() { lop = 10000; printf "%s", CODES }
function end_report() { while (PL > lop) out(""); printf "\033P\0332" }
