#!/usr/bin/env bash
# The manual pages quote what lanxiu-file prints so that a reader can look a message up:
# every quoted text in them must be one of the program's texts, character for character.
# And `man lanxiu-file` shows the built pages (MAN_DIR/man1, MAN_DIR/zh_CN/man1) without a
# warning from groff, which would land on the reader's terminal, in narrow and wide
# terminals alike (where man is installed).
#   bash packaging/check-manual-pages.sh SOURCE_DIR [MAN_DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/..}
built=${2:-}
sources=("$src"/cli/*.h "$src"/cli/*.cpp "$src"/filecrypt/status_texts.h)
texts() {   # the quoted texts of a page, one a line
  grep -oP '(?<=“)[^”]+(?=”)' "$src/packaging/lanxiu-file.zh_CN.1" || true
  grep -oP '(?<=\\\(lq).+?(?=\\\(rq)' "$src/packaging/lanxiu-file.1" || true
}
count=0 wrong=0
while IFS= read -r text; do
  count=$((count + 1))
  # In the sources the text stands between double quotes, whole or as a prefix (the
  # progress line's percentage follows "...").
  if ! grep -qF "\"$text\"" "${sources[@]}"; then
    echo "not a text of the program: $text" >&2
    wrong=$((wrong + 1))
  fi
done < <(texts)
[ "$count" -ge 40 ] || { echo "only $count quoted texts found in the manual pages" >&2; exit 1; }
[ "$wrong" = 0 ] || exit 1
echo "$count quoted texts, all the program's own"

[ -n "$built" ] || exit 0
if ! command -v man >/dev/null; then echo "man is not installed: the pages are not shown"; exit 0; fi
for page in "$built/man1/lanxiu-file.1.gz" "$built/zh_CN/man1/lanxiu-file.1.gz"; do
  [ -f "$page" ] || { echo "not built: $page" >&2; exit 1; }
  for width in 40 60 80 120; do
    warnings=$(LANG=C.UTF-8 MANWIDTH=$width man -l "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] || { echo "$page, $width columns:" >&2; echo "$warnings" >&2; wrong=1; }
  done
  # The page is shown at all: its name line.
  LANG=C.UTF-8 man -l "$page" 2>/dev/null | grep -q 'lanxiu-file \(-\|‐\)' ||
    { echo "$page shows no name line" >&2; wrong=1; }
done
[ "$wrong" = 0 ] || exit 1
echo "both pages shown without a warning"
