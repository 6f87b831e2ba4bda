#!/usr/bin/env bash
# Refreshes the translation catalogues from the sources: every text passed through tr() or a form,
# in the folders that make up the client (translations/sources.txt). New texts arrive as unfinished
# entries; translate them (Qt Linguist, or by hand in the .ts file) before committing. Texts that
# left the code are dropped. The English catalogue holds only the plural forms of the texts with %n.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt5/bin/lupdate)
mapfile -t folders < <(grep -v '^#' translations/sources.txt | grep -v '^$')
for ts in translations/Folvane_*.ts; do
    extra=()
    [[ "$ts" == *_en.ts ]] && extra=(-pluralonly)
    "$lupdate" -silent -no-obsolete -locations none "${extra[@]}" -I . "${folders[@]}" -ts "$ts"
done
# Unfinished entries left:
grep -c 'type="unfinished"' translations/Folvane_*.ts || true
