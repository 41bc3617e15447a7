#!/usr/bin/perl
# The split done in Perl, a peer for the benchmark: it writes the same members as the splitter.
# Usage: perl bench/split_peer.pl COLLECTION OUTPUT_FOLDER
#
# The collection is read in blocks of 4 MiB, cut at its first 1Ah. A line is what the pattern
# below takes: bytes other than CR and LF, and LFs with one CR right after them, up to a CR (and
# an LF after it) or the end of the data; NUL is then dropped. A START or END line (the word in
# any case, then a blank) opens or closes a member; other lines of a member are written to it,
# each ended by CR LF. Member names are stored as the splitter stores them (see member_file).
use strict;
use warnings;

@ARGV == 2 or die "usage: split_peer.pl COLLECTION OUTPUT_FOLDER\n";
my ($collection, $folder) = @ARGV;
open(my $in, '<:raw', $collection) or die "split_peer.pl: $collection: $!\n";

my %devices = map { $_ => 1 } qw(CON NUL AUX PRN LPT1 LPT2 LPT3 COM1 COM2 COM3 COM4);

# The host file that the member path D:\BATCH\name names: a to z upper-cased, a dot before the
# ninth character of a name without one, the extension cut to three characters and blanks at the
# end of the base name and the extension dropped; NUL is the null device. A name the splitter
# refuses, one holding a separator (a subfolder) or naming another device stops the program.
sub member_file {
    my ($name) = @_;
    die "split_peer.pl: bad file name: $name\n" if $name =~ /[\x00-\x1f\x7f-\xff"+,:;<=>\[\]|*?]/;
    die "split_peer.pl: a name with a subfolder, which this peer does not handle: $name\n"
        if $name =~ m{[\\/]};
    $name =~ s/^([^.]{8})(?=[^.])/$1./;
    die "split_peer.pl: bad file name (a second dot): $name\n" if $name =~ /\..*\./;
    die "split_peer.pl: bad file name (dots): $name\n" if $name eq '.' || $name =~ /^\.\./;
    die "split_peer.pl: bad file name (longer than 129 characters): $name\n" if 9 + length($name) > 129;
    (my $full = $name) =~ tr/a-z/A-Z/;
    my ($base, $extension) = $full =~ /^([^.]*)(?:\.(.{0,3}))?/s;
    $extension //= '';
    $base =~ s/ +$//;
    $extension =~ s/ +$//;
    die "split_peer.pl: a name without a base name: $name\n" if $base eq '';
    if ($devices{$base}) {
        return '/dev/null' if $base eq 'NUL';
        die "split_peer.pl: a device name, which this peer does not handle: $name\n";
    }
    return "$folder/$base" . ($extension eq '' ? '' : ".$extension");
}

my $out;
my $members = 0;

sub handle_line {
    my ($line) = @_;
    $line =~ tr/\0//d;
    die "split_peer.pl: out of string space: a line of " . length($line) . " bytes\n"
        if length($line) > 32767;
    if ($line =~ /^[Ss][Tt][Aa][Rr][Tt] /) {
        close($out) or die "split_peer.pl: close: $!\n" if $out;
        my $file = member_file(substr($line, 6));
        open($out, '>:raw', $file) or die "split_peer.pl: $file: $!\n";
        ++$members;
    } elsif ($line =~ /^[Ee][Nn][Dd] /) {
        close($out) or die "split_peer.pl: close: $!\n" if $out;
        undef $out;
    } elsif ($out) {
        print $out $line, "\r\n";
    }
}

my $buffer = '';
my $at_end = 0;
until ($at_end) {
    my $count = read($in, $buffer, 4 << 20, length($buffer));
    defined $count or die "split_peer.pl: read: $!\n";
    $at_end = 1 if $count == 0;
    my $stop = index($buffer, "\x1a");
    if ($stop >= 0) {
        substr($buffer, $stop) = '';
        $at_end = 1;
    }
    die "split_peer.pl: input past end of file: no data before the end or a 1Ah\n"
        if $at_end && $buffer eq '' && tell($in) <= $count;
    # A line is complete at a CR only once the byte after the CR is known (an LF belongs to the
    # line end), or at the end of the data. The quantifiers take all they can and never give back,
    # so a CR after LFs is never taken for a line end.
    if ($at_end) {
        handle_line($1)
            while (pos($buffer) // 0) < length($buffer) && $buffer =~ /\G((?:[^\r\n]++|\n++\r?)*+)(?:\r\n?|\z)/gcs;
    } else {
        handle_line($1) while $buffer =~ /\G((?:[^\r\n]++|\n++\r?)*+)\r(?:\n|(?=.))/gcs;
    }
    substr($buffer, 0, pos($buffer) // 0) = '';
}
close($out) or die "split_peer.pl: close: $!\n" if $out;
print " $members batch files\n";
