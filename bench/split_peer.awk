# The split done in awk, a peer for the benchmark: it writes the same members as the splitter.
# Usage: LC_ALL=C mawk -v dir=OUTPUT_FOLDER -f bench/split_peer.awk COLLECTION
#
# Line rules: CR or CR LF ends a line; an LF belongs to the line, and so do the LFs right after it
# and one CR right after those; NUL is dropped; nothing from the first 1Ah on is read. A START
# line (the word in any case, then a blank) opens the member named by the rest of the line; an END
# line (likewise) closes it; other lines of a member are written to it, each ended by CR LF.
#
# Records end at every CR, so each record is the text between two CRs. A record that follows a CR
# which ended a line loses its first LF (the rest of that line end); a record that still ends in
# an LF means its CR belongs to the line, which goes on into the next record.
#
# Names are stored as the splitter stores them: a to z upper-cased, a dot put before the ninth
# character of a name without one, the extension cut to three characters, blanks at the end of
# the base name and of the extension dropped, NUL the null device. A name the splitter refuses,
# one holding a separator (a subfolder) or naming another device stops this program with a
# message, as the splitter stops with its failure report.
BEGIN {
    RS = "\r"
    nul = sprintf("%c", 0)
    line_ended = 0      # the CR before this record ended a line
    line = ""           # a line whose CR belonged to it, waiting for the rest
    pending = 0
    out = ""
    members = 0
    refused = "\"+,:;<=>[]|*?"
    devices = " CON NUL AUX PRN LPT1 LPT2 LPT3 COM1 COM2 COM3 COM4 "
}

function stop(message) {
    printf "split_peer.awk: %s\n", message > "/dev/stderr"
    stopped = 1
    exit 1
}

# The host file that the member path D:\BATCH\name names, as the splitter stores it.
function member_file(name,    i, c, length_seen, full, dot, base, extension) {
    full = ""
    dot = 0
    length_seen = 0
    for (i = 1; i <= length(name); i++) {
        c = substr(name, i, 1)
        if (c < " " || c >= "\177" || index(refused, c)) stop("bad file name: " name)
        if (c == "\\" || c == "/") stop("a name with a subfolder, which this peer does not handle: " name)
        if (c == ".") {
            if (dot) stop("bad file name (a second dot): " name)
            dot = length(full) + 1
        } else if (length_seen == 8 && !dot) {
            full = full "."
            dot = length(full)
        }
        full = full c
        length_seen++
    }
    if (full == "." || substr(full, 1, 2) == "..") stop("bad file name (dots): " name)
    if (9 + length(full) > 129) stop("bad file name (longer than 129 characters): " name)
    full = toupper(full)
    if (dot) {
        base = substr(full, 1, dot - 1)
        extension = substr(full, dot + 1, 3)
    } else {
        base = full
        extension = ""
    }
    sub(/ +$/, "", base)
    sub(/ +$/, "", extension)
    if (base == "") stop("a name without a base name: " name)
    if (index(devices, " " base " ")) {
        if (base == "NUL") return "/dev/null"
        stop("a device name, which this peer does not handle: " name)
    }
    return dir "/" base (extension == "" ? "" : "." extension)
}

# Handles one whole line of the collection, NULs already dropped.
function handle_line(text,    c) {
    if (length(text) > 32767) stop("out of string space: a line of " length(text) " bytes")
    c = substr(text, 1, 1)
    if ((c == "S" || c == "s") && toupper(substr(text, 1, 6)) == "START ") {
        if (out != "") close(out)
        out = member_file(substr(text, 7))
        printf "" > out
        members++
    } else if ((c == "E" || c == "e") && toupper(substr(text, 1, 4)) == "END ") {
        if (out != "") close(out)
        out = ""
    } else if (out != "") {
        printf "%s\r\n", text > out
    }
}

# Handles a line once it is complete.
function complete_line(text) {
    if (index(text, nul)) gsub(/\000/, "", text)
    handle_line(text)
}

{
    if (deferred) {
        handle_line("")
        deferred = 0
    }
    text = $0
    stop_at = index(text, "\032")
    if (stop_at == 1 && NR == 1) stop("input past end of file: the collection begins with 1Ah")
    if (stop_at) text = substr(text, 1, stop_at - 1)
    if (line_ended && substr(text, 1, 1) == "\n") text = substr(text, 2)
    if (stop_at) {
        # The data end here: whatever was read of a line is its last line.
        if (pending || text != "") complete_line(line text)
        pending = 0
        exit 0
    }
    if (substr(text, length(text)) == "\n") {
        # The CR after this record belongs to the line.
        line = line text "\r"
        pending = 1
        line_ended = 0
        next
    }
    if (pending) {
        text = line text
        line = ""
        pending = 0
    } else if (text == "" && line_ended && $0 == "\n") {
        # An empty line, unless this LF is the collection's last byte: that shows at the next
        # record, or at the end.
        deferred = 1
        next
    }
    complete_line(text)
    line_ended = 1
}

END {
    if (stopped) exit 1
    if (NR == 0) stop("input past end of file: the collection is empty")
    if (pending || deferred) {
        # The last record was taken as ending in a CR; whether the collection really ended in one
        # shows only here, from its last byte (asked only when the data end in an LF).
        command = "tail -c 1 '" FILENAME "' | od -An -tx1"
        command | getline last_byte
        close(command)
        ended_in_cr = last_byte ~ /0d/
        if (pending) {
            if (!ended_in_cr) line = substr(line, 1, length(line) - 1)
            complete_line(line)
        } else if (ended_in_cr) {
            handle_line("")
        }
    }
    if (out != "") close(out)
    print " " members " batch files"
}
