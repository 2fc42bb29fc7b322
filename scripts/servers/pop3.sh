#!/usr/bin/env bash
# POP3 and POP3S test server: dovecot with its own configuration, passwd-file users and
# maildirs owned by user "mail", a self-signed certificate for 127.0.0.1 / localhost.
# Usage: pop3.sh start|stop STATE_DIR
set -euo pipefail
action=${1:?start or stop}
state=${2:?state folder}
dir="$state/pop3"
conf="$dir/dovecot.conf"

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_greeting() {  # port [CA file for TLS]
  for _ in $(seq 1 100); do
    if /usr/bin/python3 - "$@" <<'PY' 2>/dev/null; then return 0; fi
import socket, ssl, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2)
if len(sys.argv) > 2:
    s = ssl.create_default_context(cafile=sys.argv[2]).wrap_socket(s, server_hostname="127.0.0.1")
sys.exit(0 if s.recv(100).startswith(b"+OK") else 1)
PY
    sleep 0.1
  done
  echo "pop3: no greeting on port $1" >&2
  return 1
}

case "$action" in
start)
  rm -rf "$dir"
  mkdir -p "$dir/run" "$dir/state" "$dir/home"
  chmod 755 "$dir" "$dir/home"
  port=$(free_port)
  sport=$(free_port)
  while [ "$sport" = "$port" ]; do sport=$(free_port); done
  password=$(openssl rand -hex 12)
  users="box1 box2 box3 box4 box5 box6 box7 box8 box9 box10 box11"

  openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=localhost" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  chmod 600 "$dir/key.pem"

  : > "$dir/passwd"
  for u in $users; do
    echo "$u:{PLAIN}$password::::::" >> "$dir/passwd"
    mkdir -p "$dir/home/$u/Maildir/new" "$dir/home/$u/Maildir/cur" "$dir/home/$u/Maildir/tmp"
  done
  chmod 640 "$dir/passwd"
  chown root:dovecot "$dir/passwd" 2>/dev/null || chmod 644 "$dir/passwd"
  chown -R mail:mail "$dir/home"/*
  # Tests that do not run as root can still deliver messages into new/.
  chmod -R a+rwX "$dir/home"/*

  dh=""
  [ -f /usr/share/dovecot/dh.pem ] && dh="ssl_dh = </usr/share/dovecot/dh.pem"
  cat > "$conf" <<CONF
instance_name = zentor-test-pop3
base_dir = $dir/run
state_dir = $dir/state
protocols = pop3
listen = 127.0.0.1
log_path = $dir/dovecot.log
ssl = yes
ssl_cert = <$dir/cert.pem
ssl_key = <$dir/key.pem
$dh
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
first_valid_uid = 1
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%n $dir/passwd
}
userdb {
  driver = static
  args = uid=mail gid=mail home=$dir/home/%n
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $sport
    ssl = yes
  }
}
# Failed logins in one test must not slow the next ones down.
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = 0
  }
}
CONF
  /usr/sbin/dovecot -c "$conf"
  wait_greeting "$port"
  wait_greeting "$sport" "$dir/cert.pem"
  cat > "$state/pop3.env" <<ENV
export ZT_POP3_HOST=127.0.0.1
export ZT_POP3_PORT=$port
export ZT_POP3S_PORT=$sport
export ZT_POP3_USERS="$users"
export ZT_POP3_PASSWORD=$password
export ZT_POP3_HOME=$dir/home
export ZT_POP3_CA_FILE=$dir/cert.pem
export ZT_POP3_MAIL_UID=$(id -u mail)
export ZT_POP3_MAIL_GID=$(id -g mail)
ENV
  ;;
stop)
  if [ -f "$conf" ]; then
    /usr/bin/doveadm -c "$conf" stop 2>/dev/null || true
    pidfile="$dir/run/master.pid"
    if [ -f "$pidfile" ]; then
      pid=$(cat "$pidfile")
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
