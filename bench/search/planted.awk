# Scores a duplicate list against the planted pairs:
#   awk -f planted.awk TRUTH LIST
# TRUTH holds "BASE VARIANT" per planted pair; LIST is a .D1 list (groups of
# listed records, each group ended by a line of one blank). Every two
# records of a group are a pair found. Prints the counts, the share of the
# planted pairs found (recall) and the share of the pairs found that were
# planted (precision).
FNR == NR { planted[$1 " " $2] = 1; total++; next }
/^ *[0-9]+ / { group[++n] = $1 + 0; next }
/^ ?\r?$/ { close_group(); next }
function close_group(   i, j, a, b) {
    for (i = 1; i <= n; i++)
        for (j = i + 1; j <= n; j++) {
            a = group[i]; b = group[j]
            if (a > b) { t = a; a = b; b = t }
            found++
            if ((a " " b) in planted) hit++
        }
    n = 0
}
END {
    close_group()
    printf "planted %d found %d planted-found %d recall %.4f precision %.4f\n", total, found, hit,
        total ? hit / total : 0, found ? hit / found : 0
}
