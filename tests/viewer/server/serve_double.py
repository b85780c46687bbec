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
  request-times         every request of either protocol appends lines to
                        <log folder>/times: "<monotonic seconds> TAB <event>
                        TAB <command> TAB <user id of the session> TAB
                        <detail>", the events "arrived", "fault" (detail: the
                        fault) and, for the conference's "getupdates" and
                        "update", "answered" (detail: the reply's streams as
                        "name=step" joined by ",")
  FAULT:COMMAND[@HOST]  that command (current or legacy; asked for that host
                        name only, when given) answers with a fault:
                        stall (headers, then nothing), silent (nothing at all),
                        short (less body than announced), badxml, deepxml,
                        nonxml, redirect (302), offsite (302 to another
                        host), cutjpeg (a whole reply holding the first half
                        of a JPEG picture), notfound (404),
                        qixerror (a "qixerror" reply, code 5000),
                        noid (an object reply without its id),
                        huge (announces 3.5 GiB and sends them),
                        endless (no length: sends until the client
                        leaves, at most 8 GiB), chunked (the same in
                        chunks), errorpage (a 500 page sent the same way),
                        slow (announces 1000 bytes, sends 2 a second),
                        large (a well-formed reply of 60 MiB, under the
                        XML limit: the command's usual elements then one
                        element of padding text; getversion only),
                        trickle (a JPEG reply padded to 256 KiB, sent at
                        1.5 KB a second: almost three minutes)
                        The sending loops end when the client leaves.

Server slides (both protocols serve one synthetic slide of 4000 x 3000
pixels whose colour encodes the position: red = x * 256 / 4000, green =
y * 256 / 3000, blue 128; JPEG at quality 90 without chroma subsampling,
each one also written to <log folder>/served/<n>-<command>.jpg):
  imageserver=URL       the image server that "getobject" and
                        "getimageserver" name (default
                        "http://127.0.0.1:{port}/imageserver/")
  object=FILE           the "getobject" reply ({port}, {imageserver} replaced)
  imageinfo=FILE        the "getimageinfo" reply
  annotations=FILE      the "getchildren" reply for annotations
  custom=FILE           the "getchildren" reply for custom metadata
  details=FILE          the legacy "GetImageDetails" reply
  nocopyexport          "getobject" names no copyexport permission
  permission=TEXT       the legacy "QueryPermission" reply (default "Yes")
  wrongsize             regions and frames come one pixel wider than asked
  fail-delete=ID/ID...  deleting those annotation ids answers 500

Conferences:
  conference=ID/ID...   "validateconferenceuser" admits the user to those
                        conference ids ("<yes/>"); any other id gets
                        "<no/>" (default: "c-1")

Annotation objects are kept in a store per parent object: the slide of
object 5 starts with the "getchildren" reply for annotations, any other
parent empty; "addobject" (parentid), "editobject" and "deleteobject"
(objectid) change it ("editobject" of an id the store does not hold answers
a "qixerror"), "getchildren" lists it. After every change the whole store
(and each parent's first contents) is written to <log folder>/objects.xml as
<store><objects parent="ID"><object>...</object>...</objects>...</store>.

The test may change the faults while the double runs: the items of the
file <log folder>/faults (comma-separated, read at every request) are
added to the scenario's.

Commands are looked up in CURRENT_COMMANDS and LEGACY_COMMANDS; further
commands are added there.
"""

import argparse
import html
import http.server
import io
import os
import re
import itertools
import secrets
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

USERS = {  # lower-case name: (name as the server knows it, password, user id)
    "alice": ("alice", "secret", "u-alice"),
    "bob": ("bob", "hunter2", "u-bob"),
    "guest": ("Guest", "", "u-guest"),
    "dave": ("dave", "a&b=c", "u-dave"),
}

FAULTS = ("stall", "silent", "short", "badxml", "deepxml", "nonxml", "redirect", "offsite", "cutjpeg", "notfound",
          "qixerror", "noid", "huge", "endless", "chunked", "errorpage", "slow", "large", "trickle")
LARGE_PADDING_BYTES = 60 << 20  # padding of a "large" reply
FLOOD_BYTES = 8 << 30  # most an endless body sends
HUGE_BYTES = 7 << 29   # 3.5 GiB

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
        self.folder = "."
        self.objects = {}      # parent id: list of <object> elements
        self.raw_objects = {}  # parent id: a reply that is no XML, served as it is

    def fault_items(self):
        try:
            with open(os.path.join(self.folder, "faults"), encoding="utf-8") as f:
                extra = [item for item in f.read().strip().split(",") if item]
        except OSError:
            extra = []
        return self.items + extra

    def flag(self, name):
        return name in self.items

    def value(self, name, default=None):
        prefix = name + "="
        for item in self.items:
            if item.startswith(prefix):
                return item[len(prefix):]
        return default

    def fault(self, command, host):
        for item in self.fault_items():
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

# --- server slides ------------------------------------------------------

SLIDE_W, SLIDE_H = 4000, 3000
ICC_FOLDER = "/usr/share/color/icc"

DEFAULT_IMAGEINFO = """<imageinfo>
<metaimages><image name="qixImage.SlideImage"><physicalbounds><x>0</x><y>0</y><width>2000000</width>
<height>1000000</height></physicalbounds><metadata name="qixImage.Lens">1</metadata></image></metaimages>
<physicalbounds><x>0</x><y>0</y><width>1000000</width><height>750000</height></physicalbounds>
<metadata name="qixImage.Title">Info title</metadata>
<metadata name="qixImage.Lens">40</metadata>
<metadata name="qixImage.DataSize">123456</metadata>
<metadata name="qixImage.NoFocusPoints">2</metadata>
<metadata name="qixImage.NoSubImages">1</metadata>
<metadata name="qixImage.DefaultGamma">2.2</metadata>
<metadata name="qixImage.ColorProfileSource">Embedded</metadata>
<extension>svs</extension>
<pixeldimensions><width>4000</width><height>3000</height></pixeldimensions>
<zstack><nolayers>3</nolayers><min>10</min><max>20</max></zstack>
<focuspoints><point><x>1</x><y>2</y><z>3</z></point><point><x>4</x><y>5</y><z>6</z></point></focuspoints>
<subimage><metadata name="qixImage.Name">first part</metadata></subimage>
</imageinfo>"""

STATE = ('<qixviewstate id="{sid}"><title>{title}</title><coordformat>pixels</coordformat>'
         '<annotation type="linearmeasure"><x2>1</x2></annotation></qixviewstate>')


def state_object(oid, owner, username, title):
    return ("<object><id>%s</id><owner><id>%s</id><username>%s</username></owner><content>%s</content></object>"
            % (oid, owner, username, STATE.format(sid="", title=title)))


DEFAULT_ANNOTATIONS = ("<objects>" + state_object("101", "u-bob", "bob", "First") +
                       "<object><id>102</id><owner><id>u-bob</id><username>bob</username></owner>"
                       "<content><other/></content></object>" +
                       state_object("103", "u-carol", "carol", "Second") +
                       state_object("104", "u-bob", "bob", "Third") +
                       state_object("105", "", "", "Nobody's") + "</objects>")

DEFAULT_CUSTOM = """<objects>
<object><metaid>5</metaid><visible>true</visible><name>Stain</name><content type="multilist">H&amp;E||PAS</content></object>
<object><metaid>2</metaid><visible>1</visible><name>Case</name><content type="string">C-17</content></object>
<object><metaid>1</metaid><visible>false</visible><name>Hidden</name><content type="string">x</content></object>
<object><metaid>-1</metaid><visible>true</visible><name>Negative</name><content type="string">y</content></object>
</objects>"""

SIDECAR = ('<?xml version="1.0" encoding="utf-8" standalone="yes"?><annotations>' +
           STATE.format(sid="7", title="Preview one") + STATE.format(sid="8", title="Preview two") +
           '</annotations>')

DEFAULT_DETAILS = """<imagedetails><sourcefilesize>5000</sourcefilesize><pixelwidth>4000</pixelwidth>
<pixelheight>3000</pixelheight><physicalx>0</physicalx><physicaly>0</physicaly>
<physicalwidth>1000000</physicalwidth><physicalheight>750000</physicalheight><sourcelens>20</sourcelens>
<name>Legacy slide</name><reference>R-1</reference><zmin>0</zmin><zmax>4000</zmax><zstep>1000</zstep>
</imagedetails>"""


def read_file(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def slide_jpeg(left, top, source_w, source_h, width, height):
    """The slide's rectangle (left, top, source_w x source_h, in pixels)
    scaled to width x height, as JPEG bytes."""
    from PIL import Image
    reds = bytes(max(0, min(255, int((left + (i + 0.5) * source_w / width) * 256 / SLIDE_W)))
                 for i in range(width))
    greens = bytes(max(0, min(255, int((top + (j + 0.5) * source_h / height) * 256 / SLIDE_H)))
                   for j in range(height))
    red = Image.frombytes("L", (width, 1), reds).resize((width, height), Image.NEAREST)
    green = Image.frombytes("L", (1, height), greens).resize((width, height), Image.NEAREST)
    blue = Image.new("L", (width, height), 128)
    out = io.BytesIO()
    Image.merge("RGB", (red, green, blue)).save(out, "JPEG", quality=90, subsampling=0)
    return out.getvalue()


def plain_jpeg(width, height, colour):
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGB", (width, height), colour).save(out, "JPEG", quality=90, subsampling=0)
    return out.getvalue()


def number(params, name, default=0):
    try:
        return int(float(params.get(name, default)))
    except ValueError:
        return default


def image_server(h):
    port = h.server.server_address[1]
    return h.state.value("imageserver", "http://127.0.0.1:{port}/imageserver/").replace("{port}", str(port))


def reply_file_or(h, item, default):
    path = h.state.value(item)
    text = read_file(path) if path else default
    port = h.server.server_address[1]
    h.reply_xml(text.replace("{port}", str(port)).replace("{imageserver}", html.escape(image_server(h))))


def reply_region(h, left, top, source_w, source_h, width, height):
    if width <= 0 or height <= 0 or width > 8192 or height > 8192:
        return h.reply_page(400, "bad size")
    if h.state.flag("wrongsize"):
        width += 1
    h.reply_jpeg(slide_jpeg(left, top, source_w, source_h, width, height))


def cmd_getobject(h, form):
    permissions = "" if h.state.flag("nocopyexport") else "<permissions><copyexport>1</copyexport></permissions>"
    reply_file_or(h, "object", "<object><id>%s</id><name>Object title</name>%s<content><image><serveraddress>"
                  "{imageserver}</serveraddress></image></content></object>"
                  % (html.escape(h.params.get("objectid", "")), permissions))


def cmd_getimageserver(h, form):
    reply_file_or(h, "-", "<imageserver><address>{imageserver}</address></imageserver>")


def cmd_getimageinfo(h, form):
    reply_file_or(h, "imageinfo", DEFAULT_IMAGEINFO)


def cmd_getcolorprofile(h, form):
    name = "compatibleWithAdobeRGB1998.icc" if h.params.get("slideimage") == "1" else "sRGB.icc"
    with open(os.path.join(ICC_FOLDER, name), "rb") as f:
        h.send(200, f.read(), "application/vnd.iccprofile")


def cmd_getregion(h, form):
    p = h.params
    width, height = number(p, "width"), number(p, "height")
    source_w, source_h = number(p, "sourcewidth"), number(p, "sourceheight")
    reply_region(h, number(p, "x") - source_w / 2, number(p, "y") - source_h / 2, source_w, source_h,
                 width, height)


def cmd_getmetaimage(h, form):
    colour = (10, 200, 30) if h.params.get("type") == "SlideImage" else (90, 90, 90)
    h.reply_jpeg(plain_jpeg(120, 80, colour))


def store_of(h, parent):
    """The objects of the parent (the lock held), read from the annotations
    reply when the parent is object 5 and asked for the first time."""
    s = h.state
    if parent not in s.objects and parent not in s.raw_objects:
        s.objects[parent] = []
        if parent == "5":
            path = s.value("annotations")
            text = read_file(path) if path else DEFAULT_ANNOTATIONS
            try:
                s.objects[parent] = list(ET.fromstring(text))
            except ET.ParseError:
                del s.objects[parent]
                s.raw_objects[parent] = text
                return None
        write_store(h)
    return s.objects.get(parent)


def find_object(h, oid):
    """(list, element) of the object with that id in any parent's store."""
    store_of(h, "5")
    for objects in h.state.objects.values():
        for obj in objects:
            if obj.findtext("id") == oid:
                return objects, obj
    return None, None


def write_store(h):
    s = h.state
    text = "<store>" + "".join(
        '<objects parent="%s">%s</objects>' % (html.escape(parent),
                                               "".join(ET.tostring(o, encoding="unicode") for o in objects))
        for parent, objects in s.objects.items()) + "</store>"
    path = os.path.join(s.folder, "objects.xml")
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)


def sent_state(h):
    """The <qixviewstate> element of the request's body, or None."""
    try:
        return ET.fromstring(h.body).find("./content/qixviewstate")
    except ET.ParseError:
        return None


def cmd_getchildren(h, form):
    if h.params.get("type") == "metadata":
        return reply_file_or(h, "custom", DEFAULT_CUSTOM)
    parent = h.params.get("parentid", "")
    with h.state.lock:
        objects = store_of(h, parent)
        text = (h.state.raw_objects[parent] if objects is None else
                "<objects>" + "".join(ET.tostring(o, encoding="unicode") for o in objects) + "</objects>")
    port = h.server.server_address[1]
    h.reply_xml(text.replace("{port}", str(port)).replace("{imageserver}", html.escape(image_server(h))))


def cmd_getannotations(h, form):
    h.reply_xml(SIDECAR)


def cmd_addobject(h, form):
    state = sent_state(h)
    if state is None:
        return h.reply_error(5000, "addobject: no view state sent")
    user_id = h.session_user() or ""
    with h.state.lock:
        oid = "n-%d" % next(h.state.counter)
        objects = store_of(h, h.params.get("parentid", ""))
        if objects is not None:
            obj = ET.fromstring(element("object", [("id", oid), ("name", h.params.get("name", ""))]))
            owner = ET.SubElement(obj, "owner")
            ET.SubElement(owner, "id").text = user_id
            ET.SubElement(owner, "username").text = user_by_id(user_id) or ""
            ET.SubElement(obj, "content").append(state)
            objects.append(obj)
            write_store(h)
    h.reply_xml("<object><id>%s</id></object>" % oid)


def cmd_editobject(h, form):
    oid = h.params.get("objectid", "")
    state = sent_state(h)
    with h.state.lock:
        _, obj = find_object(h, oid)
        if obj is not None and state is not None:
            content = obj.find("content")
            if content is None:
                content = ET.SubElement(obj, "content")
            for child in list(content):
                content.remove(child)
            content.append(state)
            write_store(h)
    if obj is None or state is None:
        return h.reply_error(5000, "editobject: no object %s" % oid if obj is None else "no view state sent")
    h.reply_xml("<object><id>%s</id></object>" % html.escape(oid))


def failing_delete(h, identifier):
    return identifier in h.state.value("fail-delete", "").split("/")


def cmd_deleteobject(h, form):
    oid = h.params.get("objectid", "")
    if failing_delete(h, oid):
        return h.reply_page(500, "delete failed: " + html.escape(oid))
    with h.state.lock:
        objects, obj = find_object(h, oid)
        if obj is not None:
            objects.remove(obj)
            write_store(h)
    h.reply_xml("<deleted/>")


def cmd_validateconferenceuser(h, form):
    admitted = h.state.value("conference", "c-1").split("/")
    h.reply_xml("<yes/>" if h.params.get("conferenceid", "") in admitted else "<no/>")


CURRENT_COMMANDS = {
    "getversion": cmd_getversion,
    "signin": cmd_signin,
    "whoami": cmd_whoami,
    "signout": cmd_signout,
    "getextendeduserinfo": cmd_getextendeduserinfo,
    "ping": cmd_ping,
    "getobject": cmd_getobject,
    "getimageserver": cmd_getimageserver,
    "getimageinfo": cmd_getimageinfo,
    "getcolorprofile": cmd_getcolorprofile,
    "getregion": cmd_getregion,
    "getmetaimage": cmd_getmetaimage,
    "getchildren": cmd_getchildren,
    "getannotations": cmd_getannotations,
    "addobject": cmd_addobject,
    "editobject": cmd_editobject,
    "deleteobject": cmd_deleteobject,
    "validateconferenceuser": cmd_validateconferenceuser,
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


def legacy_details(h):
    path = h.state.value("details")
    h.reply_xml(read_file(path) if path else DEFAULT_DETAILS)


def legacy_permission(h):
    h.reply_text(h.state.value("permission", "Yes"))


def legacy_macro(h):
    h.reply_jpeg(plain_jpeg(160, 60, (10, 200, 30)))


def legacy_annotations(h):
    h.reply_xml(SIDECAR)


def legacy_generate(h):
    p = h.params
    width, height = number(p, "FrameWidth"), number(p, "FrameHeight")
    lens = float(p.get("Lens", "0") or 0)
    # 20x source lens: a frame pixel covers 20 / Lens slide pixels; the
    # slide's physical centre is at pixel (2000, 1500), 250 nm a pixel.
    scale = 20.0 / lens if lens > 0 else 1.0
    cx = number(p, "XPos") / 250.0 + SLIDE_W / 2
    cy = number(p, "YPos") / 250.0 + SLIDE_H / 2
    reply_region(h, cx - width * scale / 2, cy - height * scale / 2, width * scale, height * scale,
                 width, height)


def legacy_thumbnail(h):
    h.reply_jpeg(plain_jpeg(64, 48, (200, 100, 50)))


def legacy_save(h):
    h.reply_xml("<qixserveresponse><itemid>77</itemid></qixserveresponse>")


def legacy_delete(h):
    if failing_delete(h, h.params.get("AnnotationID", "")):
        return h.reply_page(500, "delete failed: " + html.escape(h.params.get("AnnotationID", "")))
    h.reply_text("OK")


LEGACY_COMMANDS = {
    "GetLicense": legacy_license,
    "GetServerVersion": legacy_version,
    "GetCurrentUserName": legacy_user,
    "Echo": legacy_echo,
    "GetImageDetails": legacy_details,
    "QueryPermission": legacy_permission,
    "GetMacroImage": legacy_macro,
    "GetAnnotations": legacy_annotations,
    "Generate": legacy_generate,
    "GetThumbnail": legacy_thumbnail,
    "SaveAnnotation": legacy_save,
    "DeleteAnnotation": legacy_delete,
}

import double_browse  # noqa: E402  (beside this file: the browser's folders)
double_browse.install(CURRENT_COMMANDS, LEGACY_COMMANDS)
# The conference service and the link commands live in double_conference.py.
import double_conference  # noqa: E402
double_conference.install(globals())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this, Nagle's
    # algorithm and the client's delayed acknowledgement add tens of
    # milliseconds to every kept-alive reply.
    disable_nagle_algorithm = True
    state = None
    log_file = None
    log_lock = threading.Lock()
    served = 0

    def log_message(self, *args):
        pass

    def note_time(self, event, detail=""):
        """One line of the times file (scenario item "request-times")."""
        if not self.state.flag("request-times"):
            return
        line = "%.6f\t%s\t%s\t%s\t%s\n" % (time.monotonic(), event, self.served_command,
                                            self.session_user() or "", detail)
        with Handler.log_lock:
            with open(os.path.join(self.state.folder, "times"), "a", encoding="utf-8") as f:
                f.write(line)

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

    def reply_jpeg(self, data):
        with Handler.log_lock:
            Handler.served += 1
            name = "%04d-%s.jpg" % (Handler.served, self.served_command)
        folder = os.path.join(os.path.dirname(Handler.log_file.name), "served")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        self.send(200, data, "image/jpeg")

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
        self.note_time("fault", fault)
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
        elif fault == "offsite":
            port = self.server.server_address[1]
            self.send(302, "", "text/html", [("Location", "http://127.0.0.2:%d/serve/api/%s" % (port, command))])
        elif fault == "cutjpeg":
            picture = plain_jpeg(128, 96, (200, 100, 50))
            self.send(200, picture[:len(picture) // 2], "image/jpeg")
        elif fault == "notfound":
            self.reply_page(404, "Not found")
        elif fault == "qixerror":
            self.reply_error(5000, command)
        elif fault == "noid":
            self.reply_xml("<object/>")
        elif fault in ("huge", "endless", "chunked", "errorpage", "slow"):
            self.flood(fault)
        elif fault == "large":
            self.reply_xml("<versioninfo><servername>Double Server</servername><name>QIX.serve</name>"
                           "<version>%s</version><padding>%s</padding></versioninfo>"
                           % (self.state.value("version", "3.1.0"), "x" * LARGE_PADDING_BYTES))
        elif fault == "trickle":
            picture = plain_jpeg(64, 64, (90, 120, 150))
            self.trickle(picture + b"\0" * max(0, (256 << 10) - len(picture)))
        return True

    def trickle(self, body):
        """Sends a whole reply at 1.5 KB a second, until done or the client
        goes away."""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            for at in range(0, len(body), 150):
                self.wfile.write(body[at:at + 150])
                self.wfile.flush()
                time.sleep(0.1)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def flood(self, fault):
        """Sends a body far over any limit, or a slow one, until the client
        goes away."""
        self.close_connection = True
        self.send_response(500 if fault == "errorpage" else 200)
        self.send_header("Content-Type", "text/html" if fault == "errorpage" else "text/xml")
        total = FLOOD_BYTES
        if fault == "huge":
            total = HUGE_BYTES
            self.send_header("Content-Length", str(total))
        elif fault == "slow":
            total = 1000
            self.send_header("Content-Length", str(total))
        elif fault == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        head = b"<html><body>the server failed " if fault == "errorpage" else b"<a>"
        piece = 2 if fault == "slow" else 1 << 20
        block = (head + b" " * piece)[:piece] if piece > len(head) else b"  "
        filler = b" " * piece
        sent = 0
        try:
            while sent < total:
                data = (block if sent == 0 else filler)[:total - sent]
                if fault == "chunked":
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                else:
                    self.wfile.write(data)
                self.wfile.flush()
                sent += len(data)
                if fault == "slow":
                    time.sleep(1)
            if fault == "chunked":
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass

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
        self.served_command = command
        self.note_time("arrived")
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
        self.served_command = command
        self.note_time("arrived")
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
    Handler.state.folder = os.path.dirname(os.path.abspath(args.log))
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
