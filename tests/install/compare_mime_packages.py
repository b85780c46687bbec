#!/usr/bin/python3
"""compare_mime_packages.py PER_USER.xml INSTALLED.xml: exit 0 when every
type of the per-user package (what the thumbnail extension's registration
writes) is declared by the installed package with the same globs, and with
the same parent type where the per-user package gives one, or where the
installed package leaves it to the shared database (application/dicom).
Prints each difference."""
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
SHARED = {"application/dicom"}


def types(path):
    out = {}
    for node in ET.parse(path).getroot().findall(NS + "mime-type"):
        globs = sorted(g.get("pattern") for g in node.findall(NS + "glob"))
        parents = sorted(p.get("type") for p in node.findall(NS + "sub-class-of"))
        out[node.get("type")] = (globs, parents)
    return out


def main():
    user, installed = types(sys.argv[1]), types(sys.argv[2])
    problems = []
    for name, (globs, parents) in sorted(user.items()):
        if name in SHARED:
            if name in installed:
                problems.append("%s is the shared database's, declared again" % name)
            continue
        if name not in installed:
            problems.append("%s is not declared" % name)
            continue
        if installed[name][0] != globs:
            problems.append("%s: globs %s, per user %s" % (name, installed[name][0], globs))
        for parent in parents:
            if parent not in installed[name][1]:
                problems.append("%s: no sub-class-of %s" % (name, parent))
    for p in problems:
        print(p)
    print("%d per-user types, %d installed, %d differences" % (len(user), len(installed), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
