#!/usr/bin/env bash
# SMTP sink for the tests (python3-aiosmtpd): a plain, a STARTTLS and an implicit-TLS
# listener on 127.0.0.1, all requiring AUTH; every message lands as a file.
# Usage: smtp.sh start|stop STATE_DIR
set -euo pipefail
action=${1:?start or stop}
state=${2:?state folder}
dir="$state/smtp"
here=$(cd "$(dirname "$0")" && pwd)

case "$action" in
start)
  rm -rf "$dir"
  mkdir -p "$dir/messages"
  password=$(openssl rand -hex 12)
  openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=localhost" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  chmod 600 "$dir/key.pem"
  /usr/bin/python3 "$here/smtp_sink.py" "$dir/messages" "$dir/cert.pem" "$dir/key.pem" \
    zentor "$password" "$dir/ports" > "$dir/sink.log" 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 1 150); do
    [ -f "$dir/ports" ] && break
    if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
      cat "$dir/sink.log" >&2
      echo "smtp: the sink did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  [ -f "$dir/ports" ] || { echo "smtp: the sink did not get ready" >&2; exit 1; }
  port() { grep "^$1=" "$dir/ports" | cut -d= -f2; }
  cat > "$state/smtp.env" <<ENV
export ZT_SMTP_HOST=127.0.0.1
export ZT_SMTP_PORT=$(port plain)
export ZT_SMTP_STARTTLS_PORT=$(port starttls)
export ZT_SMTP_TLS_PORT=$(port tls)
export ZT_SMTP_USER=zentor
export ZT_SMTP_PASSWORD=$password
export ZT_SMTP_MESSAGES=$dir/messages
export ZT_SMTP_CA_FILE=$dir/cert.pem
ENV
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
