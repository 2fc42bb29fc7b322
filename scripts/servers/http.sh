#!/usr/bin/env bash
# HTTP and HTTPS file servers for the download tests, on 127.0.0.1, serving one folder
# that the tests write into. HTTPS uses a self-signed certificate for 127.0.0.1 / localhost.
# Usage: http.sh start|stop STATE_DIR
set -euo pipefail
action=${1:?start or stop}
state=${2:?state folder}
dir="$state/http"

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_http() {  # url [CA file]
  for _ in $(seq 1 100); do
    if /usr/bin/python3 - "$@" <<'PY' 2>/dev/null; then return 0; fi
import ssl, sys, urllib.request
ctx = ssl.create_default_context(cafile=sys.argv[2]) if len(sys.argv) > 2 else None
urllib.request.urlopen(sys.argv[1], timeout=2, context=ctx).read()
PY
    sleep 0.1
  done
  echo "http: no answer from $1" >&2
  return 1
}

stop_pid() {  # pid file
  [ -f "$1" ] || return 0
  local pid
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$1"
}

case "$action" in
start)
  rm -rf "$dir"
  mkdir -p "$dir/www"
  chmod 777 "$dir/www"
  echo ok > "$dir/www/ready.txt"
  port=$(free_port)
  sport=$(free_port)
  while [ "$sport" = "$port" ]; do sport=$(free_port); done
  openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=localhost" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  chmod 600 "$dir/key.pem"

  /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$dir/www" "$port" \
    > "$dir/http.log" 2>&1 &
  echo $! > "$dir/http.pid"
  /usr/bin/python3 - "$sport" "$dir/www" "$dir/cert.pem" "$dir/key.pem" > "$dir/https.log" 2>&1 <<'PY' &
import functools, http.server, ssl, sys
port, root, cert, key = sys.argv[1:5]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=root)
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
server.serve_forever()
PY
  echo $! > "$dir/https.pid"
  wait_http "http://127.0.0.1:$port/ready.txt"
  wait_http "https://127.0.0.1:$sport/ready.txt" "$dir/cert.pem"
  cat > "$state/http.env" <<ENV
export ZT_HTTP_URL=http://127.0.0.1:$port
export ZT_HTTPS_URL=https://127.0.0.1:$sport
export ZT_HTTP_ROOT=$dir/www
export ZT_HTTP_CA_FILE=$dir/cert.pem
ENV
  ;;
stop)
  stop_pid "$dir/http.pid"
  stop_pid "$dir/https.pid"
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
