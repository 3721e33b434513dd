"""The listing software centres (GNOME Software, Discover) make of the
installed programs: the AppStream metainfo as the validator sees it, and
the catalog entry that a distribution's AppStream compose run makes of the
installed tree, with icon, screenshots and the photos it accepts."""

import gzip
import re
import sys
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True

import unittest  # noqa: E402

import packaging_support as support  # noqa: E402

GRAY, COLOR = support.PROGRAMS
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def in_languages(element, tag):
    """The texts of `tag` children by language ("" for the untranslated)."""
    return {child.get(XML_LANG, ""): "".join(child.itertext()).strip() for child in element.findall(tag)}


class SoftwareCentreListing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = support.fresh_scratch("software-centre")
        cls.root = cls.scratch / "root"
        support.install("/usr", destdir=cls.root)
        [cls.metainfo] = (cls.root / "usr/share/metainfo").glob("*.metainfo.xml")

    def test_metainfo_passes_the_pedantic_validator(self):
        for command in (["validate", "--pedantic", "--no-net", "--explain", str(self.metainfo)],
                        ["validate-tree", "--pedantic", "--no-net", "--explain", str(self.root)]):
            with self.subTest(command=command[0]):
                result = support.run(["appstreamcli", *command])
                self.assertEqual(result.stdout.strip(), "✔ Validation was successful.")

    def test_compose_lists_both_programs_as_one_application_with_icon_and_screenshots(self):
        out = self.scratch / "catalog"
        result = support.run(["appstreamcli", "compose", "--no-net", "--print-report=full", "--origin=orvessa",
                              f"--result-root={out}", "--prefix=/usr", str(self.root)])
        # Any issue the run finds (error, warning, info or pedantic) is
        # listed with its tag; there must be none.
        report = re.sub(r"\x1b\[[0-9;]*m", "", result.stdout)
        self.assertNotRegex(report, r"(?m)^\s*[EWIP]: ", report)
        [catalog] = (out / "usr/share/swcatalog/xml").glob("*.xml.gz")
        components = ElementTree.fromstring(gzip.decompress(catalog.read_bytes())).findall("component")
        self.assertEqual(len(components), 1)
        [component] = components
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), self.metainfo.name.removesuffix(".metainfo.xml"))

        self.assertEqual([e.text for e in component.findall("launchable")], [f"{GRAY}.desktop", f"{COLOR}.desktop"])
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertIsNotNone(component.find("content_rating[@type='oars-1.1']"))
        self.assertEqual(sorted(e.text for e in component.findall("provides/mediatype")), sorted(support.MIME_TYPES))
        self.assertEqual(sorted(e.text for e in component.findall("provides/binary")), sorted(support.PROGRAMS))

        # English and Japanese, as the programs' own texts are Japanese.
        self.assertEqual(set(in_languages(component, "summary")), {"", "ja"})
        self.assertEqual(set(in_languages(component, "description")), {"", "ja"})
        for language, text in in_languages(component, "description").items():
            with self.subTest(language=language):
                self.assertIn("JPEG", text)
                self.assertIn("Orvessa", text)

        # The icon a software centre shows, taken from the launcher, at the
        # sizes it caches.
        cached = component.findall("icon[@type='cached']")
        self.assertIn("64", [icon.get("width") for icon in cached])
        for icon in cached:
            size = f"{icon.get('width')}x{icon.get('height')}"
            path = out / "usr/share/swcatalog/icons/orvessa" / size / icon.text
            self.assertEqual(support.png_size(path), (int(icon.get("width")), int(icon.get("height"))))

        screenshots = component.findall("screenshots/screenshot")
        self.assertEqual(len(screenshots), 2)
        self.assertEqual(screenshots[0].get("type"), "default")
        for screenshot in screenshots:
            with self.subTest(screenshot=screenshot.findtext("image")):
                self.assertEqual(set(in_languages(screenshot, "caption")), {"", "ja"})
                image = screenshot.find("image")
                self.assertRegex(image.text, r"^https://")
                # The pictures the site publishes, at the size they have.
                local = support.SOURCE_DIR / "packaging/screenshots" / image.text.rsplit("/", 1)[1]
                self.assertEqual(support.png_size(local), (int(image.get("width")), int(image.get("height"))))


if __name__ == "__main__":
    unittest.main(verbosity=2)
