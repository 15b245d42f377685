#!/usr/bin/perl
# Lets groff break Chinese text as Chinese is written: groff 1.22 breaks lines only at
# spaces, so a paragraph of Chinese would run past the right edge in one piece. Between
# two Chinese characters this puts an optional break (\:), except before closing and after
# opening punctuation; and a text line that ends in a Chinese character and is followed by
# one that starts with one is joined to it without the space that groff would put there.
#   perl man-cjk-breaks.pl PAGE.1 > OUT.1
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));

my $cjk = qr/[\x{3000}-\x{303F}\x{3400}-\x{9FFF}\x{FF00}-\x{FFEF}\x{201C}\x{201D}]/;
my $noBreakBefore = qr/[，。；：、）！？”\x{3001}\x{3002}]/;
my $noBreakAfter = qr/[（“]/;

my @lines = <>;
for my $i (0 .. $#lines) {
    my $line = $lines[$i];
    next if $line =~ /^[.']/;    # requests and macros stay as they are
    $line =~ s/(?<=$cjk)(?<!$noBreakAfter)(?=$cjk)(?!$noBreakBefore)/\\:/g;
    # After a comma or a full stop also before Latin text ("LC_ALL、LC_CTYPE、LANG").
    $line =~ s/(?<=$noBreakBefore)(?=[^\s\\])(?!$noBreakBefore)(?!$cjk)/\\:/g;
    # Font changes at either end do not count.
    my $next = $i < $#lines ? $lines[$i + 1] : '';
    $line =~ s/(?<=$cjk)((?:\\f[BIRP])*)\n\z/$1\\c\n/
        if $next !~ /^[.']/ && $next =~ /^(?:\\f[BIRP])*$cjk/;
    $lines[$i] = $line;
}
print @lines;
