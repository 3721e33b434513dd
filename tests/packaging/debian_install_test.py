"""The Debian package installed on this machine with apt, as a user would,
and purged again: the programs are offered for photos but never become the
program that views them, and purging leaves nothing behind.

It changes the system, so it needs root and skips where orvessa is already
installed (an installation it did not make is not its to remove).
"""

import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True

import unittest  # noqa: E402

import packaging_support as support  # noqa: E402

GRAY, COLOR = support.PROGRAMS
APT = ["apt-get", "--yes", "--quiet", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=300",
       "-o", "Dpkg::Use-Pty=0"]
# What the package's triggers rebuild: mailcap from update-mime, the
# desktop's MIME cache, the icon cache, the MIME database (what a kind of
# file is a kind of).
SHARED_FILES = ("/etc/mailcap", "/usr/share/applications/mimeinfo.cache", "/usr/share/icons/hicolor/icon-theme.cache",
                "/usr/share/mime/subclasses", "/usr/share/mime/types")


def package_status():
    result = subprocess.run(["dpkg-query", "--show", "--showformat=${Status}", "orvessa"],
                            capture_output=True, text=True, stdin=subprocess.DEVNULL)
    return result.stdout.strip()


def apt(*arguments):
    return support.run([*APT, *arguments], timeout=300, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


# The commands the triggers run to rebuild them, as the machine stands.
REBUILDS = (["update-mime"], ["update-desktop-database", "-q", "/usr/share/applications"],
            ["update-icon-caches", "/usr/share/icons/hicolor"], ["update-mime-database", "/usr/share/mime"])


def snapshot():
    return {path: open(path, "rb").read() if os.path.exists(path) else None for path in SHARED_FILES}


def rebuild_shared_files():
    """Brings the shared files up to date with the machine before they are
    compared: one apt run that installs many packages can leave the icon
    cache behind the icons (seen on a fresh machine), and the rebuild after
    the purge would then count as a trace of the package."""
    for command in REBUILDS:
        if shutil.which(command[0]):
            support.run(command)


class InstalledWithApt(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing a package needs root")
        if package_status() not in ("", "unknown ok not-installed", "deinstall ok config-files"):
            raise unittest.SkipTest(f"orvessa is installed here already ({package_status()})")
        cls.scratch = support.fresh_scratch("debian-install")
        cls.deb = support.build_deb(cls.scratch / "out")
        cls.photos = {"image/jpeg": cls.scratch / "photo.jpg", "image/bmp": cls.scratch / "photo.bmp",
                      "image/png": cls.scratch / "photo.png"}
        shutil.copyfile(support.SOURCE_DIR / "assets/sample/rocket.jpg", cls.photos["image/jpeg"])
        shutil.copyfile(support.SOURCE_DIR / "assets/icon/orvessa-32.bmp", cls.photos["image/bmp"])
        shutil.copyfile(support.SOURCE_DIR / "assets/icon/hicolor/32x32/apps/orvessa.png", cls.photos["image/png"])

    def mailcap_viewer(self, photo):
        """What run-mailcap would start to view the photo (or its complaint
        that nothing would), with a display so that the rules for desktop
        programs apply too."""
        env = dict(os.environ, DISPLAY=":0")
        result = subprocess.run(["run-mailcap", "--action=view", "--norun", str(photo)], env=env,
                                capture_output=True, text=True, stdin=subprocess.DEVNULL)
        # The photo's own path may well name the project; only the program
        # that would be started matters.
        return (result.stdout + result.stderr).strip().replace(str(photo), "PHOTO")

    def test_offered_for_photos_never_their_viewer_and_purged_without_a_trace(self):
        rebuild_shared_files()
        before = snapshot()
        viewers_before = {kind: self.mailcap_viewer(photo) for kind, photo in self.photos.items()}
        # Everything the programs need is there already (the set-up script
        # installs it): apt would add nothing but the package itself, which
        # purging it then removes in full.
        planned = apt("--simulate", "install", str(self.deb)).stdout.splitlines()
        self.assertEqual([line.split()[1] for line in planned if line.startswith("Inst ")], ["orvessa"])
        contents = support.run(["dpkg-deb", "--contents", str(self.deb)]).stdout.splitlines()
        paths = [line.split(None, 5)[5].split(" -> ")[0].lstrip(".").rstrip("/") for line in contents]
        existing_before = {path for path in paths if os.path.lexists(path)}

        apt("install", str(self.deb))
        try:
            self.assertEqual(package_status(), "install ok installed")
            for kind, photo in self.photos.items():
                with self.subTest(viewer_of=kind):
                    viewer = self.mailcap_viewer(photo)
                    self.assertNotIn("orvessa", viewer)
                    self.assertEqual(viewer, viewers_before[kind])
            with open("/etc/mailcap", encoding="utf-8") as mailcap:
                self.assertEqual([line for line in mailcap if "orvessa" in line], [])

            # The system's list of what claims each kind names the programs
            # for none (they claim a type of their own).
            with open("/usr/share/applications/mimeinfo.cache", encoding="utf-8") as cache:
                claims = [line for line in cache if line.startswith(tuple(k + "=" for k in support.MIME_TYPES))]
            self.assertEqual([line for line in claims if "orvessa" in line], [])
            # A desktop whose list of defaults names the viewer, and one
            # with none (plain Xfce with Thunar): a viewer (the system's, or
            # this one, whose entry sorts after the programs') opens every
            # kind, and the programs are offered for each.
            programs = {f"{program}.desktop" for program in support.PROGRAMS}
            for defaults in (True, False):
                scratch = self.scratch / f"desktop-{'with' if defaults else 'without'}-defaults"
                env = support.desktop_environment(scratch, ["/usr/share"], defaults=defaults, desktop="XFCE")
                for kind in support.MIME_TYPES:
                    with self.subTest(defaults=defaults, kind=kind):
                        default, xdg, offered = support.desktop_answers(kind, env)
                        self.assertIsNotNone(default)
                        self.assertNotIn(default, programs)
                        self.assertNotIn(xdg, programs)
                        if defaults:
                            self.assertEqual(default, support.VIEWER_ENTRY)
                        self.assertTrue(programs <= set(offered), offered)
        finally:
            apt("purge", "orvessa")

        self.assertIn(package_status(), ("", "unknown ok not-installed"))
        self.assertEqual([path for path in paths if os.path.lexists(path) and path not in existing_before], [])
        after = snapshot()
        for path in SHARED_FILES:
            with self.subTest(rebuilt=path):
                self.assertEqual(after[path], before[path])


if __name__ == "__main__":
    unittest.main(verbosity=2)
