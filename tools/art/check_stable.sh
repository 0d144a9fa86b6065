#!/usr/bin/env bash
# Regenerate everything twice and compare: prints the files that differ (none when byte-stable).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/tools/make_art" >/dev/null
(cd "$root" && find art tools/out -type f -print0 | sort -z | xargs -0 sha256sum) >/tmp/zatra_art_1.sha
"$root/tools/make_art" >/dev/null
(cd "$root" && find art tools/out -type f -print0 | sort -z | xargs -0 sha256sum) >/tmp/zatra_art_2.sha
if diff /tmp/zatra_art_1.sha /tmp/zatra_art_2.sha; then
  echo "byte-stable: $(wc -l </tmp/zatra_art_1.sha) files identical"
else
  echo "NOT byte-stable" >&2
  exit 1
fi
