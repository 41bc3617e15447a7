# Prints bench/split_benchmark.sh's results as its tables: wall times with the ratios and the
# goals, host calls a member, instructions. Input lines:
#   times FS SHAPE MB CASE PROGRAM WALL USER SYS SWITCHES PEAK_KB
#   calls PROGRAM CASE TOTAL NAME:COUNT ...
#   instructions SHAPE MB PROGRAM INSTRUCTIONS CONTENT_LINES
function median(list,   n, values, i, j, t) {
    n = split(list, values, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) {
        t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
    }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}
function ratio(a, b) { return (a == "" || b == "" || b + 0 == 0) ? "-" : sprintf("%.2f", a / b) }
function seconds(key, program) { return ((key " " program) in wall) ? sprintf("%.3f", median(wall[key " " program])) : "-" }
function exact(key, program) { return ((key " " program) in wall) ? median(wall[key " " program]) : "" }
function goal(ok, text) { if (!ok) missed = missed (missed == "" ? "" : ", ") text }
$1 == "times" {
    key = $2 " " $3 " " $4 " " $5
    if (!(key in seen)) { seen[key] = 1; keys[++key_count] = key }
    wall[key " " $6] = wall[key " " $6] " " $7
    if ($6 == "quarneld" && $11 + 0 > peak[key] + 0) peak[key] = $11
    next
}
$1 == "calls" { calls[++call_count] = $0; next }
$1 == "instructions" { ir[$2 " " $3 " " $4] = $5; lines[$2 " " $3] = $6; if (!(($2 " " $3) in ir_seen)) { ir_seen[$2 " " $3] = 1; ir_keys[++ir_count] = $2 " " $3 }; next }
END {
    if (key_count > 0) {
        print "Wall time, median seconds; ratios of medians (q = quarneld; mawk/q and Perl/q above 1: quarneld faster)"
        print "| fs | shape | MB | case | floor | fair floor | quarneld | mawk | Perl | q/floor | q/fair floor | mawk/q | Perl/q | q peak MB | goals |"
        print "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
        for (i = 1; i <= key_count; i++) {
            split(keys[i], part, " ")
            q = exact(keys[i], "quarneld"); f = exact(keys[i], "floor")
            m = exact(keys[i], "mawk"); p = exact(keys[i], "perl")
            missed = ""
            if (q != "" && f != "") goal(q / f <= (part[2] == "a" ? 1.3 : 1.5), "q/floor")
            if (q != "" && m != "") goal(part[2] == "a" ? m / q >= 5 : m / q > 1, "mawk")
            if (q != "" && p != "" && part[2] == "b") goal(p / q > 1, "Perl")
            if (peak[keys[i]] != "") goal(peak[keys[i]] + 0 < 8192, "memory")
            printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                part[1], part[2], part[3], part[4], seconds(keys[i], "floor"), seconds(keys[i], "fair_floor"),
                seconds(keys[i], "quarneld"), seconds(keys[i], "mawk"), seconds(keys[i], "perl"), ratio(q, f),
                ratio(q, exact(keys[i], "fair_floor")), ratio(m, q), ratio(p, q),
                peak[keys[i]] == "" ? "-" : sprintf("%.1f", peak[keys[i]] / 1024), missed == "" ? "met" : "NOT MET: " missed
        }
        print "Goals: q/floor at most 1.3 on a and 1.5 on b; mawk/q at least 5 on a and above 1 on b; Perl/q above 1 on b; peak under 8 MB."
        print ""
        for (i = 1; i <= key_count; i++) if (exact(keys[i], "other") != "") others = 1
        if (others) {
            print "Another build (QUARNELD_OTHER) beside quarneld"
            print "| fs | shape | MB | case | quarneld | other | other/quarneld |"
            print "|---|---|---|---|---|---|---|"
            for (i = 1; i <= key_count; i++) {
                split(keys[i], part, " ")
                printf "| %s | %s | %s | %s | %s | %s | %s |\n", part[1], part[2], part[3], part[4], seconds(keys[i], "quarneld"),
                    seconds(keys[i], "other"), ratio(exact(keys[i], "other"), exact(keys[i], "quarneld"))
            }
            print ""
        }
    }
    if (call_count > 0) {
        print "Host calls a member (strace; 400 small members less 200, on tmpfs)"
        print "| contender | case | calls a member | of which |"
        print "|---|---|---|---|"
        for (i = 1; i <= call_count; i++) {
            n = split(calls[i], field, " ")
            detail = ""
            for (j = 5; j <= n; j++) detail = detail (j > 5 ? ", " : "") field[j]
            printf "| %s | %s | %s | %s |\n", field[2], field[3], field[4], detail
            if (field[2] == "quarneld") {
                limit = field[3] == "fresh" ? 6 : 5
                verdict = verdict sprintf("quarneld %s: %s a member (goal at most %d: %s). ", field[3], field[4], limit,
                                          field[4] + 0 <= limit + 0.005 ? "met" : "NOT MET")
            }
        }
        print verdict
        print ""
    }
    if (ir_count > 0) {
        print "Instructions (callgrind, tmpfs, fresh; the floors built with AVX2 at most, which valgrind runs)"
        print "| shape | MB | content lines | floor | fair floor | quarneld | floor a line | quarneld a line | q/floor | goal |"
        print "|---|---|---|---|---|---|---|---|---|---|"
        for (i = 1; i <= ir_count; i++) {
            k = ir_keys[i]; split(k, part, " ")
            f = ir[k " floor"]; q = ir[k " quarneld"]; n = lines[k]
            limit = part[1] == "a" ? 1.5 : 1.8
            printf "| %s | %s | %d | %.1f M | %.1f M | %.1f M | %.0f | %.0f | %s | %s |\n", part[1], part[2], n, f / 1e6,
                ir[k " fair_floor"] / 1e6, q / 1e6, n ? f / n : 0, n ? q / n : 0, ratio(q, f),
                (f > 0 && q / f <= limit) ? "met (at most " limit ")" : "NOT MET (at most " limit ")"
        }
    }
}
