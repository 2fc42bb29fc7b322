#!/usr/bin/env bash
# A Firebird 3 server for the tests, on 127.0.0.1 and a free port, with a private
# configuration: its own root folder (firebird.conf with RemoteServicePort), its own
# security database with a throwaway SYSDBA password, its own lock folder, and one data
# folder it may create databases in (DatabaseAccess restricted to it). Embedded tests in
# the same run keep to their own temporary files and the default lock folder. Runs the
# server as user firebird when started as root, else as the calling user.
# Usage: firebird.sh start|stop STATE_DIR   (writes STATE_DIR/firebird.env)
set -euo pipefail
action=${1:?start or stop}
state=${2:?state folder}
dir="$state/firebird"
fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
server=/usr/sbin/firebird

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

stop_pid() {  # pid file
  [ -f "$1" ] || return 0
  local pid
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$1"
}

# Runs a command as the server's user (firebird when we are root and it exists).
as_server() {
  if [ "$(id -u)" = 0 ] && id firebird >/dev/null 2>&1; then
    runuser -u firebird -- env "$@"
  else
    env "$@"
  fi
}

case "$action" in
start)
  [ -x "$server" ] || { echo "firebird: $server not installed" >&2; exit 1; }
  rm -rf "$dir"
  mkdir -p "$dir/root" "$dir/lock" "$dir/data" "$dir/tmp"
  root="$dir/root"
  ln -s "$fbroot/plugins" "$root/plugins"
  ln -s "$fbroot/firebird.msg" "$root/firebird.msg"
  ln -s "$fbroot/lib" "$root/lib"
  mkdir "$root/intl"
  cp "$fbroot/intl/libfbintl.so" "$root/intl/"
  cp /etc/firebird/3.0/fbintl.conf "$root/intl/"
  cp /etc/firebird/3.0/plugins.conf "$root/plugins.conf"
  port=$(free_port)
  cat > "$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
DatabaseAccess = Restrict $dir/data
ServerMode = Super
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
CONF
  cat > "$root/databases.conf" <<CONF
security.db = $dir/security3.fdb
CONF
  password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
  if [ "$(id -u)" = 0 ] && id firebird >/dev/null 2>&1; then
    chown -R firebird:firebird "$dir"
  fi
  chmod 700 "$dir/lock"
  # A new security database of our own (in-process), holding SYSDBA with the password.
  as_server FIREBIRD="$root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" \
    isql-fb -q > "$dir/setup.log" 2>&1 <<SQL
CREATE DATABASE '$dir/security3.fdb' USER 'SYSDBA';
CREATE OR ALTER USER SYSDBA PASSWORD '$password' USING PLUGIN Srp;
COMMIT;
QUIT;
SQL
  if grep -qi "error\|failed" "$dir/setup.log"; then
    cat "$dir/setup.log" >&2
    exit 1
  fi
  if [ "$(id -u)" = 0 ] && id firebird >/dev/null 2>&1; then
    runuser -u firebird -- env FIREBIRD="$root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" "$server" \
      > "$dir/server.log" 2>&1 < /dev/null &
  else
    env FIREBIRD="$root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" "$server" \
      > "$dir/server.log" 2>&1 < /dev/null &
  fi
  launcher=$!
  # The pid of the server itself (runuser stays in between when we are root).
  pid=$launcher
  for _ in $(seq 1 100); do
    [ "$(ps -o comm= -p "$launcher" 2>/dev/null)" = firebird ] && break
    child=$(pgrep -P "$launcher" -x firebird || true)
    if [ -n "$child" ]; then pid=$child; break; fi
    sleep 0.05
  done
  echo "$pid" > "$dir/server.pid"
  [ "$pid" = "$launcher" ] || echo "$launcher" > "$dir/launcher.pid"
  # Ready when a client can create and drop a database through it.
  ok=0
  for _ in $(seq 1 100); do
    if isql-fb -q > "$dir/probe.log" 2>&1 <<SQL
CREATE DATABASE '127.0.0.1/$port:$dir/data/probe.fdb' USER 'SYSDBA' PASSWORD '$password';
DROP DATABASE;
QUIT;
SQL
    then
      if ! grep -qi "error" "$dir/probe.log"; then ok=1; break; fi
    fi
    sleep 0.1
  done
  if [ "$ok" != 1 ]; then
    echo "firebird: the server on port $port does not answer" >&2
    cat "$dir/probe.log" "$dir/server.log" >&2 || true
    stop_pid "$dir/server.pid"
    exit 1
  fi
  cat > "$state/firebird.env" <<ENV
export ZT_FB_HOST=127.0.0.1
export ZT_FB_PORT=$port
export ZT_FB_USER=SYSDBA
export ZT_FB_PASSWORD=$password
export ZT_FB_DIR=$dir/data
ENV
  echo "firebird: listening on 127.0.0.1:$port"
  ;;
stop)
  stop_pid "$dir/server.pid"
  stop_pid "$dir/launcher.pid"
  rm -f "$state/firebird.env"
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
