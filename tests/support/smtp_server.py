#!/usr/bin/python3
"""SMTP server on 127.0.0.1 for the tests, on a port the system picks; prints "READY <port>"
when it answers.

Each message goes to <n>.eml, then its envelope to <n>.json (written last, so its presence
means the message is complete). Every AUTH attempt is appended to auth.log.
Run with /usr/bin/python3 (Debian's aiosmtpd).
"""
import argparse
import json
import os
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class BoundController(Controller):
    """Serves on a socket bound here to port 0, so no other process can take the port between
    choosing and binding it; the controller's self-check then connects to the port it got."""

    def __init__(self, handler, **kwargs):
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._sock.bind(("127.0.0.1", 0))
        super().__init__(handler, hostname="127.0.0.1", port=self._sock.getsockname()[1], **kwargs)

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self._sock, ssl=self.ssl_context)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    # A server that offers no STARTTLS but would take a log-in in clear.
    p.add_argument("--no-starttls", action="store_true")
    # STARTTLS, but messages are taken without a log-in.
    p.add_argument("--no-auth-required", action="store_true")
    a = p.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        with open(os.path.join(a.dir, "auth.log"), "a") as f:
            f.write("%s %s\n" % (mechanism, login))
        ok = login == a.user and auth_data.password.decode("utf-8", "replace") == a.password
        return AuthResult(success=ok, handled=False, auth_data=login)

    class Handler:
        def __init__(self):
            self.count = 0
            self.lock = threading.Lock()

        async def handle_DATA(self, server, session, envelope):
            with self.lock:
                self.count += 1
                n = self.count
            base = os.path.join(a.dir, str(n))
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            info = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "auth_user": session.auth_data if isinstance(session.auth_data, str) else None,
            }
            with open(base + ".json.part", "w") as f:
                json.dump(info, f)
            os.rename(base + ".json.part", base + ".json")
            return "250 OK"

    if a.no_starttls:
        params = dict(authenticator=authenticator, auth_required=False, auth_require_tls=False)
    else:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)
        params = dict(tls_context=context, require_starttls=True, auth_required=not a.no_auth_required,
                      auth_require_tls=True, authenticator=authenticator)

    controller = BoundController(Handler(), **params)
    controller.start()
    print("READY %d" % controller.port, flush=True)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    sys.exit(main())
