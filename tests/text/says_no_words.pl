#!/usr/bin/perl
# Lists every line of the given sources, comments left out, that writes
# words for a person: a QStringLiteral, a tr() or a string literal with a
# character beyond ASCII. Exits 1 where it found one.
use strict;
use warnings;

my $found = 0;
while (my $line = <>) {
    (my $code = $line) =~ s{//.*}{};
    if ($code =~ /QStringLiteral\(|\btr\(|"[^"]*[^\x00-\x7F][^"]*"/) {
        print "$ARGV:$.: $line";
        $found = 1;
    }
} continue {
    close ARGV if eof;
}
exit $found;
