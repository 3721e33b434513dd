"""The Debian package CPack makes from the build: what dpkg, apt and lintian
see in it, that unpacked it is the same tree `cmake --install` gives, and
that its programs carry the distribution's hardening."""

import email.utils
import gzip
import json
import os
import re
import sys

sys.dont_write_bytecode = True

import unittest  # noqa: E402

import packaging_support as support  # noqa: E402

GRAY, COLOR = support.PROGRAMS
# Everything the package runs, as installed under /.
EXECUTABLES = [f"usr/bin/{p}" for p in support.PROGRAMS] + [f"usr/{h}" for h in support.HELPERS]
# "full", "unfortified" (no optimiser, or sanitizers) or "none".
HARDENING = support.setting("ORVESSA_HARDENING_GIVEN")

# Reads the copyright file with python3-debian, the parser of Debian's own
# tools, which belongs to the system's Python: it fails on anything that is
# not machine-readable, and tells which paragraph covers each path given.
READ_COPYRIGHT = """
import json, sys
from debian import copyright
with open(sys.argv[1], encoding="utf-8") as f:
    parsed = copyright.Copyright(f, strict=True)
covers = {}
for path in sys.argv[2:]:
    paragraph = parsed.find_files_paragraph(path)
    covers[path] = paragraph and {"license": paragraph.license.synopsis, "comment": paragraph.comment or ""}
print(json.dumps({
    "name": parsed.header.upstream_name,
    "texts": sorted(p.license.synopsis for p in parsed.all_license_paragraphs() if p.license.text),
    "named": sorted({p.license.synopsis for p in parsed.all_files_paragraphs() if not p.license.text}),
    "covers": covers,
}))
"""


def listed_dependencies(field):
    """Package names in a Depends-style field; alternatives stay together."""
    names = []
    for clause in filter(None, (c.strip() for c in field.split(","))):
        names.append(" | ".join(alt.split("(")[0].strip() for alt in clause.split("|")))
    return names


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = support.fresh_scratch("debian-package")
        cls.deb = support.build_deb(cls.scratch / "out")
        cls.root = cls.scratch / "root"
        support.run(["dpkg-deb", "--extract", str(cls.deb), str(cls.root)])
        cls.docs = cls.root / "usr/share/doc/orvessa"

    def field(self, name):
        return support.run(["dpkg-deb", "--field", str(self.deb), name]).stdout.strip()

    def test_control_names_the_package_for_the_graphics_section(self):
        architecture = support.run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(self.deb.name, f"orvessa_{self.field('Version')}_{architecture}.deb")
        self.assertEqual(self.field("Package"), "orvessa")
        self.assertEqual(self.field("Architecture"), architecture)
        self.assertEqual(self.field("Section"), "graphics")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        description = self.field("Description").splitlines()
        self.assertEqual(description[0], "mount a photo as a print and save it as a JPEG")
        self.assertGreater(len(description), 2)

    def test_depends_on_what_the_programs_load_at_run_time(self):
        depends = listed_dependencies(self.field("Depends"))
        for needed in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libjpeg62-turbo",
                       "libxcb1", "libxcb-randr0", "libxcb-shape0", "libxcb-xinput0", "qt6-qpa-plugins", "qt6-wayland",
                       "fonts-ipafont-gothic | fonts-japanese-gothic",
                       # the other kinds of picture
                       "libpng16-16", "libgif7", "libwebp7", "libwebpdemux2", "libheif1", "libtiff6", "libjxl0.7"):
            self.assertIn(needed, depends)
        self.assertEqual(listed_dependencies(self.field("Recommends")), ["xdg-utils"])

    def test_apt_could_install_it_here(self):
        # A dry run: nothing on this machine changes. Where the same version
        # is installed already, apt would have nothing to do unless asked to
        # install it again.
        result = support.run(["apt-get", "--simulate", "--quiet", "--reinstall", "install", str(self.deb)],
                             env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertRegex(result.stdout, r"(?m)^Inst orvessa ")

    def test_unpacks_to_the_tree_an_installation_into_usr_gives(self):
        root = self.root
        reference = self.scratch / "destdir"
        support.install("/usr", destdir=reference)
        self.assertEqual(support.tree(root), support.tree(reference))
        # Binaries differ only by being stripped; everything else is the same.
        for path, kind in support.tree(root).items():
            if kind == "file" and not path.startswith(("usr/bin/", "usr/libexec/")):
                self.assertEqual((root / path).read_bytes(), (reference / path).read_bytes(), path)

    def test_files_belong_to_root_with_ordinary_modes(self):
        listing = support.run(["dpkg-deb", "--contents", str(self.deb)]).stdout.splitlines()
        self.assertTrue(listing)
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                if mode.startswith("d") or path.startswith(("./usr/bin/", "./usr/libexec/")):
                    self.assertEqual(mode[1:], "rwxr-xr-x")
                elif mode.startswith("l"):
                    self.assertTrue(path.endswith(f"{COLOR}.1.gz -> {GRAY}.1.gz"))
                else:
                    self.assertEqual(mode, "-rw-r--r--")
        self.assertTrue(any(line.endswith(f"./usr/share/applications/{GRAY}.desktop") for line in listing))

    def test_lintian_has_nothing_to_report_even_pedantically(self):
        # Errors, warnings, hardening notes, information, pedantic and
        # experimental tags alike; tags the package overrides are explained
        # in its override file and are not shown. A build without the
        # optimiser, or with the sanitizers, has no fortified calls.
        if HARDENING == "none":
            self.skipTest("built without hardening (ORVESSA_HARDENING=OFF)")
        expected = []
        if HARDENING == "unfortified":
            expected = sorted(f"I: orvessa: hardening-no-fortify-functions [{p}]" for p in EXECUTABLES)
        result = support.run(["lintian", "--pedantic", "--display-info", "--display-experimental",
                              "--tag-display-limit", "0", str(self.deb)], timeout=300)
        tags = sorted(line for line in result.stdout.splitlines() if re.match(r"^[A-Z]: ", line))
        self.assertEqual(tags, expected)

    def test_programs_carry_the_distributions_hardening(self):
        if HARDENING == "none":
            self.skipTest("built without hardening (ORVESSA_HARDENING=OFF)")
        for program in EXECUTABLES:
            with self.subTest(program=program):
                path = str(self.root / program)
                dynamic = support.run(["readelf", "--dynamic", "--wide", path]).stdout
                flags = re.findall(r"\((FLAGS(?:_1)?)\)\s+(?:Flags: )?(.*)", dynamic)
                self.assertIn(("FLAGS", "BIND_NOW"), flags)
                self.assertIn("PIE", dict(flags).get("FLAGS_1", "").split())
                self.assertIn("NOW", dict(flags).get("FLAGS_1", "").split())
                segments = support.run(["readelf", "--program-headers", "--wide", path]).stdout
                self.assertIn("GNU_RELRO", segments)
                self.assertRegex(segments, r"GNU_STACK(\s+0x[0-9a-f]+){5}\s+RW\s", "executable stack")
                dynamic_symbols = support.run(["readelf", "--dyn-syms", "--wide", path]).stdout
                symbols = set(re.findall(r"\b(__\w+_chk(?:_fail)?)@", dynamic_symbols))
                self.assertIn("__stack_chk_fail", symbols)
                # The fortified variants of the C library's calls.
                if HARDENING == "full":
                    self.assertTrue(symbols - {"__stack_chk_fail"}, symbols)

    def test_copyright_is_machine_readable_and_covers_programs_artwork_and_photo(self):
        sources = {
            "app/main.cpp": "MIT",
            "CMakeLists.txt": "MIT",
            "assets/frame_landscape.bmp": "MIT",
            "assets/icon/hicolor/48x48/apps/orvessa-color.png": "MIT",
            "assets/icon/hicolor/scalable/apps/orvessa.svg": "MIT",
            "assets/sample/rocket.jpg": "public-domain",
        }
        result = support.run(["/usr/bin/python3", "-c", READ_COPYRIGHT, str(self.docs / "copyright"), *sources])
        parsed = json.loads(result.stdout)
        self.assertEqual(parsed["name"], "Orvessa")
        for path, licence in sources.items():
            with self.subTest(path=path):
                self.assertEqual(parsed["covers"][path]["license"], licence)
        self.assertIn("generate_artwork.py", parsed["covers"]["assets/frame_landscape.bmp"]["comment"])
        # Every licence named without its text has a paragraph of its own.
        self.assertLessEqual(set(parsed["named"]), set(parsed["texts"]))
        self.assertEqual((self.docs / "copyright").read_bytes(),
                         (support.SOURCE_DIR / "packaging/copyright").read_bytes())

    def test_changelog_names_this_version_on_the_day_software_centres_list(self):
        compressed = (self.docs / "changelog.Debian.gz").read_bytes()
        # gzip -n: no name and no time stamp, so every build gives the same bytes.
        self.assertEqual(compressed[3] & 0x08, 0, "file name stored")
        self.assertEqual(compressed[4:8], b"\0\0\0\0", "time stamp stored")
        changelog = self.scratch / "changelog.Debian"
        changelog.write_bytes(gzip.decompress(compressed))

        def show(field):
            return support.run(["dpkg-parsechangelog", "--file", str(changelog), "--show-field", field]).stdout.strip()
        self.assertEqual(show("Source"), "orvessa")
        self.assertEqual(show("Version"), self.field("Version"))
        self.assertEqual(show("Maintainer"), self.field("Maintainer"))
        [metainfo] = (self.root / "usr/share/metainfo").glob("*.metainfo.xml")
        released = re.search(r'<release version="([^"]+)" date="([^"]+)"', metainfo.read_text(encoding="utf-8"))
        self.assertEqual(self.field("Version").split("-")[0], released.group(1))
        self.assertEqual(email.utils.parsedate_to_datetime(show("Date")).date().isoformat(), released.group(2))


if __name__ == "__main__":
    unittest.main(verbosity=2)
