#!/usr/bin/env bash
# Static files under load: the real server against a private nginx serving
# the same folder, measured with wrk. Reports requests per second and their
# ratio; asserts nothing about them.
#
#   bench/static_wrk.sh [server-executable] [seconds]
#
# The server binds 127.0.0.1:3899 (fixed), nginx 127.0.0.1:3900. Both run as
# children of this script in a throw-away folder under /tmp and are stopped by
# their process ids at the end. Build the server in release mode first, e.g.
#   cmake --preset release && cmake --build --preset release --target brixom_server
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
server_exe=${1:-$here/build/release/Brixom Icon Library}
seconds=${2:-10}
icons=48
server_port=3899
nginx_port=3900

for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "static_wrk: $tool is not installed" >&2; exit 1; }
done
[[ -x $server_exe ]] || { echo "static_wrk: no server executable at $server_exe" >&2; exit 1; }

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in $server_port $nginx_port; do
  if port_taken "$port"; then
    echo "static_wrk: 127.0.0.1:$port is taken (another server or an end-to-end test?)" >&2
    exit 1
  fi
done

work=$(mktemp -d /tmp/brixom-wrk-XXXXXX)
server_pid=""
nginx_pid=""
cleanup() {
  set +e
  for pid in $server_pid $nginx_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# nginx's workers run as an unprivileged user when started by root.
chmod 755 "$work"

# The program folder: the executable, a manifest, a page and small icons, all
# with one fixed modification time so that revalidation can name it.
program=$work/program
mkdir -p "$program/icons" "$program/user-icons"
cp "$server_exe" "$program/"
exe=$program/$(basename "$server_exe")
echo '<OfficeApp/>' >"$program/manifest.xml"
echo '<!doctype html><p>pane</p>' >"$program/index.html"
python3 - "$program/icons" "$icons" <<'EOF'
import random, struct, sys, zlib

def png(width, height, rng):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(width * 4)) for _ in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")

folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
for i in range(1, count + 1):
    side = rng.choice([12, 16, 20, 24])
    with open(f"{folder}/icon{i:02d}.png", "wb") as f:
        f.write(png(side, side, rng))
EOF
touch -d '2024-01-01 00:00:00 UTC' "$program"/icons/*.png
last_modified='Mon, 01 Jan 2024 00:00:00 GMT'
sizes=$(stat -c %s "$program"/icons/*.png | sort -n)
echo "icons: $icons PNG files of $(echo "$sizes" | head -1) to $(echo "$sizes" | tail -1) bytes"

# nginx as a plain child process with its own prefix, logs and temp folders.
mkdir -p "$work/nginx/logs" "$work/nginx/temp"
cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  types { image/png png; text/html html; }
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000000;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $program;
    add_header Cache-Control "no-cache, must-revalidate";
  }
}
EOF
nginx -e "$work/nginx/logs/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
"$exe" background &
server_pid=$!

wait_for() {
  for _ in $(seq 100); do
    curl -fsS -o /dev/null "http://127.0.0.1:$1/icons/icon01.png" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "static_wrk: nothing answers on port $1" >&2
  exit 1
}
wait_for $server_port
wait_for $nginx_port
kill -0 "$server_pid" && kill -0 "$nginx_pid"

# Both must answer alike before they are compared.
for port in $server_port $nginx_port; do
  full=$(curl -sS -o /dev/null -w '%{http_code} %{content_type} %{size_download}' \
    "http://127.0.0.1:$port/icons/icon07.png")
  revalidated=$(curl -sS -o /dev/null -w '%{http_code}' -H "If-Modified-Since: $last_modified" \
    "http://127.0.0.1:$port/icons/icon07.png")
  echo "port $port: GET -> $full; revalidation -> $revalidated"
  [[ $full == "200 image/png "* && $revalidated == 304 ]] || { echo "static_wrk: unexpected answers" >&2; exit 1; }
done

cat >"$work/icons.lua" <<EOF
-- Cycles through the icons, one request each.
local paths = {}
for i = 1, $icons do paths[i] = string.format("/icons/icon%02d.png", i) end
local n = 0
request = function()
  n = n % #paths + 1
  return wrk.format(nil, paths[n])
end
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("errors: %d %d %d %d %d\n", e.connect, e.read, e.write, e.status, e.timeout))
end
EOF

# Prints the requests per second of one wrk run; fails on socket or status errors.
run() {
  local port=$1 connections=$2
  shift 2
  local threads=$((connections < 2 ? connections : 2))
  local out
  out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" -s "$work/icons.lua" "$@" "http://127.0.0.1:$port/")
  if ! grep -q '^errors: 0 0 0 0 0$' <<<"$out"; then
    echo "static_wrk: errors on port $port:" >&2
    echo "$out" >&2
    exit 1
  fi
  awk '/^Requests\/sec:/ { print $2 }' <<<"$out"
}

printf '\n%-34s %14s %14s %8s\n' "scenario (${seconds}s each)" "brixom req/s" "nginx req/s" "ratio"
scenario() {
  local name=$1
  shift
  local ours theirs
  ours=$(run $server_port "$@")
  theirs=$(run $nginx_port "$@")
  printf '%-34s %14.0f %14.0f %8.2f\n' "$name" "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
}
scenario "small PNGs, keep-alive, 1 conn" 1
scenario "small PNGs, keep-alive, 8 conns" 8
scenario "revalidation (304), 8 conns" 8 -H "If-Modified-Since: $last_modified"
echo "(ratio: brixom / nginx; nginx with worker_processes auto on $(nproc) cores)"
