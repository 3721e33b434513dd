#!/usr/bin/python3
"""What a Windows release carries besides the programs, read back as its
users and distributors would read it, independently of the build's own
records where the files themselves can tell:

- the zip: the two programs as built, the short text (which names every
  kind of picture the programs read and none they do not), the licence,
  the third-party notices and the bill of materials, in one folder;
- the sources archive: for every library in the bill of materials, the
  Debian source package of exactly its version, whole (each file the .dsc
  lists, with the checksum it lists), how to rebuild and relink, and the
  project's own sources;
- the notices: every copyright line and every licence of every library's
  debian/copyright (read from the source package in the sources archive,
  with python3-debian), the compiler's runtime, and a note wherever a
  library was built from other sources than the Linux build links;
- the bill of materials: valid CycloneDX by CycloneDX's own validator,
  every licence a valid SPDX expression, the programs' and the source
  packages' checksums those of the files.

Usage: release_files.py DIST LIBRARIES VALIDATOR
  DIST       the build's dist/ folder
  LIBRARIES  the Windows libraries' folder (their records: which Linux
             version each was meant to be)
  VALIDATOR  the folder of the npm validator (scripts/test.sh installs it)
"""

import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import zipfile

from debian import copyright as debian_copyright
from debian import deb822

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def main():
    dist, libraries, validator = sys.argv[1:4]
    version_zip = [n for n in os.listdir(dist) if n.endswith("-windows.zip")]
    if len(version_zip) != 1:
        sys.exit(f"no single Windows zip in {dist}: {os.listdir(dist)}")
    release = version_zip[0][: -len("-windows.zip")]
    folder = release + "/"
    bom_name = release + "-windows.cdx.json"

    # The programs: the two editions and the decoders beside them.
    programs = sorted(n for n in os.listdir(dist) if n.endswith(".exe") and not n.endswith("-setup.exe"))
    check({"orvessa.exe", "orvessa-color.exe", "orvessa-decoder.exe"} <= set(programs), f"dist holds {programs}")

    # --- the zip
    with zipfile.ZipFile(os.path.join(dist, version_zip[0])) as archive:
        names = sorted(n for n in archive.namelist() if not n.endswith("/"))
        wanted = sorted(folder + n for n in programs + ["README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt",
                                                        bom_name])
        check(names == wanted, f"the zip holds {names}, not {wanted}")
        for program in programs:
            with open(os.path.join(dist, program), "rb") as built:
                check(archive.read(folder + program) == built.read(), f"the zip's {program} is not the one built")
        with open(os.path.join(dist, bom_name), "rb") as built:
            check(archive.read(folder + bom_name) == built.read(), "the zip's bill of materials is not dist's")
        readme = archive.read(folder + "README.txt").decode("utf-8")
        notices = archive.read(folder + "THIRD-PARTY-NOTICES.txt").decode("utf-8")
        for kind in ["JPEG", "HEIC", "AVIF", "PNG", "WebP", "TIFF", "GIF", "JPEG XL", "BMP"]:
            check(re.search(r"\b" + re.escape(kind) + r"\b", readme), f"README.txt does not name {kind}")
        check("BMP\r\nor JPEG" not in readme and "BMP or JPEG" not in readme, "README.txt still says BMP or JPEG")
        check("\r\n" in readme and "\n" not in readme.replace("\r\n", ""), "README.txt has not Windows' line ends")

    # --- the bill of materials
    with open(os.path.join(dist, bom_name), encoding="utf-8") as text:
        bom = json.load(text)
    answer = subprocess.run(["node", os.path.join(validator, "validate.mjs"), os.path.join(dist, bom_name)],
                            capture_output=True, text=True)
    check(answer.returncode == 0, f"CycloneDX's validator refuses the bill of materials: {answer.stdout}{answer.stderr}")
    libraries_in_bom = {c["name"]: c for c in bom["components"] if c.get("bom-ref", "").startswith("library:")}
    files_in_bom = {c["name"]: c for c in bom["components"] if c["type"] == "file"}
    for program in programs:
        with open(os.path.join(dist, program), "rb") as built:
            check(check(program in files_in_bom, f"the bill of materials lists no {program}") and
                  files_in_bom[program]["hashes"][0]["content"] == sha256(built.read()),
                  f"the bill of materials has another checksum for {program}")
    check(any(t["name"].startswith("g++-mingw-w64") for t in bom["metadata"]["tools"]["components"]),
          "the bill of materials names no compiler")
    runtime = [c["name"] for c in bom["components"] if c.get("bom-ref", "").startswith("runtime:")]
    check({"mingw-w64-x86-64-dev", "gcc-mingw-w64-x86-64-posix-runtime", "libz-mingw-w64-dev"} <= set(runtime),
          f"the bill of materials lacks some of the compiler's runtime: {runtime}")

    # --- the sources archive, against the bill of materials and the records
    records = {}
    for name in os.listdir(os.path.join(libraries, "records")):
        with open(os.path.join(libraries, "records", name), encoding="utf-8") as record:
            fields = dict(line.rstrip("\n").split("=", 1) for line in record if "=" in line)
        if fields.get("part", "programs") == "programs":
            records[name] = fields
    check(sorted(records) == sorted(libraries_in_bom),
          f"the bill of materials lists {sorted(libraries_in_bom)}, the build built {sorted(records)}")
    sources_name = release + "-windows-sources.zip"
    top = release + "-windows-sources/"
    with zipfile.ZipFile(os.path.join(dist, sources_name)) as sources:
        listed = set(sources.namelist())
        check(top + "README.txt" in listed, "the sources archive says nothing of how to rebuild")
        readme = sources.read(top + "README.txt").decode("utf-8")
        check("Relinking" in readme and "build-windows.sh" in readme, "the sources archive's README tells no relinking")
        for path in ["CMakeLists.txt", "scripts/build-windows.sh", "scripts/windows-libraries.sh", "LICENSE"]:
            check(f"{top}{release.lower()}/{path}" in listed, f"the sources archive lacks the project's {path}")
        for name, component in sorted(libraries_in_bom.items()):
            record = records.get(name, {})
            dscs = [n for n in listed if n.startswith(f"{top}debian/{name}/") and n.endswith(".dsc")]
            if not check(len(dscs) == 1, f"the sources archive holds {len(dscs)} .dsc of {name}"):
                continue
            dsc_bytes = sources.read(dscs[0])
            dsc = deb822.Dsc(io.BytesIO(dsc_bytes))
            check(dsc["Version"] == component["version"] == record.get("built"),
                  f"{name}: the source package is {dsc['Version']}, the bill of materials says "
                  f"{component['version']}, the build {record.get('built')}")
            check(component["hashes"][0]["content"] == sha256(dsc_bytes), f"{name}: the .dsc's checksum differs")
            in_folder = {n for n in listed if n.startswith(f"{top}debian/{name}/") and not n.endswith("/")}
            wanted = {dscs[0]} | {f"{top}debian/{name}/{f['name']}" for f in dsc["Checksums-Sha256"]}
            check(in_folder == wanted, f"{name}: the sources archive holds {sorted(in_folder)}, not {sorted(wanted)}")
            debian_tar = None
            for entry in dsc["Checksums-Sha256"]:
                path = f"{top}debian/{name}/{entry['name']}"
                if path in listed:
                    data = sources.read(path)
                    check(sha256(data) == entry["sha256"], f"{name}: {entry['name']} is not what its .dsc says")
                    if ".debian.tar." in entry["name"]:
                        debian_tar = data
            other = record.get("built") != record.get("wanted")
            notes = [p["value"] for p in component.get("properties", []) if p["name"] == "orvessa:note"]
            check(bool(notes) == (other or record.get("built") != record.get("newest")),
                  f"{name}: built {record.get('built')} for the Linux build's {record.get('wanted')} "
                  f"(Debian's newest {record.get('newest')}), noted {notes}")
            if other:
                check(record.get("built") in notices and "not from " + record.get("wanted") in notices.replace("\r\n", " "),
                      f"{name}: the notices do not say it was built from other sources than the Linux build's")
            check(f"Debian source package: {name} {component['version']}" in notices,
                  f"the notices name no {name} {component['version']}")
            for expression in [lic["expression"] for lic in component.get("licenses", []) if "expression" in lic]:
                parsed = subprocess.run(["node", "-e", "require(process.argv[1])(process.argv[2])",
                                         os.path.join(validator, "node_modules", "spdx-expression-parse"),
                                         expression], capture_output=True, text=True)
                check(parsed.returncode == 0, f"{name}: {expression} is no SPDX licence expression")
            if debian_tar is None:
                failures.append(f"{name}: no debian tarball in its source package")
                continue
            with tarfile.open(fileobj=io.BytesIO(debian_tar)) as tar:
                text = tar.extractfile("debian/copyright").read().decode("utf-8")
            check_notices_carry(name, text, notices)
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print(f"the zip, the sources archive of {len(libraries_in_bom)} libraries, their notices and the bill of "
          "materials agree")


def flat(text):
    return " ".join(text.split())


def check_notices_carry(name, text, notices):
    """Every copyright line and licence of a library's copyright file is in
    the notices (a file not in the machine-readable form, whole)."""
    body = flat(notices)
    if not re.match(r"Format:\s*\S*copyright-format", text):
        check(flat(text) in body, f"{name}: its copyright file is not in the notices whole")
        return
    parsed = debian_copyright.Copyright(io.StringIO(text), strict=False)
    named = set()
    for paragraph in parsed.all_files_paragraphs():
        # Debian's own packaging is not part of what is built.
        if all(pattern.startswith("debian/") for pattern in paragraph.files):
            continue
        named.update(n.strip() for n in re.split(r"\s+(?:and|or)\s+|\s*,\s*", paragraph.license.synopsis, flags=re.I))
        for line in (paragraph.copyright or "").splitlines():
            if line.strip() and line.strip() != ".":
                check(flat(line) in body, f"{name}: the notices lack the copyright line {line.strip()!r}")
        check(f"Under {paragraph.license.synopsis}" in notices, f"{name}: the notices lack {paragraph.license.synopsis}")
        # Where the copyright file gives a licence's text (short names match
        # regardless of case), the notices point to it.
        texts = {p.license.synopsis.lower() for p in parsed.all_license_paragraphs()}
        names = [n.strip() for n in re.split(r"\s+(?:and|or)\s+|\s*,\s*", paragraph.license.synopsis, flags=re.I)]
        if (paragraph.license.text or "").strip() or all(n.lower() in texts for n in names):
            check(f"Under {paragraph.license.synopsis} (licence text" in notices,
                  f"{name}: the notices give no licence text for {paragraph.license.synopsis}")
        own = paragraph.license.text or ""
        if own.strip():
            check(flat(own) in body, f"{name}: the notices lack the text of {paragraph.license.synopsis}")
    for paragraph in parsed.all_license_paragraphs():
        if paragraph.license.synopsis.lower() not in {n.lower() for n in named}:
            continue
        check(flat(paragraph.license.text) in body, f"{name}: the notices lack the text of {paragraph.license.synopsis}")
        for common in re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+_-]+)", paragraph.license.text):
            with open("/usr/share/common-licenses/" + common.rstrip("."), encoding="utf-8") as whole:
                check(flat(whole.read()) in body, f"{name}: the notices lack the whole text of {common.rstrip('.')}")


if __name__ == "__main__":
    main()
