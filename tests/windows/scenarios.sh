#!/usr/bin/env bash
# Black-box scenarios of the Windows build: the real "Brixom Icon Library.exe"
# runs under Wine from program folders in a private Wine prefix; each scenario
# checks the exit status, the two registry values, server.log, the port and
# the message boxes shown (their style from Wine's relay trace of MessageBoxW,
# their whole text from tests/windows/box_watch.cpp, which also presses OK).
#
#   tests/windows/scenarios.sh [build folder]     (default: build/windows)
#
# Port 3899 is fixed: the scenarios run one after another and fail at once
# when something else holds the port.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/windows}" && pwd)
EXE="$BUILD/Brixom Icon Library.exe"
WATCH="$BUILD/tests/box_watch.exe"
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}
export WINEPREFIX=${BRIXOM_SCENARIO_PREFIX:-$BUILD/wine-scenarios}
export WINEDEBUG=-all
[ -f "$EXE" ] || { echo "missing $EXE: build the windows preset first" >&2; exit 2; }
[ -f "$WATCH" ] || { echo "missing $WATCH: build the windows preset first" >&2; exit 2; }

T=$(mktemp -d /tmp/brixom-scenarios.XXXXXX)
XVFB_PID=""
SERVER_PID=""
WATCH_PID=""
failures=0
current=""

cleanup() {
  set +e
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null && wait "$WATCH_PID" 2>/dev/null
  "$WINESERVER" -k 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

fail() {
  echo "  FAIL ($current): $*" >&2
  failures=$((failures + 1))
}
scenario() {
  current=$1
  echo "-- $1"
}

# ------------------------------------------------------------------ set-up

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "initialising the Wine prefix $WINEPREFIX"
  "$WINE" wineboot -i >/dev/null 2>&1
fi
# Trace only MessageBoxW when relay tracing is asked for.
"$WINE" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.MessageBoxW /f >/dev/null 2>&1
# A content type the registry records, to see the static files ask it.
"$WINE" reg add 'HKCR\.brixomtest' /v 'Content Type' /t REG_SZ /d application/x-brixom-test /f >/dev/null 2>&1

# A display of our own, so that message boxes appear and wait for OK.
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    Xvfb ":$n" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
    XVFB_PID=$!
    sleep 1
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$n"
      break
    fi
    XVFB_PID=""
  fi
done
[ -n "$XVFB_PID" ] || { echo "could not start Xvfb" >&2; exit 2; }

USERNAME_W=$(id -un)
HOME_U="$WINEPREFIX/drive_c/users/$USERNAME_W"
HOME_W="C:\\users\\$USERNAME_W"
# The user's temporary folder as Wine reports it (C:\users\<name>\Temp).
TEMP_W=$("$WINE" cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r' | sed 's/ *$//')
OFFICE='HKCU\Software\Microsoft\Office\16.0\WEF\Developer'
RUN='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
ADDR=127.0.0.1:3899

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3899) 2>/dev/null; }

for _ in $(seq 1 60); do port_open || break; sleep 1; done
if port_open; then
  echo "port 3899 is taken by another process; the scenarios need it free" >&2
  exit 1
fi

# "C:\users\x\y" -> its Unix path in the prefix.
unix_path() {
  local p=${1#C:\\}
  echo "$WINEPREFIX/drive_c/${p//\\//}"
}

# A program folder: the exe, manifest.xml (unless told), a page and a file
# with a token of the folder, in a subfolder with a Japanese name too.
make_folder() {
  local dir_w=$1 manifest=${2:-yes} dir_u
  dir_u=$(unix_path "$dir_w")
  mkdir -p "$dir_u/アイコン"
  # Documents and Desktop of a Wine prefix lead to the Unix home folder.
  case "$(realpath "$dir_u")" in
    "$(realpath "$WINEPREFIX")"/*) ;;
    *) echo "$dir_w lies outside the Wine prefix" >&2; exit 2 ;;
  esac
  cp "$EXE" "$dir_u/"
  [ "$manifest" = yes ] && echo '<OfficeApp/>' >"$dir_u/manifest.xml"
  echo "token of $dir_w" >"$dir_u/token.txt"
  echo "token of $dir_w" >"$dir_u/アイコン/token.brixomtest"
  return 0
}

# Exact data of a registry value (via a UTF-16 export, which keeps every
# character); exit status 1 when the value is missing.
reg_value() {
  local key=$1 out="$T/export.reg"
  rm -f "$out"
  "$WINE" reg query "$key" /v BrixomIconLibrary >/dev/null 2>&1 || return 1
  "$WINE" reg export "$key" "Z:${out//\//\\}" /y >/dev/null 2>&1 || return 1
  python3 - "$out" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-16").read()
m = re.search(r'^"BrixomIconLibrary"="((?:[^"\\]|\\.)*)"\r?$', text, re.M)
if not m:
    sys.exit(1)
sys.stdout.write(re.sub(r'\\(.)', r'\1', m.group(1)))
PY
}

expect_value() {  # key wanted-data
  local got
  if ! got=$(reg_value "$1"); then
    fail "$1 BrixomIconLibrary is missing, wanted: $2"
  elif [ "$got" != "$2" ]; then
    fail "$1 BrixomIconLibrary is '$got', wanted '$2'"
  fi
}

expect_no_value() {
  if "$WINE" reg query "$1" /v BrixomIconLibrary >/dev/null 2>&1; then fail "$1 BrixomIconLibrary still exists"; fi
}

set_value() { "$WINE" reg add "$1" /v BrixomIconLibrary /t REG_SZ /d "$2" /f >/dev/null 2>&1; }
delete_values() {
  "$WINE" reg delete "$OFFICE" /v BrixomIconLibrary /f >/dev/null 2>&1 || true
  "$WINE" reg delete "$RUN" /v BrixomIconLibrary /f >/dev/null 2>&1 || true
}

# The watcher presses OK at once, or after $HOLD_MS milliseconds.
HOLD_MS=0
start_watch() {
  rm -f "$T/stop"
  "$WINE" "$WATCH" "Z:${T//\//\\}\\stop" 120 "$HOLD_MS" >"$T/boxes" 2>/dev/null &
  WATCH_PID=$!
}
stop_watch() {
  touch "$T/stop"
  wait "$WATCH_PID" || fail "the box watcher timed out"
  WATCH_PID=""
}

# Runs the exe of a folder to its end, by hand unless arguments say
# otherwise; leaves $T/rc, $T/stderr (relay trace), $T/boxes.
run_exe() {
  local dir_w=$1
  shift
  start_watch
  set +e
  WINEDEBUG=+relay "$WINE" "$dir_w\\Brixom Icon Library.exe" "$@" 2>"$T/stderr"
  echo $? >"$T/rc"
  set -e
  stop_watch
}

# Starts the exe of a folder and waits until it answers on the port;
# leaves $SERVER_PID, and $T/boxes once it serves.
start_server() {
  local dir_w=$1
  shift
  start_watch
  WINEDEBUG=+relay "$WINE" "$dir_w\\Brixom Icon Library.exe" "$@" 2>"$T/stderr" &
  SERVER_PID=$!
  local i
  for i in $(seq 1 600); do
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
      stop_watch
      fail "the program ended instead of serving"
      SERVER_PID=""
      return 1
    fi
    port_open && break
    sleep 0.1
  done
  stop_watch
  port_open || { fail "the port did not open within 60 s"; return 1; }
}

stop_server() {
  [ -n "$SERVER_PID" ] || return 0
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
  local i
  for i in $(seq 1 100); do port_open || return 0; sleep 0.1; done
  fail "port 3899 still open after the server was stopped"
}

http_get() {  # path -> the whole response on stdout
  exec 3<>/dev/tcp/127.0.0.1/3899 || return 1
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1:3899\r\nConnection: close\r\n\r\n' "$1" >&3
  timeout 10 cat <&3 | tr -d '\r'
  exec 3<&-
}

http_post() {  # path body -> the whole response on stdout
  exec 3<>/dev/tcp/127.0.0.1/3899 || return 1
  printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1:3899\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
    "$1" "$(printf '%s' "$2" | wc -c)" "$2" >&3
  timeout 10 cat <&3 | tr -d '\r'
  exec 3<&-
}

expect_serves() {  # folder: its token comes back, with the registry's type for .brixomtest
  local resp
  resp=$(http_get /token.txt) || true
  grep -qxF "token of $1" <<<"$resp" || fail "GET /token.txt did not return this folder's file: $resp"
  resp=$(http_get /%E3%82%A2%E3%82%A4%E3%82%B3%E3%83%B3/token.brixomtest) || true
  grep -q '^HTTP/1.1 200' <<<"$resp" || fail "GET of the file in the Japanese folder: $(head -1 <<<"$resp")"
  grep -qi '^Content-Type: application/x-brixom-test$' <<<"$resp" ||
    fail "the registry's content type was not used: $(grep -i '^content-type' <<<"$resp")"
}

expect_rc() {
  local rc
  rc=$(cat "$T/rc")
  [ "$rc" = "$1" ] || fail "exit status $rc, wanted $1"
}

# The boxes shown, in order: pairs of style (as MessageBoxW got it) and text.
expect_boxes() {
  local want_styles="" want_boxes="" got_styles
  while [ $# -gt 0 ]; do
    want_styles+="$1 "
    want_boxes+="BOX"$'\n'"$2"$'\n'"END"$'\n'
    shift 2
  done
  got_styles=$(grep -a 'Call user32.MessageBoxW(' "$T/stderr" |
    sed -E 's/.*L"Brixom Icon Library",([0-9a-f]+)\) ret=.*/\1/' | tr '\n' ' ' || true)
  [ "$got_styles" = "$want_styles" ] || fail "box styles '$got_styles', wanted '$want_styles'"
  printf '%s' "$want_boxes" >"$T/boxes.want"
  if ! cmp -s "$T/boxes.want" "$T/boxes"; then
    fail "box texts differ:"
    diff "$T/boxes.want" "$T/boxes" >&2 || true
  fi
}

# server.log of a folder holds exactly these lines, after the date and time.
expect_log() {
  local dir_w=$1 log_u want got
  shift
  log_u="$(unix_path "$dir_w")/server.log"
  want=$(printf '%s\n' "$@")
  [ $# -eq 0 ] && want=""
  got=$(sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ##' "$log_u" 2>/dev/null || echo "(no server.log)")
  [ "$got" = "$want" ] || fail "server.log is:"$'\n'"$got"$'\n'"wanted:"$'\n'"$want"
  if [ $# -gt 0 ] && grep -qvE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ' "$log_u"; then
    fail "a line of server.log lacks the date and time"
  fi
}

# ------------------------------------------------------------------ texts

INSTALLED='Brixom Icon Library is installed.

Next step:
  1. Close PowerPoint completely, then open it again
  2. Go to the Home tab and click "Icon Library"

If the button is not on the Home tab, use:
Insert  >  My Add-ins  >  Developer Add-ins

Keep this folder where it is — the add-in loads from here.
To remove it later, run "Uninstall.cmd" in this folder.'
REMOVED='Brixom Icon Library has been removed from PowerPoint.

Restart PowerPoint to clear the Icon Library button.

You can now delete this folder. Anything you added yourself
is in the "user-icons" folder — copy it out first if you
want to keep it.'
RUNNING='The Brixom Icon Library is already running.

If the panel is not showing in PowerPoint, close PowerPoint
completely and open it again.'
TEMPORARY='This is running from a temporary folder, so it cannot be
installed from here.

Please do this instead:

  1. Right-click the ZIP file and choose "Extract All..."
  2. Pick a permanent place, e.g. your Documents folder
  3. Open the extracted folder
  4. Double-click "Brixom Icon Library.exe" again

Current folder:
'
MISSING='Some add-in files are missing from this folder.

manifest.xml was not found next to the program. Please
extract the whole ZIP again, keeping all files together.

Current folder:
'
INFO=00040040 WARNING=00040030 ERROR=00040010

# ------------------------------------------------------------------ scenarios

# Not in Documents or Desktop, which Wine links to the Unix home folder.
A="$HOME_W\\Zoë's Icons\\Brixom Icon Library"
B="$HOME_W\\アイコン集"
TMPDIR_W="$TEMP_W\\Rar\$EXa12.345\\Brixom Icon Library"
BARE="$HOME_W\\Without manifest"
make_folder "$A"
make_folder "$B"
make_folder "$TMPDIR_W"
make_folder "$BARE" no
delete_values

scenario "first installation by hand"
# The box is held for a while: until it is dismissed nothing listens.
HOLD_MS=3000
start_watch
WINEDEBUG=+relay "$WINE" "$A\\Brixom Icon Library.exe" 2>"$T/stderr" &
SERVER_PID=$!
for _ in $(seq 1 300); do grep -q '^BOX$' "$T/boxes" && break; sleep 0.1; done
grep -q '^BOX$' "$T/boxes" || fail "no box within 30 s"
port_open && fail "the port opened before the installed message was dismissed"
stop_watch
HOLD_MS=0
for _ in $(seq 1 300); do port_open && break; sleep 0.1; done
port_open || fail "not serving after the installed message"
{
  expect_boxes "$INFO" "$INSTALLED"
  expect_value "$OFFICE" "$A\\manifest.xml"
  expect_value "$RUN" "\"$A\\Brixom Icon Library.exe\" --background"
  expect_log "$A" "Brixom Icon Library serving $A on http://$ADDR"
  [ -d "$(unix_path "$A")/user-icons" ] || fail "user-icons was not created"
  expect_serves "$A"
}

scenario "a start by hand while a copy serves"
run_exe "$A"
expect_rc 0
expect_boxes "$INFO" "$RUNNING"
expect_log "$A" "cannot bind $ADDR: listen tcp $ADDR: winapi error #10048 (already running?)"
expect_serves "$A"

scenario "a start in background while a copy serves"
run_exe "$A" --background
expect_rc 0
expect_boxes
expect_log "$A" "cannot bind $ADDR: listen tcp $ADDR: winapi error #10048 (already running?)"

scenario "a start by hand from another folder while a copy serves"
run_exe "$B"
expect_rc 0
expect_boxes "$INFO" "$INSTALLED" "$INFO" "$RUNNING"
expect_value "$OFFICE" "$B\\manifest.xml"
expect_value "$RUN" "\"$B\\Brixom Icon Library.exe\" --background"
expect_serves "$A"
stop_server

scenario "a second start by hand; a user icon added and removed"
set_value "$OFFICE" "$A\\manifest.xml"
start_server "$A" && {
  expect_boxes
  expect_value "$OFFICE" "$A\\manifest.xml"
  expect_serves "$A"
  # The library's files below a folder with a non-ASCII name.
  png=iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==
  resp=$(http_post /api/add "{\"dataUrl\":\"data:image/png;base64,$png\",\"name\":\"Zoë\"}") || true
  id=$(sed -n 's/.*"id":"\([a-z0-9]*\)".*/\1/p' <<<"$resp")
  user_u="$(unix_path "$A")/user-icons"
  if [ -z "$id" ]; then
    fail "POST /api/add: $resp"
  else
    [ "$(base64 -w0 "$user_u/$id.png" 2>/dev/null)" = "$png" ] || fail "user-icons/$id.png does not hold the icon"
    grep -qF '"name":"Zoë"' "$user_u/user.json" 2>/dev/null || fail "user.json does not hold the icon"
    resp=$(http_post /api/remove "{\"id\":\"$id\"}") || true
    grep -qF '{"ok":true}' <<<"$resp" || fail "POST /api/remove: $resp"
    [ ! -e "$user_u/$id.png" ] || fail "user-icons/$id.png is still there after the removal"
  fi
}
stop_server

scenario "start-up time: launch to first served request"
times=""
for _ in 1 2 3; do
  started=$(date +%s%N)
  "$WINE" "$A\\Brixom Icon Library.exe" --background 2>/dev/null &
  SERVER_PID=$!
  for _ in $(seq 1 3000); do
    http_get /token.txt 2>/dev/null | grep -q '^HTTP/1.1 200' && break
    sleep 0.01
  done
  times+="$((($(date +%s%N) - started) / 1000000)) ms  "
  stop_server
done
echo "   $times"

scenario "an Office value differing only in letter case"
set_value "$OFFICE" "${A^^}\\MANIFEST.XML"
start_server "$A" && {
  expect_boxes
  expect_value "$OFFICE" "$A\\manifest.xml"
}
stop_server

scenario "refused by hand: a folder in the temporary folder"
set_value "$OFFICE" "D:\\Earlier\\manifest.xml"
set_value "$RUN" "earlier"
run_exe "$TMPDIR_W"
expect_rc 0
expect_boxes "$WARNING" "$TEMPORARY$TMPDIR_W"
expect_log "$TMPDIR_W" "refused to install from temp location: $TMPDIR_W"
expect_value "$OFFICE" "D:\\Earlier\\manifest.xml"
expect_value "$RUN" "earlier"

scenario "refused by hand: the temporary folder itself"
make_folder "$TEMP_W"
run_exe "$TEMP_W"
expect_rc 0
expect_boxes "$WARNING" "$TEMPORARY$TEMP_W"
expect_value "$OFFICE" "D:\\Earlier\\manifest.xml"
rm -f "$(unix_path "$TEMP_W")/Brixom Icon Library.exe" "$(unix_path "$TEMP_W")/manifest.xml"

scenario "refused by hand: no manifest.xml"
run_exe "$BARE"
expect_rc 0
expect_boxes "$ERROR" "$MISSING$BARE"
expect_log "$BARE" "manifest.xml missing in $BARE"
expect_value "$OFFICE" "D:\\Earlier\\manifest.xml"
expect_value "$RUN" "earlier"

scenario "--background from the temporary folder registers and serves"
start_server "$TMPDIR_W" --background && {
  expect_boxes
  expect_value "$OFFICE" "$TMPDIR_W\\manifest.xml"
  expect_value "$RUN" "\"$TMPDIR_W\\Brixom Icon Library.exe\" --background"
  expect_log "$TMPDIR_W" "Brixom Icon Library serving $TMPDIR_W on http://$ADDR"
  expect_serves "$TMPDIR_W"
}
stop_server

scenario "/BACKGROUND from a folder without manifest.xml registers and serves"
start_server "$BARE" /BACKGROUND && {
  expect_boxes
  expect_value "$OFFICE" "$BARE\\manifest.xml"
  expect_value "$RUN" "\"$BARE\\Brixom Icon Library.exe\" --background"
  expect_serves "$BARE"
}
stop_server

scenario "uninstall"
echo '{}' >"$(unix_path "$A")/keep.json"
run_exe "$A" uninstall
expect_rc 0
expect_boxes "$INFO" "$REMOVED"
expect_no_value "$OFFICE"
expect_no_value "$RUN"
expect_log "$A"  # the port is never tried
port_open && fail "something listens on 3899 after uninstall"
[ -f "$(unix_path "$A")/keep.json" ] || fail "uninstall touched the folder"

scenario "uninstall with nothing registered, with --background"
run_exe "$A" --background --Uninstall
expect_rc 0
expect_boxes "$INFO" "$REMOVED"
expect_no_value "$OFFICE"
expect_no_value "$RUN"
expect_log "$A"

scenario "the packaged folder installs, and its Uninstall.cmd removes"
PKG="$HOME_W\\Extracted\\Brixom Icon Library"
pkg_u=$(unix_path "$PKG")
rm -rf "$pkg_u"
mkdir -p "$pkg_u"
"$ROOT/scripts/package-windows.sh" "$BUILD" "$T/package.zip" >/dev/null
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$T/package.zip" "$pkg_u"
start_server "$PKG" && {
  expect_boxes "$INFO" "$INSTALLED"
  expect_value "$OFFICE" "$PKG\\manifest.xml"
  grep -qi '^HTTP/1.1 200' <<<"$(http_get /manifest.xml)" || fail "the packaged manifest.xml is not served"
}
stop_server
start_watch
WINEDEBUG=+relay "$WINE" cmd /c "$PKG\\Uninstall.cmd" 2>"$T/stderr"
# Uninstall.cmd starts the program and returns at once.
for _ in $(seq 1 300); do grep -q '^END$' "$T/boxes" && break; sleep 0.1; done
stop_watch
expect_boxes "$INFO" "$REMOVED"
expect_no_value "$OFFICE"
expect_no_value "$RUN"

echo
if [ "$failures" -ne 0 ]; then
  echo "Windows scenarios: $failures failure(s)" >&2
  exit 1
fi
echo "Windows scenarios: all passed"
