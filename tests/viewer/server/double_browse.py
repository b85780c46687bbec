"""Folders, collections and searches of the loopback slide server, for the
browser's tests; loaded by serve_double.py, which hands over its command
tables (install). Active with the scenario item "browse"; without it the
double answers as before.

Current protocol: a tree of objects below the top level (parent id ""):
  ""    collection c1 "Cases", collection "c&x=1" "Tricky", slide s1
        "Top slide", an annotation (skipped by the browser)
  c1    collection c1a "Sub", slide s2 "Slide two", slide s3 "Slide three"
  c1a   slide s4 "Deep slide"
"getchildren" (parentid) answers <objects name="..."> of the parent,
"getobject" (objectid, includeparents) the object with its parents nearest
first, "search" (in, for) the slides and collections below "in" whose name
holds the words (without case), as <objects name="Results">.

Legacy protocol ("ItemInfo", ItemID): item 0 is "root" with folder 1
"Folder one", slide 2 "Slide two" and an item of another type; item 1 holds
slide 4 "Slide four" (parent 0); item 9 is a slide; item 7 is a folder
whose sub-item has an id beyond 32 bits.
"""

import html

TREE = {  # parent id: (name, [(id, type, name)])
    "": ("Top", [("c1", "collection", "Cases"), ("c&x=1", "collection", "Tricky"),
                 ("s1", "slide", "Top slide"), ("a1", "annotation", "A note")]),
    "c1": ("Cases", [("c1a", "collection", "Sub"), ("s2", "slide", "Slide two"), ("s3", "slide", "Slide three")]),
    "c1a": ("Sub", [("s4", "slide", "Deep slide")]),
    "c&x=1": ("Tricky", []),
}

LEGACY = {  # item id: (name, type, parent or None, [(id, type, name)])
    "0": ("root", "folder", None, [("1", "folder", "Folder one"), ("2", "slide", "Slide two"),
                                   ("3", "movie", "Other")]),
    "1": ("Folder one", "folder", "0", [("4", "slide", "Slide four")]),
    "9": ("A slide", "slide", "0", []),
    "7": ("Big", "folder", "0", [("4294967296", "slide", "Too big")]),
}


def esc(text):
    return html.escape(text, quote=True)


def parent_of(oid):
    for parent, (_, children) in TREE.items():
        if any(child[0] == oid for child in children):
            return parent
    return None


def name_of(oid):
    if oid in TREE:
        return TREE[oid][0]
    for _, children in TREE.values():
        for child in children:
            if child[0] == oid:
                return child[2]
    return None


def object_xml(oid, kind, name):
    return "<object><id>%s</id><type>%s</type><name>%s</name></object>" % (esc(oid), esc(kind), esc(name))


def browse_getchildren(h, form, fallback):
    parent = h.params.get("parentid", "")
    if not h.state.flag("browse") or h.params.get("type") or parent not in TREE:
        return fallback(h, form)
    name, children = TREE[parent]
    h.reply_xml('<objects name="%s">%s</objects>' % (esc(name), "".join(object_xml(*c) for c in children)))


def browse_getobject(h, form, fallback):
    oid = h.params.get("objectid", "")
    if not h.state.flag("browse") or name_of(oid) is None:
        return fallback(h, form)
    parents = ""
    if h.params.get("includeparents") in ("1", "true"):
        chain = []
        parent = parent_of(oid)
        while parent:
            chain.append(object_xml(parent, "collection", name_of(parent)))
            parent = parent_of(parent)
        parents = "<parents>%s</parents>" % "".join(chain)
    h.reply_xml("<object><id>%s</id><name>%s</name>%s</object>" % (esc(oid), esc(name_of(oid)), parents))


def below(oid):
    _, children = TREE.get(oid, ("", []))
    for child in children:
        yield child
        yield from below(child[0])


def browse_search(h, form):
    words = h.params.get("for", "").lower()
    hits = [c for c in below(h.params.get("in", "")) if c[1] in ("slide", "collection") and words in c[2].lower()]
    h.reply_xml('<objects name="Results">%s</objects>' % "".join(object_xml(*c) for c in hits))


def legacy_iteminfo(h):
    item = LEGACY.get(h.params.get("ItemID", ""))
    if item is None:
        return h.reply_page(500, "QIX.serve - Error: no such item")
    name, kind, parent, children = item
    subitems = "".join("<item><id>%s</id><type>%s</type><name>%s</name></item>" % (esc(i), esc(t), esc(n))
                       for i, t, n in children)
    parent_xml = "" if parent is None else "<parent>%s</parent>" % parent
    h.reply_xml("<iteminfo><name>%s</name><type>%s</type>%s<subitems>%s</subitems></iteminfo>"
                % (esc(name), kind, parent_xml, subitems))


def install(current, legacy):
    """Adds the commands to the double's tables; getchildren and getobject
    answer from the tree for its ids and as before for any other."""
    plain_children, plain_object = current["getchildren"], current["getobject"]
    current["getchildren"] = lambda h, form: browse_getchildren(h, form, plain_children)
    current["getobject"] = lambda h, form: browse_getobject(h, form, plain_object)
    current["search"] = browse_search
    legacy["ItemInfo"] = legacy_iteminfo
