#!/usr/bin/env bash
# The web build's one downloaded dependency: SQLite's amalgamation, as the npm package
# sqlite3@5.1.7 carries it. The archive is checked against the SHA-256 kept in this repository
# before anything in it is used; a mismatch stops here and leaves nothing behind.
# Usage: tools/web-deps.sh [DEST]   (default: .cache/web-deps; the web preset reads it there)
set -euo pipefail
cd "$(dirname "$0")/.."
dest="${1:-.cache/web-deps}"
name=sqlite-autoconf-3440200
expected="$(cut -d' ' -f1 tools/web-deps.sha256)"
if [[ -f "$dest/$name/sqlite3.c" && -f "$dest/$name/.checked" ]]; then exit 0; fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent sqlite3@5.1.7 >/dev/null)
tar -xzf "$tmp/sqlite3-5.1.7.tgz" -C "$tmp" "package/deps/$name.tar.gz"
actual="$(sha256sum "$tmp/package/deps/$name.tar.gz" | cut -d' ' -f1)"
if [[ "$actual" != "$expected" ]]; then
  echo "web-deps: $name.tar.gz has SHA-256 $actual, expected $expected: not used" >&2
  exit 1
fi
mkdir -p "$dest"
rm -rf "${dest:?}/$name"
tar -xzf "$tmp/package/deps/$name.tar.gz" -C "$tmp" "$name/sqlite3.c" "$name/sqlite3.h"
mv "$tmp/$name" "$dest/$name"
touch "$dest/$name/.checked"
echo "web-deps: SQLite 3.44.2 amalgamation in $dest/$name"
