#!/usr/bin/python3
"""What goes out with the Windows programs besides themselves.

  release.py source-date --project DIR --out FILE
      The release's date (SOURCE_DATE_EPOCH when it is set, else the last
      commit's), written to FILE only when it changed.
  release.py notices --libraries DIR --version V --sources-archive NAME --out FILE
      THIRD-PARTY-NOTICES.txt: every library linked into the programs, with
      its Debian version, where it comes from, its copyright notices and its
      licences (each licence's text once), made from the debian/copyright
      of exactly the source packages built, and the compiler's runtime.
  release.py sbom --libraries DIR --version V --date-file FILE --out FILE PROGRAM...
      The bill of materials (CycloneDX 1.6, JSON) of the programs.
  release.py sources --libraries DIR --project DIR --version V --date-file FILE --out FILE
      The sources archive: the Debian source packages as built, the
      project's own sources, and how to rebuild and relink the programs.
  release.py zip --date-file FILE --folder NAME --out FILE PATH[=NAME]...
      A zip of the files under one folder.

Everything it writes depends on its inputs alone: no clock, no path of the
build, no order of the file system goes into it, so that two builds of the
same commit give the same bytes. It needs python3-debian.
"""

import argparse
import datetime
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import textwrap
import uuid
import zipfile

from debian import copyright as debian_copyright
from debian import deb822

# The compiler's runtime, linked in (-static) from these Debian packages:
# the C runtime and threads of mingw-w64, GCC's libgcc, libstdc++ and
# libssp, and the zlib that libpng and libtiff use.
RUNTIME_PACKAGES = [
    ("mingw-w64-x86-64-dev", "mingw-w64", "the C runtime and winpthreads of mingw-w64"),
    ("gcc-mingw-w64-x86-64-posix-runtime", "gcc-mingw-w64",
     "GCC's runtime libraries (libgcc, libstdc++, libssp) for mingw-w64"),
    ("libz-mingw-w64-dev", "libz-mingw-w64", "zlib for mingw-w64"),
]
# What builds them, for the bill of materials.
TOOL_PACKAGES = [
    ("g++-mingw-w64-x86-64-posix", "the C and C++ compilers (GCC for mingw-w64, posix threads)"),
    ("binutils-mingw-w64-x86-64", "the linker and assembler"),
    ("nasm", "the assembler of libjpeg-turbo's and dav1d's SIMD code"),
    ("nsis", "the installer's maker"),
]
COMMON_LICENSES = "/usr/share/common-licenses"
# The licence, as SPDX names it, of the source packages whose copyright
# file is not in the machine-readable form, as read in that file: a package
# not named here stops the bill of materials until someone has read it.
READ_LICENCES = {
    "libwebp": "BSD-3-Clause",
    "gcc-mingw-w64": "GPL-3.0-or-later WITH GCC-exception-3.1",
}
RULE = "-" * 78


def fail(message):
    sys.exit("release.py: " + message)


# --- what was built ------------------------------------------------------


class Library:
    """One source package built into the programs, from its record."""

    def __init__(self, folder, name):
        self.name = name
        fields = {}
        with open(os.path.join(folder, "records", name), encoding="utf-8") as record:
            for line in record:
                key, _, value = line.rstrip("\n").partition("=")
                fields[key] = value
        self.package = fields["package"]
        self.wanted = fields["wanted"]
        self.version = fields["built"]
        self.newest = fields.get("newest", self.version)
        self.part = fields.get("part", "programs")
        self.files_folder = os.path.join(folder, "sources", name)
        self.files = sorted(os.listdir(self.files_folder))
        dscs = [f for f in self.files if f.endswith(".dsc")]
        if len(dscs) != 1:
            fail(f"{self.files_folder} should hold one .dsc, holds {dscs}")
        self.dsc = dscs[0]
        with open(os.path.join(self.files_folder, self.dsc), encoding="utf-8") as dsc:
            self.control = deb822.Dsc(dsc)
        listed = {entry["name"]: entry["sha256"] for entry in self.control.get("Checksums-Sha256", [])}
        # Exactly the source package: its .dsc and what the .dsc lists.
        for name in self.files:
            if name != self.dsc and name not in listed:
                fail(f"{name} in {self.files_folder} is not part of {self.dsc}")
        for name, digest in listed.items():
            if sha256_of(os.path.join(self.files_folder, name)) != digest:
                fail(f"{name} in {self.files_folder} is not what {self.dsc} says")
        self.copyright_text = self.read_debian_file("debian/copyright")

    def read_debian_file(self, member):
        """A file of the debian/ folder, from the source package's tarball."""
        for name in self.files:
            if ".debian.tar." in name:
                with tarfile.open(os.path.join(self.files_folder, name)) as archive:
                    return archive.extractfile(member).read().decode("utf-8")
        fail(f"{self.name}: no debian tarball in {self.files}")

    def upstream_files(self, names):
        """Top-level files of the upstream tarball whose names match."""
        found = []
        for name in self.files:
            if ".orig.tar." in name and not name.endswith(".asc"):
                with tarfile.open(os.path.join(self.files_folder, name)) as archive:
                    for member in sorted(archive.getmembers(), key=lambda m: m.name):
                        parts = member.name.split("/")
                        if member.isfile() and len(parts) == 2 and re.match(names, parts[1]):
                            found.append((parts[1], archive.extractfile(member).read().decode("utf-8", "replace")))
        return found

    @property
    def upstream_version(self):
        version = self.version.split(":", 1)[-1]
        return version.rsplit("-", 1)[0] if "-" in version else version


def libraries_of(folder, part="programs"):
    names = sorted(os.listdir(os.path.join(folder, "records")))
    libraries = [Library(folder, name) for name in names]
    return [library for library in libraries if library.part == part]


def installed(package):
    """(source, source version, version) of an installed Debian package."""
    try:
        answer = subprocess.run(
            ["dpkg-query", "-W", "-f=${source:Package}\t${source:Version}\t${Version}", package],
            check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        fail(f"{package} is not installed")
    return tuple(answer.split("\t"))


def runtime_copyright(package):
    with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8") as text:
        return text.read()


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def read_date(path):
    with open(path, encoding="ascii") as date:
        return int(date.read().strip())


def write_file(path, data, only_if_changed=False):
    """Writes the whole file at once; with only_if_changed, a file that
    already holds the data is left alone (and keeps its time)."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    if only_if_changed:
        try:
            with open(path, "rb") as old:
                if old.read() == data:
                    return
        except OSError:
            pass
    with open(path + ".part", "wb") as new:
        new.write(data)
    os.replace(path + ".part", path)


# --- licences --------------------------------------------------------------

# Debian's short names of licences as SPDX names them.
SPDX_NAMES = {
    "apache-2.0": "Apache-2.0", "boost-1.0": "BSL-1.0", "bsd-2-clause": "BSD-2-Clause",
    "bsd-3-clause": "BSD-3-Clause", "bsd-4-clause": "BSD-4-Clause", "expat": "MIT", "mit": "MIT",
    "gpl-2+": "GPL-2.0-or-later", "gpl-2": "GPL-2.0-only", "gpl-3+": "GPL-3.0-or-later", "gpl-3": "GPL-3.0-only",
    "lgpl-2+": "LGPL-2.0-or-later", "lgpl-2.1+": "LGPL-2.1-or-later", "lgpl-2.1": "LGPL-2.1-only",
    "lgpl-3+": "LGPL-3.0-or-later", "lgpl-3": "LGPL-3.0-only", "ijg": "IJG", "isc": "ISC", "zlib": "Zlib",
    "libpng": "Libpng", "libpng-2.0": "libpng-2.0", "ntp": "NTP", "zpl-2.1": "ZPL-2.1", "hylafax": "libtiff",
}


def spdx_expression(synopsis):
    """A Debian licence synopsis ("GPL-2+ or LGPL-2.1+") as an SPDX expression."""
    if re.fullmatch(r"[^()]*", synopsis) and re.fullmatch(r"(?i)[^ ,]+((\s+and\s+|\s*,\s*)[^ ,]+)*", synopsis.strip()):
        # Only "and": each licence once.
        names = []
        for name in licence_names(synopsis):
            spdx = spdx_name(name)
            if spdx not in names:
                names.append(spdx)
        return " AND ".join(names)
    words = re.split(r"\s+(and|or|AND|OR)\s+|\s*,\s*", synopsis.strip())
    parts = []
    for index, word in enumerate(words):
        if word is None:
            continue
        if index % 2 == 1:
            parts.append(word.upper())
            continue
        parts.append(spdx_name(word))
    return " ".join(parts)


def spdx_name(name):
    name = name.strip()
    spdx = SPDX_NAMES.get(name.lower())
    return spdx if spdx else "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]+", "-", name).strip("-")


def licence_names(synopsis):
    """The licences a synopsis names, in order."""
    return [n.strip() for n in re.split(r"\s+(?:and|or)\s+|\s*,\s*", synopsis, flags=re.I) if n.strip()]


class LicenceTexts:
    """Every licence text of the notices, each kept once and numbered."""

    def __init__(self):
        self.entries = []  # (title, text)
        self.index = {}

    def add(self, title, text):
        text = text.strip("\n")
        key = " ".join(text.split())
        if key not in self.index:
            self.entries.append((title, text))
            self.index[key] = len(self.entries)
        return self.index[key]

    def add_common(self, name):
        """The whole text of one of the licences Debian keeps in
        /usr/share/common-licenses."""
        path = os.path.join(COMMON_LICENSES, name)
        if not os.path.isfile(path):
            fail(f"no {path} (base-files)")
        with open(path, encoding="utf-8") as text:
            number = self.add(f"{name}, the whole text", text.read())
        # The LGPL 3 is a set of permissions on top of the GPL 3, which goes
        # with it.
        if name.startswith("LGPL-3"):
            self.add_common("GPL-3")
        return number


def common_references(text):
    """Names of /usr/share/common-licenses files a licence text points to."""
    names = []
    for name in re.findall(re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9.+_-]+)", text or ""):
        name = name.rstrip(".")
        if name not in names:
            names.append(name)
    return names


def licence_numbers(texts, synopsis, own_text, standalone):
    """The numbers of the texts of the licences a paragraph names: its own
    text, or the text its copyright file gives the name, and the whole
    text of any licence Debian keeps that either points to."""
    numbers = []
    names = licence_names(synopsis)
    for name in names:
        text = own_text if own_text and len(names) == 1 else standalone.get(name.lower(), "")
        if text.strip():
            numbers.append(texts.add(name, text))
        for common in common_references(text):
            numbers.append(texts.add_common(common))
    return numbers


# --- the notices -------------------------------------------------------------


def is_machine_readable(text):
    return re.match(r"Format:\s*\S*copyright-format", text) is not None


def section_from_copyright(texts, text):
    """The lines of one library's notice from its machine-readable copyright
    file: the copyright lines grouped by licence, each licence pointing to
    its text."""
    parsed = debian_copyright.Copyright(io.StringIO(text), strict=False)
    # Short names are matched regardless of case, as the format has it.
    standalone = {p.license.synopsis.lower(): p.license.text for p in parsed.all_license_paragraphs()}
    groups = {}  # synopsis -> (copyright lines, numbers)
    for paragraph in parsed.all_files_paragraphs():
        # Debian's own packaging is not part of what is built.
        if all(pattern.startswith("debian/") for pattern in paragraph.files):
            continue
        synopsis = paragraph.license.synopsis
        lines, numbers = groups.setdefault(synopsis, ([], []))
        for line in (paragraph.copyright or "").splitlines():
            line = line.strip()
            if line and line != "." and line not in lines:
                lines.append(line)
        for number in licence_numbers(texts, synopsis, paragraph.license.text, standalone):
            if number not in numbers:
                numbers.append(number)
    out = []
    for synopsis in sorted(groups, key=str.lower):
        lines, numbers = groups[synopsis]
        out.append(f"  Under {synopsis}" + (f" ({texts_named(numbers)})" if numbers else "") + ":")
        for line in lines or ["(no copyright holder named)"]:
            out.append("    " + line)
        out.append("")
    return parsed.header, out


def texts_named(numbers):
    numbers = sorted(numbers)
    if len(numbers) == 1:
        return f"licence text {numbers[0]}"
    return "licence texts " + ", ".join(str(n) for n in numbers[:-1]) + f" and {numbers[-1]}"


def verbatim_section(texts, owner, text, extra=()):
    """A copyright file that is not machine-readable, given whole, with
    upstream's own licence files."""
    numbers = [texts.add(f"{owner}'s copyright file", text)]
    numbers += [texts.add(f"{owner}'s {name}", content) for name, content in extra]
    what = "its Debian copyright file" + (", and upstream's " + ", ".join(n for n, _ in extra) if extra else "")
    return textwrap.wrap(f"Its copyright file is not in the machine-readable form: {what}, whole, are "
                         f"{texts_named(numbers)}.", 78, initial_indent="  ", subsequent_indent="  ") + [""]


def older_note(library):
    """What a library built from other sources than the Linux build's says
    of itself, or nothing."""
    notes = []
    if library.version != library.wanted:
        notes.append(f"built from {library.version}, not from {library.wanted}, which the Linux build links and "
                     "whose sources could not be fetched")
    if library.version != library.newest and subprocess.run(
            ["dpkg", "--compare-versions", library.version, "lt", library.newest]).returncode == 0:
        notes.append(f"built from older sources than Debian's current update of it, {library.newest}, and so "
                     "without the fixes made since")
    return "; ".join(notes)


def notices(args):
    libraries = libraries_of(args.libraries)
    texts = LicenceTexts()
    sections = []
    stale = []
    for number, library in enumerate(libraries, 1):
        if is_machine_readable(library.copyright_text):
            header, body = section_from_copyright(texts, library.copyright_text)
            upstream_name = header.upstream_name or library.name
            source = header.source or ""
        else:
            extra = library.upstream_files(r"^(COPYING|LICEN[CS]E|PATENTS|NOTICE)(\..*)?$")
            body = verbatim_section(texts, library.name, library.copyright_text, extra)
            upstream_name, source = library.name, ""
        head = [f"{number}. {upstream_name} {library.upstream_version}",
                f"  Debian source package: {library.name} {library.version}"]
        if source:
            head.append("  From: " + " ".join(source.split()))
        note = older_note(library)
        if note:
            head += textwrap.wrap("NOTE: " + note + ".", 78, initial_indent="  ", subsequent_indent="  ")
            stale.append(f"{upstream_name} {library.upstream_version}: {note}")
        sections.append(head + [""] + body)
    number = len(libraries)
    for package, source, what in RUNTIME_PACKAGES:
        number += 1
        _, _, version = installed(package)
        text = runtime_copyright(package)
        head = [f"{number}. {what}", f"  Debian package: {package} {version}"]
        if is_machine_readable(text):
            header, body = section_from_copyright(texts, text)
            if header.source:
                head.append("  From: " + " ".join(header.source.split()))
        else:
            body = verbatim_section(texts, source, text)
        sections.append(head + [""] + body)

    title = f"Orvessa {args.version} for Windows: third-party notices"
    out = [title, "=" * len(title), ""]
    out += textwrap.wrap(
        "orvessa.exe, orvessa-color.exe and the decoders beside them are MIT licensed (LICENSE.txt). Built into "
        "them are the libraries "
        "below, each made from Debian's source package of the version named, and the runtime of the compiler "
        "that built them. For each, this file gives the copyright notices its Debian package lists, grouped by "
        "licence; the text of every licence follows once, at the end, numbered. Debian lists the notices of a "
        "whole source package, so some of them (and some licences) cover parts that are not built into the "
        "programs, such as a library's tools, tests and examples.", 78)
    out.append("")
    out += textwrap.wrap(
        f"The sources of these libraries, exactly as built, and how to rebuild the programs with a changed "
        f"library, are in {args.sources_archive}, which is published with this release.", 78)
    out.append("")
    if stale:
        out.append("NOTE: some libraries were built from older sources than Debian's current ones, or from other")
        out.append("sources than the Linux build links:")
        for line in stale:
            out += textwrap.wrap(line + ".", 76, initial_indent="- ", subsequent_indent="  ")
        out.append("")
    for section in sections:
        out += [RULE] + section
    out += [RULE, "Licence texts", "=" * len("Licence texts"), ""]
    for index, (name, text) in enumerate(texts.entries, 1):
        out += [RULE, f"Licence text {index}: {name}", ""] + text.splitlines() + [""]
    write_file(args.out, "\r\n".join(line.rstrip() for line in out) + "\r\n")


# --- the bill of materials ----------------------------------------------------


def purl(name, version, arch):
    quoted = version.replace("%", "%25").replace("+", "%2B").replace(":", "%3A")
    return f"pkg:deb/debian/{name}@{quoted}?arch={arch}&distro=debian-12"


def licence_choices(synopsis):
    return [{"expression": spdx_expression(synopsis)}]


def read_licence(source):
    if source not in READ_LICENCES:
        fail(f"{source}'s copyright file is not machine-readable: read it, and name its licence in READ_LICENCES")
    return [{"expression": READ_LICENCES[source]}]


def main_synopsis(text):
    """The licence of a machine-readable copyright file's "Files: *", or of
    all its paragraphs that are not Debian's packaging."""
    parsed = debian_copyright.Copyright(io.StringIO(text), strict=False)
    paragraphs = [p for p in parsed.all_files_paragraphs() if not all(f.startswith("debian/") for f in p.files)]
    for paragraph in paragraphs:
        if "*" in paragraph.files:
            return paragraph.license.synopsis, parsed.header
    names = []
    for paragraph in paragraphs:
        for name in licence_names(paragraph.license.synopsis):
            if name not in names:
                names.append(name)
    return " and ".join(names), parsed.header


def sbom(args):
    date = read_date(args.date_file)
    libraries = libraries_of(args.libraries)
    components = []
    for library in libraries:
        component = {
            "type": "library",
            "bom-ref": f"library:{library.name}",
            "name": library.name,
            "version": library.version,
            "purl": purl(library.name, library.version, "source"),
            "hashes": [{"alg": "SHA-256", "content": sha256_of(os.path.join(library.files_folder, library.dsc))}],
        }
        if is_machine_readable(library.copyright_text):
            synopsis, header = main_synopsis(library.copyright_text)
            component["description"] = f"{header.upstream_name or library.name} {library.upstream_version}, " \
                                       "built from Debian's source package"
            component["licenses"] = licence_choices(synopsis)
            if header.source and re.match(r"https?://\S+$", header.source.strip()):
                component["externalReferences"] = [{"type": "website", "url": header.source.strip()}]
        else:
            component["description"] = f"{library.name} {library.upstream_version}, built from Debian's source package"
            component["licenses"] = read_licence(library.name)
        references = component.setdefault("externalReferences", [])
        for name in library.files:
            references.append({
                "type": "source-distribution",
                "url": f"{args.sources_archive}#debian/{library.name}/{name}",
                "hashes": [{"alg": "SHA-256", "content": sha256_of(os.path.join(library.files_folder, name))}],
            })
        properties = [{"name": "orvessa:debian-source-version", "value": library.version},
                      {"name": "orvessa:linux-build-version", "value": library.wanted}]
        note = older_note(library)
        if note:
            properties.append({"name": "orvessa:note", "value": note})
        component["properties"] = properties
        components.append(component)
    for package, source, what in RUNTIME_PACKAGES:
        _, source_version, version = installed(package)
        text = runtime_copyright(package)
        component = {"type": "library", "bom-ref": f"runtime:{package}", "name": package, "version": version,
                     "description": what, "purl": purl(package, version, "all" if package.startswith("lib") or
                                                      package.startswith("mingw") else "amd64")}
        if is_machine_readable(text):
            synopsis, _ = main_synopsis(text)
            component["licenses"] = licence_choices(synopsis)
        else:
            component["licenses"] = read_licence(source)
        component["properties"] = [{"name": "orvessa:debian-source", "value": f"{source} {source_version}"}]
        components.append(component)
    for program in args.programs:
        components.append({
            "type": "file", "bom-ref": f"file:{os.path.basename(program)}", "name": os.path.basename(program),
            "version": args.version, "hashes": [{"alg": "SHA-256", "content": sha256_of(program)}],
            "licenses": [{"license": {"id": "MIT"}}]})
    tools = []
    for package, what in TOOL_PACKAGES:
        _, _, version = installed(package)
        tools.append({"type": "application", "name": package, "version": version, "description": what,
                      "purl": purl(package, version, "all" if package == "nsis" else "amd64")})
    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "version": 1,
        "metadata": {
            "timestamp": datetime.datetime.fromtimestamp(date, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "tools": {"components": tools},
            "component": {"type": "application", "bom-ref": "orvessa", "name": "Orvessa for Windows",
                          "version": args.version, "licenses": [{"license": {"id": "MIT"}}],
                          "description": "orvessa.exe and orvessa-color.exe with the decoders beside them, 64-bit, "
                                         "for Windows 10 and 11"},
        },
        "components": components,
        "dependencies": [{"ref": "orvessa", "dependsOn": [c["bom-ref"] for c in components]}] +
                        [{"ref": c["bom-ref"]} for c in components],
    }
    body = json.dumps(bom, indent=2, ensure_ascii=False, sort_keys=False)
    # A serial number of its own, the same for the same contents.
    bom["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, "orvessa-bom:" + body))
    ordered = {"bomFormat": bom.pop("bomFormat"), "specVersion": bom.pop("specVersion"),
               "serialNumber": bom.pop("serialNumber")}
    ordered.update(bom)
    write_file(args.out, json.dumps(ordered, indent=2, ensure_ascii=False) + "\n")


# --- archives --------------------------------------------------------------------


def zip_entry(name, date, mode=0o644):
    # Zip keeps a date and time of day without a time zone: the release's
    # own, in UTC, and never before the format's 1980.
    when = datetime.datetime.fromtimestamp(max(date, 315532800), datetime.timezone.utc)
    info = zipfile.ZipInfo(name, date_time=when.timetuple()[:6])
    info.create_system = 3
    info.external_attr = ((0o40755 if name.endswith("/") else 0o100000 | mode) << 16) | (0x10 if name.endswith("/") else 0)
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def write_zip(out, date, entries, only_if_changed=False):
    """entries: (name in the zip, bytes or path, mode) in the order given."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        folders = set()
        for name, content, mode in entries:
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                folder = "/".join(parts[:depth]) + "/"
                if folder not in folders:
                    folders.add(folder)
                    archive.writestr(zip_entry(folder, date), b"")
            if not isinstance(content, bytes):
                with open(content, "rb") as data:
                    content = data.read()
            info = zip_entry(name, date, mode)
            # Already compressed: stored as it is.
            if re.search(r"\.(gz|xz|bz2|zst|lz|zip|asc)$", name):
                info.compress_type = zipfile.ZIP_STORED
            archive.writestr(info, content, compresslevel=9)
    write_file(out, buffer.getvalue(), only_if_changed)


def make_zip(args):
    date = read_date(args.date_file)
    entries = []
    for item in args.files:
        path, _, name = item.partition("=")
        entries.append((f"{args.folder}/{name or os.path.basename(path)}", path, 0o644))
    write_zip(args.out, date, entries)


def project_files(project):
    """The project's own files as built: what git tracks (as the work tree
    holds it), or every file but build folders and hidden ones."""
    try:
        listed = subprocess.run(["git", "-C", project, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                                check=True, capture_output=True).stdout
        names = [n.decode("utf-8") for n in listed.split(b"\0") if n]
        names = sorted({n for n in names if os.path.isfile(os.path.join(project, n))})
    except (OSError, subprocess.CalledProcessError):
        names = []
        for root, folders, files in os.walk(project):
            folders[:] = [f for f in folders if not f.startswith((".", "build"))]
            for name in files:
                names.append(os.path.relpath(os.path.join(root, name), project))
    return sorted(names)


def sources(args):
    date = read_date(args.date_file)
    top = f"Orvessa-{args.version}-windows-sources"
    libraries = libraries_of(args.libraries)
    with open(args.readme, encoding="utf-8") as template:
        readme = template.read()
    listing = []
    for library in libraries:
        note = older_note(library)
        note = "".join("\n      " + line for line in textwrap.wrap(f"NOTE: {note}.", 70)) if note else ""
        listing.append(f"  debian/{library.name}/  {library.name} {library.version}{note}")
    readme = readme.replace("@LIBRARIES@", "\n".join(listing)).replace("@VERSION@", args.version)
    readme = readme.replace("@RULE@", "=" * len(readme.splitlines()[0]))
    entries = [(f"{top}/README.txt", readme.replace("\n", "\r\n").encode("utf-8"), 0o644)]
    for library in libraries:
        for name in library.files:
            entries.append((f"{top}/debian/{library.name}/{name}", os.path.join(library.files_folder, name), 0o644))
    for name in project_files(args.project):
        path = os.path.join(args.project, name)
        mode = 0o755 if os.access(path, os.X_OK) else 0o644
        entries.append((f"{top}/orvessa-{args.version}/{name}", path, mode))
    write_zip(args.out, date, entries, only_if_changed=True)


def source_date(args):
    date = os.environ.get("SOURCE_DATE_EPOCH", "").strip()
    if not date:
        try:
            date = subprocess.run(["git", "-C", args.project, "log", "-1", "--format=%ct"], check=True,
                                  capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            date = ""
    if not date:
        # Not a git checkout: the newest of the project's files.
        date = str(max(int(os.stat(os.path.join(args.project, n)).st_mtime) for n in project_files(args.project)))
    if not date.isdigit():
        fail(f"SOURCE_DATE_EPOCH is not a number of seconds: {date}")
    write_file(args.out, date + "\n", only_if_changed=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    command = commands.add_parser("source-date")
    command.add_argument("--project", required=True)
    command.add_argument("--out", required=True)
    command.set_defaults(run=source_date)
    command = commands.add_parser("notices")
    command.add_argument("--libraries", required=True)
    command.add_argument("--version", required=True)
    command.add_argument("--sources-archive", required=True)
    command.add_argument("--out", required=True)
    command.set_defaults(run=notices)
    command = commands.add_parser("sbom")
    command.add_argument("--libraries", required=True)
    command.add_argument("--version", required=True)
    command.add_argument("--date-file", required=True)
    command.add_argument("--sources-archive", required=True)
    command.add_argument("--out", required=True)
    command.add_argument("programs", nargs="+")
    command.set_defaults(run=sbom)
    command = commands.add_parser("sources")
    command.add_argument("--libraries", required=True)
    command.add_argument("--project", required=True)
    command.add_argument("--version", required=True)
    command.add_argument("--date-file", required=True)
    command.add_argument("--readme", required=True)
    command.add_argument("--out", required=True)
    command.set_defaults(run=sources)
    command = commands.add_parser("zip")
    command.add_argument("--date-file", required=True)
    command.add_argument("--folder", required=True)
    command.add_argument("--out", required=True)
    command.add_argument("files", nargs="+")
    command.set_defaults(run=make_zip)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
