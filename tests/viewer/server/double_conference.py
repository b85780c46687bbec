"""The conference service and the link commands of the loopback slide
server (serve_double.py installs them with install()).

Conference ("<base>/conference/api/<command>", every command with
"conferenceid"; the user is the session's):
  getupdates   the body's "streams" names the last step seen of each
               stream ("participants", "layout", "chat", "status",
               "image.<objectid>", "mousepos.<participant id>"); the reply
               holds the streams that moved past it, each with the
               attribute "step". It is held until something moves or the
               "timeout" parameter (milliseconds, capped by the hold) ends;
               without "timeout" it answers at once. A participant's own
               image changes and pointer are not sent back to it. The
               first request of a user makes it a participant.
  update       "chat/message", "status/forcedsync" (host only), "layout"
               (host only), "image.<id>" (participants with control only:
               "position", "imagecontrols", "annotations"), "mousepos";
               the reply names the new image step as attribute and child
               element. Parts the user may not send are ignored.
  setcontrol   host only ("qixerror" 5000 otherwise): "conferenceuserid"
               gets "cancontrol".
The host is the conference's owner; participants are users by id (their
user ids); a request without a session takes part as the user "u-guest". Scenario items:
  conference-owner=USERID   the owner (default "u-alice")
  conference-image=ID       the first layout image (default "5")
  conference-hold=MS        the longest hold of "getupdates" (default 2000)
Conference faults (scenario items, or in the faults file):
  trickle:COMMAND[@HOST]    "getupdates" or "update" answers with headers
                            announcing 64 MiB, then sends its body at
                            1.5 KB a second (above the clients' least rate,
                            so that only the request's deadline ends it),
                            until the client leaves
  floodchat:getupdates[@HOST]  "getupdates" answers at once with a
                            well-formed reply of some 55 MB: a chat stream
                            of FLOOD_CHAT_ENTRIES entries, far over what a
                            client takes from one reply

Links ("<base>/serve/api/<command>" and the legacy path):
  registerviewer  answers "<registered/>"
  getobject       by object id: a conference id gives the conference; ids
                  named by the scenario item objecttype=ID:TYPE/ID:TYPE
                  ("slide", "Slide", "collection", "Conference", "unknown",
                  "none" for a reply without "object") give that type;
                  others the serve double's slide object
  GetObjectID     (legacy) "ItemID" N gives object id "obj-N"
  ItemInfo        (legacy) "ItemID" folder-*, slide-*, other-* give that
                  type; missing-* a reply without "iteminfo"
"""

import html
import re
import threading
import time
import xml.etree.ElementTree as ET

CONFERENCES = {}
CONFERENCES_LOCK = threading.Lock()


def text_of(node, name, default=""):
    child = node.find(name) if node is not None else None
    return child.text or "" if child is not None else default


class Participant:
    def __init__(self, user_id, name, control):
        self.id = user_id
        self.name = name
        self.control = control


class Conference:
    def __init__(self, cid, owner, image):
        self.id = cid
        self.owner = owner
        self.cond = threading.Condition()
        self.participants = []
        self.participants_step = 0
        self.layout_step = 1
        self.layout_image = image
        self.chat = []  # (step, xml)
        self.chat_step = 0
        self.forced = False
        self.images = {}  # object id: dict(step, updatedby, position, controls, annotations [(step, xml)])
        self.mouse = {}  # participant id: (step, x, y)
        self.steps = 1
        self.status_step = 1

    def next_step(self):
        self.steps += 1
        return self.steps

    def image(self, oid):
        return self.images.setdefault(oid, {"step": 0, "updatedby": "", "position": None, "controls": None,
                                            "annotations": []})

    def find(self, user_id):
        for p in self.participants:
            if p.id == user_id:
                return p
        return None

    def join(self, user_id, name):
        if self.find(user_id) is None:
            self.participants.append(Participant(user_id, name, user_id == self.owner))
            self.participants_step = self.next_step()
            self.cond.notify_all()

    def participants_xml(self, me):
        out = []
        for p in self.participants:
            out.append("<participant><id>%s</id><name>%s</name><avatar>%s</avatar><isguest>false</isguest>"
                       "<cancontrol>%s</cancontrol>%s</participant>"
                       % (html.escape(p.id), html.escape(p.name), "", "true" if p.control else "false",
                          "<isme/>" if p.id == me else ""))
        return "".join(out)

    def changes(self, me, seen):
        """The reply's streams for a participant that has seen these steps."""
        parts = []
        if self.participants_step > seen.get("participants", 0):
            parts.append("<participants step='%d'>%s</participants>" % (self.participants_step,
                                                                         self.participants_xml(me)))
        if self.layout_step > seen.get("layout", 0):
            parts.append("<layout step='%d'><layouttype>11</layouttype><images><image><id>%s</id>"
                         "<index>0</index><objectid>%s</objectid></image></images></layout>"
                         % (self.layout_step, html.escape(self.layout_image), html.escape(self.layout_image)))
        chat_seen = seen.get("chat", 0)
        if self.chat_step > chat_seen:
            parts.append("<chat step='%d'>%s</chat>" % (self.chat_step,
                                                         "".join(x for s, x in self.chat if s > chat_seen)))
        if self.status_step > seen.get("status", 0):
            parts.append("<status step='%d'><forcedsync>%s</forcedsync></status>"
                         % (self.status_step, "true" if self.forced else "false"))
        for name, step in seen.items():
            if name.startswith("image."):
                image = self.images.get(name[len("image."):])
                if image and image["step"] > step and image["updatedby"] != me:
                    inner = image["position"] or ""
                    inner += image["controls"] or ""
                    inner += "<updatedby>%s</updatedby>" % html.escape(image["updatedby"])
                    notes = "".join(x for s, x in image["annotations"] if s > step)
                    if notes:
                        inner += "<annotations>%s</annotations>" % notes
                    parts.append("<%s step='%d'>%s</%s>" % (name, image["step"], inner, name))
            elif name.startswith("mousepos."):
                pid = name[len("mousepos."):]
                entry = self.mouse.get(pid)
                if pid != me and entry and entry[0] > step:
                    parts.append("<%s step='%d'><x>%s</x><y>%s</y></%s>" % (name, entry[0], entry[1], entry[2], name))
        return parts


def stream_steps(reply):
    """The reply's streams as "name=step" joined by "," (for the times file)."""
    return ",".join("%s=%s" % m for m in re.findall(r"<([\w.-]+) step='(\d+)'", reply))


def conference_of(h):
    cid = h.params.get("conferenceid", "")
    with CONFERENCES_LOCK:
        if cid not in CONFERENCES:
            CONFERENCES[cid] = Conference(cid, h.state.value("conference-owner", "u-alice"),
                                          h.state.value("conference-image", "5"))
        return CONFERENCES[cid]


def request_streams(h):
    """The "streams" element of the request body, or None."""
    try:
        root = ET.fromstring(h.body.decode("utf-8"))
    except (ET.ParseError, UnicodeDecodeError):
        return None
    return root.find("streams") if root.tag == "qixserverequest" else None


def signed_in(h, user_by_id):
    """The session's user; a request without a session takes part as the
    guest user."""
    user_id = h.session_user()
    if user_id is None:
        user_id = "u-guest"
    return user_id, user_by_id(user_id)


TRICKLE_BYTES_PER_SECOND = 1536


def trickled(h, command):
    """Answers with the trickle fault when the faults name the command;
    False otherwise."""
    host = (h.headers.get("Host") or "").rpartition(":")[0]
    for item in h.state.fault_items():
        kind, _, target = item.partition(":")
        target, _, only_host = target.partition("@")
        if kind == "trickle" and target == command and only_host in ("", host):
            break
    else:
        return False
    h.note_time("fault", "trickle")
    h.close_connection = True
    h.send_response(200)
    h.send_header("Content-Type", "text/xml")
    h.send_header("Content-Length", str(64 << 20))
    h.end_headers()
    piece = TRICKLE_BYTES_PER_SECOND // 8
    try:
        h.wfile.write(b"<streams>" + b" " * (piece - len("<streams>")))
        while True:
            time.sleep(0.125)
            h.wfile.write(b" " * piece)
            h.wfile.flush()
    except (BrokenPipeError, ConnectionResetError):
        pass
    return True


FLOOD_CHAT_ENTRIES = 200000


def flooded_chat(h, command):
    """Answers with the floodchat fault when the faults name the command;
    False otherwise."""
    host = (h.headers.get("Host") or "").rpartition(":")[0]
    for item in h.state.fault_items():
        kind, _, target = item.partition(":")
        target, _, only_host = target.partition("@")
        if kind == "floodchat" and target == command and only_host in ("", host):
            break
    else:
        return False
    h.note_time("fault", "floodchat")
    entry = ("<entry><datetime>2026-12-30T10:00:00</datetime><participantid>u-bob</participantid>"
             "<name>Bob</name><message>" + "x" * 150 + "</message><type>message</type></entry>")
    h.reply_xml("<streams><chat step='1'>" + entry * FLOOD_CHAT_ENTRIES + "</chat></streams>")
    return True


def make_commands(user_by_id):
    def cmd_getupdates(h, form):
        user_id, name = signed_in(h, user_by_id)
        if user_id is None:
            return
        if trickled(h, "getupdates") or flooded_chat(h, "getupdates"):
            return
        streams = request_streams(h)
        if streams is None:
            return h.reply_error(5001, "no streams")
        seen = {}
        for child in streams:
            try:
                seen[child.tag] = int(text_of(child, "step", "0") or 0)
            except ValueError:
                seen[child.tag] = 0
        conference = conference_of(h)
        try:
            wait_ms = min(int(h.params.get("timeout", "0")), int(h.state.value("conference-hold", "2000")))
        except ValueError:
            wait_ms = 0
        deadline = time.monotonic() + wait_ms / 1000.0
        with conference.cond:
            conference.join(user_id, name)
            parts = conference.changes(user_id, seen)
            while not parts and time.monotonic() < deadline:
                conference.cond.wait(max(0.0, deadline - time.monotonic()))
                parts = conference.changes(user_id, seen)
        reply = "<streams>%s</streams>" % "".join(parts)
        h.note_time("answered", stream_steps(reply))
        h.reply_xml(reply)

    def cmd_update(h, form):
        user_id, name = signed_in(h, user_by_id)
        if user_id is None:
            return
        if trickled(h, "update"):
            return
        streams = request_streams(h)
        if streams is None:
            return h.reply_error(5001, "no streams")
        conference = conference_of(h)
        reply = ""
        with conference.cond:
            conference.join(user_id, name)
            me = conference.find(user_id)
            host = user_id == conference.owner
            for child in streams:
                if child.tag == "chat":
                    message = text_of(child, "message")
                    step = conference.next_step()
                    conference.chat.append((step, (
                        "<entry><uniqueparticipantid>%s</uniqueparticipantid><participantid>%s</participantid>"
                        "<name>%s</name><avatar></avatar><datetime>%s</datetime><message>%s</message>"
                        "<type>message</type></entry>")
                        % (html.escape(user_id), html.escape(user_id), html.escape(name),
                           time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()), html.escape(message))))
                    conference.chat_step = step
                elif child.tag == "status" and host:
                    conference.forced = text_of(child, "forcedsync") in ("1", "true")
                    conference.status_step = conference.next_step()
                elif child.tag == "layout" and host:
                    oid = text_of(child.find("images/image"), "objectid") if child.find("images/image") is not None else ""
                    if oid:
                        conference.layout_image = oid
                        conference.layout_step = conference.next_step()
                elif child.tag.startswith("image.") and me is not None and me.control:
                    image = conference.image(child.tag[len("image."):])
                    step = conference.next_step()
                    position = child.find("position")
                    if position is not None:
                        image["position"] = ET.tostring(position, encoding="unicode")
                    controls = child.find("imagecontrols")
                    if controls is not None:
                        image["controls"] = ET.tostring(controls, encoding="unicode")
                    for state in child.findall("annotations/qixviewstate"):
                        state.set("owner", user_id)
                        image["annotations"].append((step, ET.tostring(state, encoding="unicode")))
                    image["step"] = step
                    image["updatedby"] = user_id
                    reply = "<%s step='%d'><step>%d</step></%s>" % (child.tag, step, step, child.tag)
                elif child.tag == "mousepos":
                    conference.mouse[user_id] = (conference.next_step(), text_of(child, "x", "0"),
                                                 text_of(child, "y", "0"))
            conference.cond.notify_all()
        h.note_time("answered", stream_steps(reply))
        h.reply_xml("<streams>%s</streams>" % reply)

    def cmd_setcontrol(h, form):
        user_id, name = signed_in(h, user_by_id)
        if user_id is None:
            return
        conference = conference_of(h)
        with conference.cond:
            if user_id != conference.owner:
                return h.reply_error(5000, "only the host grants control")
            target = conference.find(h.params.get("conferenceuserid", ""))
            if target is None:
                return h.reply_error(5000, "no such participant")
            target.control = h.params.get("cancontrol", "") in ("1", "true")
            conference.participants_step = conference.next_step()
            conference.cond.notify_all()
        h.reply_xml("<ok/>")

    return {"getupdates": cmd_getupdates, "update": cmd_update, "setcontrol": cmd_setcontrol}


def object_types(h):
    types = {}
    for pair in (h.state.value("objecttype", "") or "").split("/"):
        oid, _, kind = pair.partition(":")
        if oid:
            types[oid] = kind
    return types


def make_getobject(plain_getobject, image_server):
    def cmd_getobject(h, form):
        oid = h.params.get("objectid", "")
        kind = object_types(h).get(oid)
        admitted = h.state.value("conference", "c-1").split("/")
        if kind is None and oid in admitted:
            owner = h.state.value("conference-owner", "u-alice")
            return h.reply_xml("<object><id>%s</id><type>conference</type><name>Tumour board</name><owner><id>%s</id>"
                               "</owner><content><conference><description>Weekly review</description></conference>"
                               "</content></object>" % (html.escape(oid), html.escape(owner)))
        if kind is None:
            return plain_getobject(h, form)
        if kind == "none":
            return h.reply_xml("<nothing/>")
        h.reply_xml("<object><id>%s</id><type>%s</type><name>Linked</name><permissions><copyexport>1</copyexport>"
                    "</permissions><content><image><serveraddress>%s</serveraddress></image></content></object>"
                    % (html.escape(oid), html.escape(kind), html.escape(image_server(h))))
    return cmd_getobject


def cmd_registerviewer(h, form):
    h.reply_xml("<registered/>")


def legacy_getobjectid(h):
    h.reply_xml("<object><id>obj-%s</id></object>" % html.escape(h.params.get("ItemID", "")))


def make_legacy_iteminfo(plain_iteminfo):
    """Items named "<type>-<anything>" answer with that type; other ids go
    to the handler installed before (the browser's folders)."""
    def legacy_iteminfo(h):
        item = h.params.get("ItemID", "")
        if "-" not in item and plain_iteminfo:
            return plain_iteminfo(h)
        return link_iteminfo(h, item)
    return legacy_iteminfo


def link_iteminfo(h, item):
    kind = item.partition("-")[0]
    if kind == "missing":
        return h.reply_xml("<nothing/>")
    h.reply_xml("<iteminfo><type>%s</type><name>%s</name></iteminfo>" % (html.escape(kind), html.escape(item)))


def install(namespace):
    """Adds the commands to the double's tables (namespace: its globals)."""
    current = namespace["CURRENT_COMMANDS"]
    current.update(make_commands(namespace["user_by_id"]))
    current["getobject"] = make_getobject(current["getobject"], namespace["image_server"])
    current["registerviewer"] = cmd_registerviewer
    legacy = namespace["LEGACY_COMMANDS"]
    legacy["GetObjectID"] = legacy_getobjectid
    legacy["ItemInfo"] = make_legacy_iteminfo(legacy.get("ItemInfo"))
