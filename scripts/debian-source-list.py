#!/usr/bin/env python3
"""Writes this machine's own Debian package entries as source entries
(Types: deb-src) to the file named first, so that a private apt folder can
fetch Debian's source packages without touching the machine's apt set-up.
Reads one-line entries (sources.list and *.list) and deb822 ones
(*.sources); fails when the machine lists none."""
import glob, re, sys
entries = []
# One-line entries (sources.list and *.list) and deb822 ones (*.sources).
for name in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(name, encoding="utf-8").read().splitlines()
    except OSError:
        continue
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if not line.startswith("deb "):
            continue
        fields = line[4:].strip()
        options = ""
        if fields.startswith("["):
            options, fields = fields[1:].split("]", 1)
        parts = fields.split()
        if len(parts) < 3:
            continue
        stanza = ["Types: deb-src", "URIs: " + parts[0], "Suites: " + parts[1], "Components: " + " ".join(parts[2:])]
        for option in options.split():
            key, _, value = option.partition("=")
            if key == "signed-by":
                stanza.append("Signed-By: " + value)
        entries.append("\n".join(stanza))
for name in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(name, encoding="utf-8").read()):
        lines = [l for l in stanza.splitlines() if l.strip() and not l.lstrip().startswith("#")]
        types = [l for l in lines if l.lower().startswith("types:")]
        if not types or "deb" not in types[0].split(":", 1)[1].split():
            continue
        if any(l.lower().startswith("enabled:") and l.split(":", 1)[1].strip().lower() == "no" for l in lines):
            continue
        entries.append("\n".join("Types: deb-src" if l.lower().startswith("types:") else l for l in lines))
if not entries:
    sys.exit("debian-source-list: this machine lists no Debian package sources")
open(sys.argv[1], "w", encoding="utf-8").write("\n\n".join(entries) + "\n")
