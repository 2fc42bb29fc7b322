#!/usr/bin/python3
"""SMTP sink for the tests: three listeners on 127.0.0.1 that all require AUTH.

  plain     no TLS (AUTH allowed in the clear)
  starttls  STARTTLS required before anything else
  tls       TLS from the first byte

Recipients in the domain refused.example are refused with 550.
Every accepted message is stored as NNN.eml (the bytes received) with NNN.json beside it
(listener, envelope sender and recipients, whether TLS and AUTH were used).
Usage: smtp_sink.py FOLDER CERT KEY USER PASSWORD READY_FILE
"""
import itertools
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

folder, cert, key, user, password, ready_file = sys.argv[1:7]
counter = itertools.count(1)
lock = threading.Lock()


def authenticator(server, session, envelope, mechanism, auth_data):
    if not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    ok = auth_data.login == user.encode() and auth_data.password == password.encode()
    return AuthResult(success=ok, handled=False)


class Store:
    def __init__(self, listener):
        self.listener = listener

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@refused.example"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with lock:
            n = next(counter)
        base = os.path.join(folder, "%d-%06d" % (time.time_ns(), n))
        meta = {
            "listener": self.listener,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None
            or server.transport.get_extra_info("ssl_object") is not None,
            "authenticated": bool(session.authenticated),
        }
        with open(base + ".json.tmp", "w") as f:
            json.dump(meta, f)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".json.tmp", base + ".json")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def tls_context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


class ImplicitTlsController(Controller):
    # The readiness probe of Controller speaks plain SMTP; give it a client-side TLS socket.
    def _trigger_server(self):
        client = ssl.create_default_context(cafile=cert)
        with socket.create_connection((self.hostname, self.port), timeout=5) as raw:
            with client.wrap_socket(raw, server_hostname="127.0.0.1") as s:
                s.recv(1024)


common = dict(hostname="127.0.0.1", authenticator=authenticator, auth_required=True)
controllers = {
    "plain": Controller(Store("plain"), port=free_port(), auth_require_tls=False, **common),
    "starttls": Controller(Store("starttls"), port=free_port(), tls_context=tls_context(),
                           require_starttls=True, auth_require_tls=True, **common),
    "tls": ImplicitTlsController(Store("tls"), port=free_port(), ssl_context=tls_context(),
                                 auth_require_tls=False, **common),
}
for c in controllers.values():
    c.start()

with open(ready_file + ".tmp", "w") as f:
    for name, c in controllers.items():
        f.write("%s=%d\n" % (name, c.port))
os.rename(ready_file + ".tmp", ready_file)

stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *a: stop.set())
signal.signal(signal.SIGINT, lambda *a: stop.set())
stop.wait()
for c in controllers.values():
    c.stop()
