#!/usr/bin/env bash
# Refreshes the translation catalogues from the sources: every text passed through tr() or a form,
# in the folders that make up the client. New texts arrive as unfinished entries; translate them
# (Qt Linguist, or by hand in the .ts file) before committing. Texts that left the code are dropped.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt5/bin/lupdate)
for ts in translations/Folvane_*.ts; do
    "$lupdate" -silent -no-obsolete -locations none -I . app browser client document network operations settings viewer \
        -ts "$ts"
done
# Unfinished entries left:
grep -c 'type="unfinished"' translations/Folvane_*.ts || true
