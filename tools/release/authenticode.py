"""Authenticode signing with the release owner's certificate (Debian's
osslsigncode, SHA-256), and the signing agent that keeps the certificate's
password out of the build.

The password reaches osslsigncode through a pipe (-readpass /dev/fd/N):
never an argument that ps shows, never a file, never an environment
variable of osslsigncode. During a release only tools/release/make-release
holds it: it runs an Agent, a Unix socket in a private folder, and the
build's signing steps (tools/release/authenticode-sign, run by the build
and by makensis) send it the names of the files to sign. The compiler, the
linker, makensis and everything else the build runs see neither the
password nor where it is kept: only the socket's name.
"""

import json
import os
import pathlib
import shutil
import socket
import socketserver
import struct
import subprocess
import tempfile
import threading

AGENT_VARIABLE = "TAMO_SIGN_AGENT"
# What the certificate's settings are read from; make-release takes them
# out of its own environment, so no program it starts inherits them.
VARIABLES = ("TAMO_SIGN_PKCS12", "TAMO_SIGN_PASSWORD", "TAMO_SIGN_PASSWORD_FILE", "TAMO_SIGN_TIMESTAMP_URL",
             "TAMO_SIGN_DESCRIPTION", "TAMO_SIGN_URL")


PASSWORD_IN_BUILD = ("TAMO_SIGN_PASSWORD is in the build's environment, where every compiler, linker and "
                     "packaging step sees it: build the release with tools/release/make-release, which keeps "
                     "the password to the signing, or name a file holding it with TAMO_SIGN_PASSWORD_FILE")


class SignError(Exception):
    """Why a file was not signed, as the release owner reads it."""


class Certificate:
    """The PKCS#12 file, its password and the signature's optional fields."""

    def __init__(self, pkcs12, password=None, description=None, url=None, timestamp_url=None):
        self.pkcs12, self.password = pkcs12, password
        self.description, self.url, self.timestamp_url = description or "Tamo", url, timestamp_url

    @classmethod
    def from_environment(cls, environ, allow_password_variable):
        """From TAMO_SIGN_*. A build step refuses TAMO_SIGN_PASSWORD
        (allow_password_variable false): a variable set for the build is
        seen by each of its programs."""
        if "TAMO_SIGN_PASSWORD" in environ and not allow_password_variable:
            raise SignError(PASSWORD_IN_BUILD)
        pkcs12 = environ.get("TAMO_SIGN_PKCS12")
        if not pkcs12:
            raise SignError("no certificate: set TAMO_SIGN_PKCS12 to the release owner's PKCS#12 file")
        if not pathlib.Path(pkcs12).is_file():
            raise SignError(f"no PKCS#12 file at {pkcs12}")
        password = None  # a PKCS#12 file without a password
        if "TAMO_SIGN_PASSWORD" in environ:
            password = environ["TAMO_SIGN_PASSWORD"]
        elif environ.get("TAMO_SIGN_PASSWORD_FILE"):
            try:
                text = pathlib.Path(environ["TAMO_SIGN_PASSWORD_FILE"]).read_text(encoding="utf-8")
            except OSError as e:
                raise SignError(f"cannot read TAMO_SIGN_PASSWORD_FILE: {e.strerror}") from None
            password = text.splitlines()[0] if text else ""
        return cls(str(pathlib.Path(pkcs12).resolve()), password, environ.get("TAMO_SIGN_DESCRIPTION"),
                   environ.get("TAMO_SIGN_URL"), environ.get("TAMO_SIGN_TIMESTAMP_URL"))


def sign(path, certificate):
    """Signs the program at `path` in place."""
    if shutil.which("osslsigncode") is None:
        raise SignError("osslsigncode is missing (scripts/install-deps.sh installs it)")
    path = pathlib.Path(path)
    if path.is_symlink() or not path.is_file():
        raise SignError(f"no file {path}")
    signed = path.with_name(path.name + ".signing")
    signed.unlink(missing_ok=True)
    command = ["osslsigncode", "sign", "-pkcs12", certificate.pkcs12, "-h", "sha256", "-n", certificate.description]
    read_end, write_end = os.pipe()
    if certificate.password is not None:
        command += ["-readpass", f"/dev/fd/{read_end}"]
    if certificate.url:
        command += ["-i", certificate.url]
    if certificate.timestamp_url:
        command += ["-ts", certificate.timestamp_url]
    command += ["-in", str(path), "-out", str(signed)]
    # Nothing of the certificate's settings in osslsigncode's environment.
    env = {k: v for k, v in os.environ.items() if k not in VARIABLES and k != AGENT_VARIABLE}
    try:
        process = subprocess.Popen(command, pass_fds=(read_end,), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   stderr=subprocess.STDOUT, text=True, errors="replace", env=env)
    except OSError as e:
        os.close(read_end)
        os.close(write_end)
        raise SignError(f"cannot run osslsigncode: {e.strerror}") from None
    os.close(read_end)
    # A password longer than the pipe's buffer would block here; PKCS#12
    # passwords are far shorter.
    try:
        with os.fdopen(write_end, "wb") as pipe:
            pipe.write((certificate.password or "").encode("utf-8"))
    except BrokenPipeError:
        pass  # osslsigncode ended before reading it; its output says why
    output, _ = process.communicate()
    if process.returncode != 0 or not signed.is_file():
        signed.unlink(missing_ok=True)
        raise SignError(f"osslsigncode could not sign {path}:\n{output.strip()}")
    shutil.copymode(path, signed)
    os.replace(signed, path)


def _send(connection, message):
    data = json.dumps(message).encode("utf-8")
    connection.sendall(struct.pack(">I", len(data)) + data)


def _receive(connection):
    head = b""
    while len(head) < 4:
        part = connection.recv(4 - len(head))
        if not part:
            raise SignError("the signing agent closed the connection")
        head += part
    size = struct.unpack(">I", head)[0]
    if size > 1 << 20:
        raise SignError("an oversized message from the signing agent")
    data = b""
    while len(data) < size:
        part = connection.recv(size - len(data))
        if not part:
            raise SignError("the signing agent closed the connection")
        data += part
    return json.loads(data)


class Agent:
    """Signs, for the build's signing steps, the files they name. A context
    manager: the socket lives in a folder only this user can enter, and
    goes with it; a peer of another user is refused all the same."""

    def __init__(self, certificate, announce=print):
        self.certificate, self.announce = certificate, announce
        self.folder = self.server = self.thread = None

    def __enter__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="tamo-sign-"))
        self.path = self.folder / "agent"
        if len(str(self.path).encode()) >= 100:
            self.__exit__()
            raise SignError(f"the temporary folder's name is too long for a socket: {self.folder}")
        agent = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                agent._serve(self.request)

        self.server = socketserver.UnixStreamServer(str(self.path), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *_exc):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def environment(self):
        """What the build needs to reach the agent, and nothing more."""
        return {AGENT_VARIABLE: str(self.path)}

    def _serve(self, connection):
        uid = struct.unpack("3i", connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                                        struct.calcsize("3i")))[1]
        if uid != os.getuid():
            return
        try:
            files = _receive(connection).get("sign")
            if not isinstance(files, list) or not all(isinstance(f, str) and os.path.isabs(f) for f in files):
                raise SignError("a request without absolute file names")
            for name in files:
                sign(name, self.certificate)
            _send(connection, {"signed": files})
        except (SignError, ValueError) as e:
            _send(connection, {"error": str(e)})


def sign_through_agent(address, files):
    """Asks the agent at `address` to sign `files` (absolute names)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        try:
            connection.connect(address)
        except OSError as e:
            raise SignError(f"cannot reach the signing agent at {address}: {e.strerror}") from None
        _send(connection, {"sign": [str(f) for f in files]})
        answer = _receive(connection)
    if "error" in answer:
        raise SignError(answer["error"])
