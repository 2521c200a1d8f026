#!/usr/bin/env bash
# Installs the Debian package on this machine with apt-get, uses the installed programs as a
# user would (a private HOME and XDG folders, a private Xvfb display, the demo gallery on
# 127.0.0.1): a harvest from the command line, F1, the browser host finding ProgramPath in
# the machine's store; then purges the package and checks that everything it put down is
# gone. The package is purged on every way out. Needs root (or sudo) and a package named
# quarrow not yet installed. `make test-deb` runs it.
#   tests/package/run-package-test.sh DEB BUILD_DIR
set -uo pipefail
deb="$(realpath -- "${1:?usage: run-package-test.sh DEB BUILD_DIR}")"
build="$(realpath -- "${2:?usage: run-package-test.sh DEB BUILD_DIR}")"
server="$build/demo/quarrow-gallery-server"
for f in "$deb" "$server"; do
  [ -f "$f" ] || { echo "package test: $f is missing" >&2; exit 1; }
done
for tool in Xvfb xdotool import curl; do
  command -v "$tool" >/dev/null || { echo "package test: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another developer's apt run may hold the lock for a while; wait for it, within limits.
apt=(apt-get -o DPkg::Lock::Timeout=300)
if dpkg-query -W -f='${Status}' quarrow 2>/dev/null | grep -q 'ok installed'; then
  echo "package test: a quarrow package is installed already; it is not this test's to replace" >&2
  exit 1
fi
# The machine must have every dependency: the test adds and removes exactly one package.
if $SUDO "${apt[@]}" install -s --no-install-recommends "$deb" 2>/dev/null | grep '^Inst ' | grep -v '^Inst quarrow '; then
  echo "package test: installing would pull in the packages above; run scripts/install-deps" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/quarrow-package-test.XXXXXX")"
chmod 755 "$work"
pids=()
installed=0
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The program the browser host started runs in a session of its own; only this test's.
  if [ "${HOME:-}" = "$work/home" ] && declare -F ours >/dev/null; then
    for pid in $(ours); do kill "$pid" 2>/dev/null || true; done
  fi
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$installed" -eq 1 ]; then $SUDO "${apt[@]}" purge -y -q quarrow >/dev/null 2>&1 || true; fi
  if [ -f "$work/loose" ]; then restore_loose; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_eq() { [ "$2" = "$3" ] || fail "$1: expected '$3', got '$2'"; }
# Polls a command for up to $1 seconds; a loaded 2-core machine meets these limits.
wait_for() {
  local seconds="$1"; shift
  local end=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$end" ]; do "$@" && return 0; sleep 0.2; done
  "$@"
}

# Which of the package's paths exist before it is installed: those must still exist after
# the purge, all others must be gone.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | grep -vx '/' >"$work/paths"
while IFS= read -r p; do [ -e "$p" ] && echo "$p"; done <"$work/paths" >"$work/existed"
# dpkg removes an empty folder that no other package owns along with the package, although
# it was there before; such folders are put back as they were.
: >"$work/loose"
while IFS= read -r p; do
  if [ -d "$p" ] && [ -z "$(ls -A "$p")" ] && ! dpkg-query -S "$p" >/dev/null 2>&1; then
    printf '%s %s\n' "$(stat -c %a "$p")" "$p" >>"$work/loose"
  fi
done <"$work/existed"
restore_loose() {
  local mode p
  while read -r mode p; do [ -e "$p" ] || $SUDO mkdir -m "$mode" "$p"; done <"$work/loose"
}

start=$SECONDS
$SUDO "${apt[@]}" install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; echo "package test: apt-get install failed" >&2; exit 1; }
installed=1
echo "package test: installed in $((SECONDS - start)) s"
dpkg -L quarrow | grep -vx '/\.' >"$work/listed"

# What goes where, and that the store and manifests name the installed files.
for program in quarrow quarrow-cli quarrow-browser-host; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
  [ -f "/usr/share/man/man1/$program.1.gz" ] || fail "man page $program.1.gz is not installed"
done
manual=/usr/share/quarrow/help/index.html
for f in "$manual" /usr/share/applications/org.orlendi.Quarrow.desktop \
  /usr/share/metainfo/org.orlendi.Quarrow.metainfo.xml /usr/share/icons/hicolor/scalable/apps/quarrow.svg \
  /usr/share/quarrow/browser-extension/manifest.json /usr/share/doc/quarrow/copyright; do
  [ -f "$f" ] || fail "$f is not installed"
done
[ ! -e /usr/libexec/quarrow ] || fail "make install's registry helper is in the package"
desktop-file-validate /usr/share/applications/org.orlendi.Quarrow.desktop >"$work/dfv" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/dfv")"
appstreamcli validate --no-net /usr/share/metainfo/org.orlendi.Quarrow.metainfo.xml >"$work/asv" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/asv")"
depends="$(dpkg-query -W -f='${Depends}' quarrow)"
for lib in libqt6widgets6 libcurl4 libboost-regex; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
manifest=vek_ie_tbextension.vekietbintegration.json
for dir in /etc/chromium/native-messaging-hosts /etc/opt/chrome/native-messaging-hosts \
  /usr/lib/mozilla/native-messaging-hosts; do
  grep -qF '"path": "/usr/bin/quarrow-browser-host"' "$dir/$manifest" 2>/dev/null ||
    fail "$dir/$manifest does not name /usr/bin/quarrow-browser-host"
done
store=/etc/xdg/Orlendi/registry.ini
grep -qx 'ProgramPath=/usr/bin/quarrow' "$store" 2>/dev/null || fail "$store lacks ProgramPath=/usr/bin/quarrow"
grep -qx "HelpFilePath=$manual" "$store" 2>/dev/null || fail "$store lacks HelpFilePath=$manual"
conffiles="$(dpkg-query -W -f='${Conffiles}\n' quarrow | awk 'NF { print $1 }' | sort)"
expect_eq "conffiles" "$(echo "$conffiles" | tr '\n' ' ')" \
  "/etc/chromium/native-messaging-hosts/$manifest /etc/opt/chrome/native-messaging-hosts/$manifest $store "

# A new user: a private home without a user store, so both paths come from the machine's.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state"
unset XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM QT_STYLE_OVERRIDE
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME"
downloads="$HOME/Documents/Quarrow Downloads"
# A runtime folder per program run, so that a run never hands its address to an earlier one.
runtime() { XDG_RUNTIME_DIR="$work/runtime-$1"; mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"; export XDG_RUNTIME_DIR; }
mkdir -p "$work/fake-bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/xdg-open.log" >"$work/fake-bin/xdg-open"
chmod +x "$work/fake-bin/xdg-open"
export PATH="$work/fake-bin:$PATH"

display=""
for n in $(seq 170 240); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "package test: no free display" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
wait_for 20 timeout 5 xdotool getmouselocation >/dev/null 2>&1 || { echo "package test: Xvfb did not start" >&2; exit 1; }

"$server" --gallery demo --port-file "$work/port" --urls-file "$work/wanted" >/dev/null 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/port" || { echo "package test: the gallery server did not start" >&2; exit 1; }
url="http://127.0.0.1:$(cat "$work/port")/gallery/index.html"

# The processes of the installed program that run with this test's home.
ours() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = /usr/bin/quarrow ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "HOME=$HOME" && echo "${p#/proc/}"
  done
}
stop_ours() {
  local pid
  for pid in $(ours); do kill "$pid" 2>/dev/null; done
  wait_for 20 test -z "$(ours)" && return
  fail "quarrow did not end when asked"
  # What the next reader needs: where each one stands and what it does with the signals.
  for pid in $(ours); do
    echo "  pid $pid: $(grep -E '^(State|SigBlk|SigIgn|SigCgt|Threads):' "/proc/$pid/status" 2>/dev/null | tr '\n\t' '  ')" >&2
  done
  tail -n 20 "$work/quarrow.log" >&2 2>/dev/null || true
  for pid in $(ours); do kill -9 "$pid" 2>/dev/null; done
}
window() { timeout 10 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window "$1")" ]; }

# 1. The menu entry's command on the gallery: every wanted file arrives as served.
runtime harvest
# Started with SIGTERM blocked, as some launchers and harnesses leave it: `kill` must still
# close it (step 2's end).
python3 -c 'import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
os.execv(sys.argv[1], sys.argv[1:])' /usr/bin/quarrow --url "$url" >"$work/quarrow.log" 2>&1 &
pids+=($!)
main=""
wait_for 30 has_window '^Quarrow$' && main="$(window '^Quarrow$')"
[ -n "$main" ] || fail "the Quarrow window did not appear: $(cat "$work/quarrow.log")"
all_arrived() {
  local u
  while IFS= read -r u; do [ -f "$downloads/$(basename "$u")" ] || return 1; done <"$work/wanted"
  ! ls "$downloads" | grep -q '^TFR'
}
if wait_for 120 all_arrived; then
  while IFS= read -r u; do
    curl -sf --globoff "${u// /%20}" -o "$work/served" || { fail "could not fetch $u"; continue; }
    cmp -s "$work/served" "$downloads/$(basename "$u")" || fail "$(basename "$u") differs from what was served"
  done <"$work/wanted"
else
  fail "not every file arrived in $downloads: $(ls "$downloads" 2>&1 | tr '\n' ' ')"
fi

# 2. F1 opens the installed manual, found through the machine's HelpFilePath.
if [ -n "$main" ]; then
  timeout 10 xdotool windowactivate --sync "$main" >/dev/null 2>&1 ||
    timeout 10 xdotool windowfocus --sync "$main" 2>/dev/null
  timeout 10 xdotool key --clearmodifiers F1
  wait_for 30 test -s "$work/xdg-open.log" || fail "F1 did not call xdg-open"
  expect_eq "what F1 opened" "$(cat "$work/xdg-open.log" 2>/dev/null)" "$manual"
  [ -z "$(window '^Error')" ] || fail "F1 showed an error box"
  # A picture for a person to look at, not a check: the list fills on the next refresh ticks.
  if [ -n "${QUARROW_PACKAGE_TEST_SHOT:-}" ]; then sleep 3 && timeout 30 import -window root "$QUARROW_PACKAGE_TEST_SHOT"; fi
fi
stop_ours

# 3. The browser host, as the browser starts it: it finds ProgramPath in the machine's store
# and starts the installed program on the page; without that store it cannot.
frame() { python3 -c 'import json, struct, sys
m = json.dumps({"address": sys.argv[1]}).encode()
sys.stdout.buffer.write(struct.pack("<I", len(m)) + m)' "$1"; }
reply() { python3 -c 'import struct, sys
d = sys.stdin.buffer.read()
n = struct.unpack("<I", d[:4])[0] if len(d) >= 4 else 0
sys.stdout.write(d[4:4 + n].decode())'; }
[ ! -e "$XDG_CONFIG_HOME/Orlendi/registry.ini" ] || fail "a user store appeared in the private home"
runtime host
answer="$(frame "$url" | timeout 30 /usr/bin/quarrow-browser-host chrome-extension://fhngnpjldhnajkcaanhgpennnjpkcifn/ | reply)"
expect_eq "host reply" "$answer" '{"ok":true}'
launched_on_page() {
  local pid
  for pid in $(ours); do tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "--url $url" && return 0; done
  return 1
}
wait_for 30 launched_on_page || fail "the host did not start /usr/bin/quarrow --url $url"
stop_ours
mkdir -p "$work/empty-xdg"
answer="$(frame "$url" | XDG_CONFIG_DIRS="$work/empty-xdg" timeout 30 /usr/bin/quarrow-browser-host | reply)"
grep -qF 'Could not locate Quarrow!' <<<"$answer" || fail "without the machine's store the host replied: $answer"

# 4. Purge: every path the package put down is gone, every one that was there before stays.
start=$SECONDS
$SUDO "${apt[@]}" purge -y -q quarrow >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get purge failed"; }
installed=0
echo "package test: purged in $((SECONDS - start)) s"
restore_loose
while IFS= read -r p; do
  if grep -qxF -- "$p" "$work/existed"; then
    [ -e "$p" ] || fail "purge removed $p, which was there before"
  else
    [ ! -e "$p" ] || fail "purge left $p"
  fi
done < <(sort -u "$work/paths" "$work/listed")
! dpkg-query -W quarrow >/dev/null 2>&1 || fail "dpkg still knows quarrow after the purge"

if [ "$failures" -ne 0 ]; then
  echo "package test: $failures check(s) failed" >&2
  exit 1
fi
echo "package test: installed, harvested, F1, browser host and purge: all checks passed"
