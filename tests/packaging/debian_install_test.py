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
# desktop's MIME cache, the icon cache.
SHARED_FILES = ("/etc/mailcap", "/usr/share/applications/mimeinfo.cache", "/usr/share/icons/hicolor/icon-theme.cache")
VIEWER = """[Desktop Entry]
Type=Application
Name=Picture Viewer
Exec=true %f
MimeType=image/jpeg;image/bmp;image/png;
"""


def package_status():
    result = subprocess.run(["dpkg-query", "--show", "--showformat=${Status}", "orvessa"],
                            capture_output=True, text=True, stdin=subprocess.DEVNULL)
    return result.stdout.strip()


def apt(*arguments):
    return support.run([*APT, *arguments], timeout=300, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


# The commands the triggers run to rebuild them, as the machine stands.
REBUILDS = (["update-mime"], ["update-desktop-database", "-q", "/usr/share/applications"],
            ["update-icon-caches", "/usr/share/icons/hicolor"])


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

    def desktop_environment(self):
        """A desktop with a picture viewer of its own, set as the default for
        photos by the desktop's defaults list, and nothing of the user's."""
        home = self.scratch / "home"
        applications = self.scratch / "desktop/applications"
        applications.mkdir(parents=True)
        (applications / "picture-viewer.desktop").write_text(VIEWER, encoding="utf-8")
        (applications / "x-test-mimeapps.list").write_text(
            "[Default Applications]\nimage/jpeg=picture-viewer.desktop\nimage/bmp=picture-viewer.desktop\n"
            "image/png=picture-viewer.desktop\n",
            encoding="utf-8")
        support.run(["update-desktop-database", str(applications)])
        for folder in ("config", "data", "cache"):
            (home / folder).mkdir(parents=True)
        return dict(os.environ, HOME=str(home), XDG_CURRENT_DESKTOP="X-Test",
                    XDG_CONFIG_HOME=str(home / "config"), XDG_CONFIG_DIRS=str(self.scratch / "no-config"),
                    XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                    XDG_DATA_DIRS=f"{applications.parent}:/usr/share", DISPLAY=":0")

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

            env = self.desktop_environment()
            for kind in self.photos:
                with self.subTest(desktop_default_of=kind):
                    query = support.run(["xdg-mime", "query", "default", kind], env=env)
                    self.assertEqual(query.stdout.strip(), "picture-viewer.desktop")
                    # GLib's view, which file managers use for Open With.
                    listing = support.run(["gio", "mime", kind], env=env).stdout
                    self.assertRegex(listing, r"Default application for .*: picture-viewer\.desktop")
                    recommended = listing.split("Recommended applications:")[1].split()
                    for program in support.PROGRAMS:
                        self.assertIn(f"{program}.desktop", recommended)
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
