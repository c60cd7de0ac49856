#!/usr/bin/env bash
# scripts/install-desktop-entry installs an entry that starts the built program, its icon and the project type
# into the data folder it is given, and a second run replaces them.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

for run in 1 2; do
    XDG_DATA_HOME="$data" "$root/scripts/install-desktop-entry" "$build" || fail "run $run exited $?"
done
entry="$data/applications/app.tavrin.desktop"
program=$(cd "$build" && pwd)/src/tavrin
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=\"$program\" %F" "$entry" || fail "Exec does not start $program: $(grep ^Exec "$entry")"
grep -qx "Icon=app.tavrin" "$entry" || fail "the entry names another icon"
grep -q "^MimeType=.*inode/x-tavrin-project;.*video/mp4;" "$entry" || fail "the entry takes neither bundles nor movies"
[ -f "$data/icons/hicolor/scalable/apps/app.tavrin.svg" ] || fail "no icon"
[ -f "$data/mime/packages/app.tavrin.xml" ] || fail "no project type"
if command -v update-mime-database >/dev/null; then
    grep -q "inode/x-tavrin-project" "$data/mime/globs2" 2>/dev/null || fail "the type database does not know *.tavrin"
    grep -q "inode/x-orvel-project:\*.orvel" "$data/mime/globs2" 2>/dev/null || fail "the type database does not know *.orvel"
fi
grep -q "^MimeType=.*inode/x-orvel-project;.*video/x-m4v;" "$entry" || fail "the entry takes neither older bundles nor M4V"
# desktop-file-utils comes with scripts/install-deps; a machine without it cannot check the entry's form.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
else
    echo "note: desktop-file-validate is not installed; the entry's form was not checked"
fi
# Besides the entry only the desktop database's own cache, which update-desktop-database writes where installed.
others=$(ls "$data/applications" | grep -vx -e app.tavrin.desktop -e mimeinfo.cache)
[ -z "$others" ] || fail "left other files: $others"

XDG_DATA_HOME="$data" "$root/scripts/install-desktop-entry" /nonexistent 2>/dev/null && fail "a missing build was accepted"
exit $status
