#!/usr/bin/env bash
# The manual pages quote what lanxiu-file prints so that a reader can look a message up:
# every quoted text in them must be one of the program's texts, character for character.
#   bash packaging/check-manual-texts.sh SOURCE_DIR
set -euo pipefail
src=${1:-$(dirname "$0")/..}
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
