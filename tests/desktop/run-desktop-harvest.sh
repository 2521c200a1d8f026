#!/usr/bin/env bash
# A whole harvest by the real desktop program on a real display server, as a new user would
# run it: the demo gallery served on 127.0.0.1, `quarrow --url` on it, every wanted file
# saved byte for byte, then the program ended and its settings checked.
#   x11:     Xvfb on a free display; the program is ended with File > Exit (xdotool).
#   wayland: Weston's headless compositor; the program is ended with SIGTERM, as at logout.
# Every wait has a deadline, and whatever was started is killed on the way out.
#   run-desktop-harvest.sh x11|wayland BUILD_DIR
set -uo pipefail
platform="$1" build="$2"
quarrow="$build/app/quarrow" server="$build/demo/quarrow-gallery-server"

work="$(mktemp -d "${TMPDIR:-/tmp}/quarrow-desktop-test.XXXXXX")"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -KILL "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' TERM INT HUP

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
downloads="$HOME/Documents/Quarrow Downloads"
settings="$XDG_DATA_HOME/Orlendi/Quarrow/QR_Settings.xml"

die() {
  echo "FAIL ($platform): $*" >&2
  [ -f "$work/quarrow.log" ] && sed 's/^/  quarrow: /' "$work/quarrow.log" >&2
  exit 1
}
# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds or the time is up.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

"$server" --gallery demo --port-file "$work/port" --urls-file "$work/wanted" >/dev/null &
pids+=($!)
wait_until 60 test -s "$work/port" || die "the gallery server did not start"
url="http://127.0.0.1:$(cat "$work/port")/gallery/index.html"

case "$platform" in
x11)
  command -v Xvfb >/dev/null || die "Xvfb is not installed (scripts/install-deps)"
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_until 60 grep -q '[0-9]' "$work/display" || die "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(tr -dc 0-9 <"$work/display")" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  ;;
wayland)
  command -v weston >/dev/null || die "weston is not installed (scripts/install-deps)"
  socket="quarrow-test-$$"
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1280 --height=800 \
    >"$work/weston.log" 2>&1 &
  pids+=($!)
  wait_until 60 test -S "$XDG_RUNTIME_DIR/$socket" || die "weston did not start: $(tail -5 "$work/weston.log")"
  export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
  unset DISPLAY
  ;;
*) die "unknown platform $platform" ;;
esac

"$quarrow" --url "$url" >"$work/quarrow.log" 2>&1 &
quarrow_pid=$!
pids+=("$quarrow_pid")

names=()
while IFS= read -r wanted; do names+=("${wanted##*/}"); done <"$work/wanted"
((${#names[@]} > 0)) || die "the gallery lists no wanted files"
harvested() {
  local name
  for name in "${names[@]}"; do [ -f "$downloads/$name" ] || return 1; done
  ! compgen -G "$downloads/TFR*" >/dev/null
}
# Start-up on a loaded machine, then the harvest itself.
wait_until 180 harvested || die "not every file arrived in $downloads: $(ls "$downloads" 2>&1)"

case "$platform" in
x11)
  window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Quarrow$' | head -1)"
  [ -n "$window" ] || die "no Quarrow window on $DISPLAY"
  xdotool windowfocus --sync "$window" key --clearmodifiers alt+f
  menu_open() { xdotool search --onlyvisible --class quarrow | grep -qv "^$window$"; }
  wait_until 30 menu_open || die "File menu did not open"
  xdotool key x
  expected_status=1
  ;;
wayland)
  kill -TERM "$quarrow_pid"
  expected_status=143
  ;;
esac

ended() { ! kill -0 "$quarrow_pid" 2>/dev/null || [ "$(ps -o stat= -p "$quarrow_pid")" = Z ]; }
wait_until 120 ended || die "the program did not end"
wait "$quarrow_pid"
status=$?
[ "$status" = "$expected_status" ] || die "exit status $status, expected $expected_status"

while IFS= read -r wanted; do
  curl -sfg "${wanted// /%20}" -o "$work/expected" || die "cannot fetch $wanted for comparison"
  cmp -s "$work/expected" "$downloads/${wanted##*/}" || die "${wanted##*/} differs from what the server sent"
done <"$work/wanted"
! compgen -G "$downloads/TFR*" >/dev/null || die "temporary files left in $downloads"
[ -f "$settings" ] || die "the settings file was not written"
grep -qF "<item>$url</item>" "$settings" || die "the visited site is not in the settings: $(cat "$settings")"
echo "ok ($platform): ${#names[@]} files harvested, exit status $status, settings written"
