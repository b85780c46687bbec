"""Checks that every #include of the sources points down the layers, never up.

  check_layers.py [SOURCE_ROOT]

The image library, lowest first:
  foundation < files < image < colourprofiles < codecs < formats < annotations
and above it shellex and the viewer, whose folders are layers of their own,
lowest first (VIEWER below):
  viewer/settings (the table of the viewer's settings)
  < viewer/gui/rocket (the GUI engine's additions) < viewer/render < viewer/server
  < viewer/annotations < viewer/documents < viewer/gui < viewer/browser
  < viewer/annotationtools < viewer/tools < viewer/export < viewer/windows
  < viewer/app.
Every folder of viewer/ that holds sources must be in that list: one that
is not fails the check (its rank is not known, so its includes cannot be
judged).
A folder may include its own layer and any lower one. platform/ and rocket/
stand apart: a platform layer includes only platform/base and itself, rocket
only itself; the library and the viewer may include platform/, the viewer
rocket/. Test, benchmark, tool and example sources are not checked.

Includes that still point up are listed in scripts/layer_exceptions.txt
("file: included header", one a line); the check fails on any upward include
not listed there, and on a listed one that no longer exists, so the list can
only shrink. Prints the offending lines and exits 1 on failure.
"""
import os
import re
import sys

LIBRARY = ["foundation", "files", "image", "colourprofiles", "codecs", "formats", "annotations"]
RANK = {name: i for i, name in enumerate(LIBRARY)}
RANK["shellex"] = 10
VIEWER_LAYERS = ["settings", "gui/rocket", "render", "server", "annotations", "documents", "gui", "browser",
                 "annotationtools", "tools", "export", "windows", "app"]
VIEWER = {name: 20 + i for i, name in enumerate(VIEWER_LAYERS)}
CHECKED = LIBRARY + ["shellex", "viewer", "platform", "rocket"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE = (".h", ".hpp", ".c", ".cc", ".cpp")


def viewer_folder(path):
    """The layer folder of a path below viewer/ ("gui/rocket", "render", ...),
    or the first folder below viewer/ when it is not a layer, or "" for a
    file directly in viewer/."""
    parts = path.split("/")
    if len(parts) > 3 and "/".join(parts[1:3]) in VIEWER:
        return "/".join(parts[1:3])
    return parts[1] if len(parts) > 2 else ""


def layer(path):
    """(kind, rank) of a path relative to the root: kind is 'lib', 'platform',
    'rocket' or None for paths outside the checked folders; 'unknown' (rank
    the folder) for a viewer folder that is not a layer."""
    parts = path.split("/")
    top = parts[0]
    if top in RANK:
        return ("lib", RANK[top])
    if top == "viewer":
        folder = viewer_folder(path)
        if folder in VIEWER:
            return ("lib", VIEWER[folder])
        return ("unknown", folder)
    if top == "platform":
        return ("platform", parts[1] if len(parts) > 2 else "")
    if top == "rocket":
        return ("rocket", 0)
    return (None, 0)


def allowed(source, target):
    skind, srank = layer(source)
    tkind, trank = layer(target)
    if "unknown" in (skind, tkind):
        return True  # reported by unknown_folders
    if tkind is None:
        return True
    if skind == "platform":
        return tkind == "platform" and trank in ("base", srank)
    if skind == "rocket":
        return tkind == "rocket"
    # The library and the viewer.
    if tkind == "platform":
        return True
    if tkind == "rocket":
        return srank >= min(VIEWER.values())
    return trank <= srank


def upward_includes(root):
    found = set()
    for top in CHECKED:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith(SOURCE):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    if not allowed(rel, target):
                        found.add("%s: %s" % (rel, target))
    return found


def unknown_folders(root):
    """The folders below viewer/ that hold sources but are not layers."""
    found = set()
    for folder, _, files in os.walk(os.path.join(root, "viewer")):
        for name in files:
            if name.endswith(SOURCE):
                rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if layer(rel)[0] == "unknown":
                    found.add("viewer/" + viewer_folder(rel) if viewer_folder(rel) else rel)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    listed = set()
    exceptions = os.path.join(root, "scripts", "layer_exceptions.txt")
    if os.path.exists(exceptions):
        with open(exceptions, encoding="utf-8") as f:
            listed = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    found = upward_includes(root)
    new = sorted(found - listed)
    gone = sorted(listed - found)
    for line in new:
        print("include points up a layer: " + line)
    for line in gone:
        print("listed in layer_exceptions.txt but no longer there (remove the line): " + line)
    unknown = sorted(unknown_folders(root))
    for folder in unknown:
        print("viewer folder is not in the layer list (VIEWER_LAYERS): " + folder)
    failed = 1 if new or gone or unknown else 0
    print("%d upward includes still listed" % len(found & listed))
    print("%d passed, %d failed" % (1 - failed, failed))
    return failed


if __name__ == "__main__":
    sys.exit(main())
