# Writes a collection of about `megabytes` MB to standard output: `members` members with lines of
# realistic length (CR LF ends), some of them 30,000 bytes long, and a few lines outside members.
# The same arguments always give the same bytes.
BEGIN {
    srand(1)
    if (megabytes == "") megabytes = 1024
    if (members == "") members = 4000
    base = ""
    while (length(base) < 40000) base = base "@ECHO OFF SET PATH=C:\\DOS;C:\\BATCH COPY *.TXT A:\\ IF ERRORLEVEL 1 GOTO END "
    target = megabytes * 1048576
    per_member = target / members
    written = 0
    for (m = 1; m <= members; m++) {
        printf "REM member %d follows\r\nSTART M%07d.BAT\r\n", m, m
        size = 0
        while (size < per_member) {
            if (rand() < 0.0002) len = 30000
            else len = 8 + int(rand() * 110)
            start = 1 + int(rand() * 1000)
            printf "%s\r\n", substr(base, start, len)
            size += len + 2
        }
        printf "END M%07d.BAT\r\n", m
        written += size
    }
}
