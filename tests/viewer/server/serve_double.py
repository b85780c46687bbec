#!/usr/bin/python3
"""A loopback slide server for the client's tests: speaks the current
protocol ("<base>/serve/api/<command>", "<base>/conference/api/<command>")
and, when asked, the legacy one ("?<command>?name=value..." on any other
path), with sign-in, sessions and the faults the tests want to survive.

    serve_double.py --log FILE [--scenario A,B,...] [--cert FILE --key FILE]

Listens on 127.0.0.1 on a free port and prints "PORT <n>" once ready. Every
request is appended to the log before it is answered, one line each:
method, path, query, headers, body, tab-separated, each field %-quoted
(headers as "name: value" lines). Runs until killed.

Scenario items (comma-separated):
  no-current            the current protocol's paths answer 404
  legacy                speak the legacy protocol
  legacy-signin         legacy commands but "GetLicense" need a session
  license=TEXT          the "GetLicense" reply (default "5-10")
  legacy-version=V      the "GetServerVersion" reply (default "1.2.0")
  legacy-error:CMD      the legacy command answers the server's error page
  regulation=CODE       "getversion" names that medical regulation
  version=V             "getversion" names that version (default "3.1.0")
  noservername          "getversion" names no server
  root=LOCATION         GET of "/" redirects there ("{port}" is replaced)
  complex=N             "signin" asks for more: 5 one-time code (unless the
                        code 123456 or the user's token comes with it), 3 new
                        password, 4 authenticator set-up, none: nothing named
  expire-once           the first "ping" with a valid session ends it (5637)
  refuse-resignin       a user's second "signin" is refused (5636)
  error-cookie          every "qixerror" reply sets a fresh session cookie
  rotate-cookies        every "ping" reply sets a fresh session cookie
  FAULT:COMMAND[@HOST]  that command (current or legacy; asked for that host
                        name only, when given) answers with a fault:
                        stall (headers, then nothing), silent (nothing at all),
                        short (less body than announced), badxml, deepxml,
                        nonxml, redirect (302), notfound (404)

Commands are looked up in CURRENT_COMMANDS and LEGACY_COMMANDS; further
commands are added there.
"""

import argparse
import http.server
import itertools
import secrets
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

USERS = {  # lower-case name: (name as the server knows it, password, user id)
    "alice": ("alice", "secret", "u-alice"),
    "bob": ("bob", "hunter2", "u-bob"),
    "guest": ("Guest", "", "u-guest"),
}

FAULTS = ("stall", "silent", "short", "badxml", "deepxml", "nonxml", "redirect", "notfound")

ERRORS = {
    5632: "Account has been locked",
    5633: "No such user",
    5636: "Invalid password",
    5637: "User not authenticated",
}


class State:
    def __init__(self, scenario):
        self.lock = threading.Lock()
        self.items = [item for item in scenario.split(",") if item]
        self.sessions = {}         # current-protocol session id: user id
        self.legacy_sessions = {}  # legacy session id: user name
        self.signins = {}          # user id: successful sign-ins
        self.expired_once = False
        self.counter = itertools.count(1)

    def flag(self, name):
        return name in self.items

    def value(self, name, default=None):
        prefix = name + "="
        for item in self.items:
            if item.startswith(prefix):
                return item[len(prefix):]
        return default

    def fault(self, command, host):
        for item in self.items:
            kind, _, target = item.partition(":")
            target, _, only_host = target.partition("@")
            if target and target == command and kind in FAULTS and only_host in ("", host):
                return kind
        return None

    def new_session(self, table, owner):
        with self.lock:
            session = "s%d-%s" % (next(self.counter), secrets.token_hex(4))
            table[session] = owner
            return session


def xml_escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"))


def element(name, children):
    inner = "".join("<%s>%s</%s>" % (k, xml_escape(str(v)), k) for k, v in children)
    return "<%s>%s</%s>" % (name, inner, name)


def user_by_id(user_id):
    for name, password, uid in USERS.values():
        if uid == user_id:
            return name
    return None


# --- current protocol ---------------------------------------------------

def cmd_getversion(h, form):
    s = h.state
    children = []
    if not s.flag("noservername"):
        children.append(("servername", "Double Server"))
    children.append(("name", "QIX.serve"))
    if s.value("regulation"):
        children.append(("medicalregulation", s.value("regulation")))
    children.append(("version", s.value("version", "3.1.0")))
    h.reply_xml(element("versioninfo", children))


def cmd_signin(h, form):
    s = h.state
    entry = USERS.get(form.get("username", "").lower())
    if entry is None:
        return h.reply_error(5633, "user '%s'" % form.get("username", ""))
    name, password, user_id = entry
    if form.get("password", "") != password:
        return h.reply_error(5636)
    if s.flag("refuse-resignin") and s.signins.get(user_id, 0) >= 1:
        return h.reply_error(5636)
    complex_kind = s.value("complex")
    if complex_kind is not None:
        passed = complex_kind == "5" and (form.get("otp") == "123456" or
                                          form.get("otptoken") == "tok-" + user_id)
        if not passed:
            flags = {"needsauth": complex_kind == "5", "needsnewpassword": complex_kind == "3",
                     "needsauthsetup": complex_kind == "4"}
            children = [("username", name), ("userid", user_id), ("iscomplex", "true")]
            children += [(k, "true" if v else "false") for k, v in flags.items()]
            children += [("friendlyname", "Friendly " + name), ("avatar", "a-" + user_id),
                         ("rememberauth", "1")]
            return h.reply_xml(element("signin", children))
    s.signins[user_id] = s.signins.get(user_id, 0) + 1
    session = s.new_session(s.sessions, user_id)
    token = "tok-" + user_id if form.get("otpremember") == "1" else ""
    h.cookies.append("qixSession=%s; Path=/; HttpOnly" % session)
    h.reply_xml(element("signin", [("username", name), ("userid", user_id), ("iscomplex", "false"),
                                   ("sessionid", session), ("otptoken", token)]))


def cmd_whoami(h, form):
    user_id = h.session_user()
    if user_id is None:
        return h.reply_error(5637)
    h.reply_xml(element("user", [("username", user_by_id(user_id)), ("userid", user_id)]))


def cmd_signout(h, form):
    with h.state.lock:
        h.state.sessions.pop(form.get("sessionid", ""), None)
    h.reply_xml("<signedout/>")


def cmd_getextendeduserinfo(h, form):
    user_id = h.params.get("userid", "")
    h.reply_xml(element("user", [("avatar", "a-" + user_id), ("friendlyname", "Friendly " + user_id)]))


def cmd_ping(h, form):
    s = h.state
    user_id = h.session_user()
    if user_id is not None and s.flag("expire-once") and not s.expired_once:
        with s.lock:
            s.expired_once = True
            s.sessions.pop(h.session_cookie("qixSession"), None)
        user_id = None
    if user_id is None:
        return h.reply_error(5637)
    if s.flag("rotate-cookies"):
        h.cookies.append("qixSession=%s; Path=/" % s.new_session(s.sessions, user_id))
    h.reply_xml(element("pong", [("user", user_by_id(user_id))]))


CURRENT_COMMANDS = {
    "getversion": cmd_getversion,
    "signin": cmd_signin,
    "whoami": cmd_whoami,
    "signout": cmd_signout,
    "getextendeduserinfo": cmd_getextendeduserinfo,
    "ping": cmd_ping,
}


# --- legacy protocol ----------------------------------------------------

def legacy_license(h):
    h.reply_text(h.state.value("license", "5-10"))


def legacy_version(h):
    h.reply_text(h.state.value("legacy-version", "1.2.0"))


def legacy_user(h):
    h.reply_text(h.state.legacy_sessions.get(h.session_cookie("SessionID"), ""))


def legacy_echo(h):
    h.reply_text("&".join("%s=%s" % kv for kv in sorted(h.params.items())))


LEGACY_COMMANDS = {
    "GetLicense": legacy_license,
    "GetServerVersion": legacy_version,
    "GetCurrentUserName": legacy_user,
    "Echo": legacy_echo,
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None
    log_file = None
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    # --- plumbing ---

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def handle_any(self):
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        self.body = self.rfile.read(length) if length else b""
        self.raw_path, self.raw_query = path, query
        self.cookies = []
        self.write_log()
        parts = path.rstrip("/").split("/")
        if len(parts) >= 3 and parts[-2] == "api" and parts[-3] in ("serve", "conference"):
            return self.current(parts[-1])
        if "/imageserver/" in path:  # image servers: commands right below their address
            return self.current(parts[-1])
        if path in ("", "/") and not query:
            return self.root()
        if self.state.flag("legacy"):
            return self.legacy()
        self.reply_page(404, "Not found")

    def write_log(self):
        headers = "".join("%s: %s\n" % (k.lower(), v) for k, v in self.headers.items())
        fields = [self.command, self.raw_path, self.raw_query, headers, self.body.decode("latin-1")]
        line = "\t".join(urllib.parse.quote(f, safe="") for f in fields) + "\n"
        with Handler.log_lock:
            Handler.log_file.write(line)
            Handler.log_file.flush()

    def form(self):
        text = self.body.decode("utf-8", "replace") if self.body else ""
        return dict(urllib.parse.parse_qsl(text, keep_blank_values=True))

    def session_cookie(self, name):
        for piece in (self.headers.get("Cookie") or "").split(";"):
            key, _, value = piece.strip().partition("=")
            if key == name:
                return value
        return ""

    def session_user(self):
        with self.state.lock:
            return self.state.sessions.get(self.session_cookie("qixSession"))

    def send(self, status, body, content_type, extra=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for cookie in self.cookies:
            self.send_header("Set-Cookie", cookie)
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def reply_xml(self, text):
        self.send(200, '<?xml version="1.0" encoding="utf-8"?>' + text, "text/xml; charset=utf-8")

    def reply_text(self, text):
        self.send(200, text, "text/plain")

    def reply_page(self, status, text, extra=()):
        self.send(status, "<html><head><title>x</title></head><body>%s</body></html>" % text,
                  "text/html", extra)

    def reply_error(self, code, info=""):
        if self.state.flag("error-cookie"):
            self.cookies.append("qixSession=%s" % self.state.new_session({}, None))
        self.reply_xml(element("qixerror", [("code", code), ("text", ERRORS.get(code, "Server error %d" % code)),
                                            ("info", info)]))

    def apply_fault(self, command):
        host = (self.headers.get("Host") or "").rpartition(":")[0]
        fault = self.state.fault(command, host)
        if fault is None:
            return False
        if fault == "stall":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.flush()
            self.sleep_forever()
        elif fault == "silent":
            self.sleep_forever()
        elif fault == "short":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"<versioninfo>")
            self.wfile.flush()
            self.close_connection = True
        elif fault == "badxml":
            self.send(200, "<versioninfo><name>x</versioninfo", "text/xml")
        elif fault == "deepxml":
            self.send(200, "<a>" * 400 + "</a>" * 400, "text/xml")
        elif fault == "nonxml":
            self.send(200, "hello, this is no XML", "text/plain")
        elif fault == "redirect":
            self.send(302, "", "text/html", [("Location", "/elsewhere/serve/api/" + command)])
        elif fault == "notfound":
            self.reply_page(404, "Not found")
        return True

    def sleep_forever(self):
        while True:
            time.sleep(60)

    # --- protocols ---

    def root(self):
        location = self.state.value("root")
        if location is None:
            return self.reply_page(200, "welcome")
        port = self.server.server_address[1]
        self.send(302, "", "text/html", [("Location", location.replace("{port}", str(port)))])

    def current(self, command):
        self.params = dict(urllib.parse.parse_qsl(self.raw_query, keep_blank_values=True))
        if self.apply_fault(command):
            return
        handler = CURRENT_COMMANDS.get(command)
        if self.state.flag("no-current") or handler is None:
            return self.reply_page(404, "Not found")
        handler(self, self.form())

    def legacy(self):
        command, pairs = (self.raw_query.split("?", 1) if "?" in self.raw_query
                          else (("", self.raw_query) if "=" in self.raw_query else (self.raw_query, "")))
        self.params = dict(urllib.parse.parse_qsl(pairs, keep_blank_values=True))
        if self.apply_fault(command):
            return
        if ("legacy-error:" + command) in self.state.items:
            return self.reply_page(500, "QIX.serve - Error: the command failed")
        handler = LEGACY_COMMANDS.get(command)
        if handler is None:
            return self.reply_page(500, "QIX.serve - Error: unknown command")
        if command != "GetLicense" and self.state.flag("legacy-signin") and not self.legacy_signed_in():
            return
        handler(self)

    def legacy_signed_in(self):
        s = self.state
        if self.session_cookie("SessionID") in s.legacy_sessions:
            return True
        form = self.form()
        if "SignIn" not in form:
            self.reply_page(403, "NeedSignIn:Please sign in")
            return False
        entry = USERS.get(form.get("Username", "").lower())
        if entry is None or entry[1] != form.get("Password", ""):
            self.reply_page(403, "NeedSignIn:Incorrect password,please try again...")
            return False
        session = s.new_session(s.legacy_sessions, entry[0])
        self.cookies.append("SessionID=%s; path=/" % session)
        return True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--scenario", default="")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    Handler.state = State(args.scenario)
    Handler.log_file = open(args.log, "a", encoding="latin-1")
    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
