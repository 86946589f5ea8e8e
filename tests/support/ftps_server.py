#!/usr/bin/python3
"""FTP server with explicit TLS on 127.0.0.1 for the tests; prints "PORT <n>" when ready.

Run with /usr/bin/python3 (Debian's pyftpdlib and pyOpenSSL).
"""
import argparse
import os
import sys

from pyftpdlib import handlers
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.servers import FTPServer

# pyftpdlib 1.5.7 stops reading a TLS data connection while its handshake is still going on,
# which resets libcurl's data connections; later releases read during the handshake too.
_readable = handlers.SSLConnection.readable
handlers.SSLConnection.readable = lambda self: self._ssl_accepting or _readable(self)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    # Extra listing lines with names no real file can have (hex of the UTF-8 name),
    # to play a server that sends hostile names.
    p.add_argument("--extra-name", action="append", default=[])
    a = p.parse_args()

    extra = [bytes.fromhex(h).decode("utf-8", "surrogateescape") for h in a.extra_name]

    class FS(AbstractedFS):
        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)
            for name in extra:
                line = "type=file;size=1;modify=20240101000000; %s\r\n" % name
                yield line.encode("utf-8", "surrogateescape")

    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.root, perm="elradfmwMT")

    stall_list = os.path.join(a.root, ".stall")

    class Handler(handlers.TLS_FTPHandler):
        # A download of a file named in the root's ".stall" is never answered, as a server
        # that hangs would do; everything else is served.
        def ftp_RETR(self, file):
            try:
                with open(stall_list, encoding="utf-8") as f:
                    stalled = f.read().split()
            except OSError:
                stalled = []
            if os.path.basename(file) in stalled:
                return None
            return super().ftp_RETR(file)

    handler = Handler
    handler.certfile = a.cert
    handler.keyfile = a.key
    handler.tls_control_required = True
    handler.tls_data_required = True
    handler.authorizer = authorizer
    handler.abstracted_fs = FS
    handler.use_gmt_times = True
    handler.auth_failed_timeout = 0.1  # no 3 s pause after a wrong password

    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    sys.exit(main())
