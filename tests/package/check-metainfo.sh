#!/usr/bin/env bash
# The software centre's entry: appstreamcli finds no error or warning, it names the menu
# entry by the installed name, and its newest release is the version being built.
#   check-metainfo.sh METAINFO VERSION
set -uo pipefail
metainfo="$1" version="$2"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli validate: $out"
grep -E '^(E|W):' <<<"$out" && fail "appstreamcli reports errors or warnings"

id="$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")"
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "the file is not named after the id $id"
launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
[ "$launchable" = "$id.desktop" ] || fail "launchable '$launchable' is not $id.desktop"
newest="$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)"
[ "$newest" = "$version" ] || fail "newest release is '$newest', the project is $version"

[ "$failures" -eq 0 ] && echo "metainfo: all checks passed"
