# Writes a collection of about `megabytes` MB to standard output: `members` members with lines of
# realistic length (CR LF ends) and a few lines outside members. Without member_min_kb, every
# member gets an equal share of the size and some of its lines are 30,000 bytes long; with
# member_min_kb and member_max_kb, each member gets a size between the two (in KB, at random) and
# no line longer than 85 bytes, and `megabytes` is not used. The same arguments always give the
# same bytes. No content line begins with START or END, so that every line of a member is written.
BEGIN {
    srand(1)
    if (megabytes == "") megabytes = 1024
    if (members == "") members = 4000
    base = ""
    while (length(base) < 40000) base = base "@ECHO OFF SET PATH=C:\\DOS;C:\\BATCH COPY *.TXT A:\\ IF ERRORLEVEL 1 GOTO DONE "
    per_member = megabytes * 1048576 / members
    for (m = 1; m <= members; m++) {
        printf "REM member %d follows\r\nSTART M%07d.BAT\r\n", m, m
        if (member_min_kb != "")
            per_member = 1024 * (member_min_kb + rand() * (member_max_kb - member_min_kb))
        size = 0
        while (size < per_member) {
            if (member_min_kb == "" && rand() < 0.0002) len = 30000
            else len = 6 + int(rand() * 80)
            start = 1 + int(rand() * 1000)
            printf "%s\r\n", substr(base, start, len)
            size += len + 2
        }
        printf "END M%07d.BAT\r\n", m
    }
}
