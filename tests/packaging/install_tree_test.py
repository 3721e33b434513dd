"""`cmake --install` into a prefix of its own: everything lands where the
desktop, man and a reader of the documents look for it."""

import os
import sys

sys.dont_write_bytecode = True

import unittest  # noqa: E402

import packaging_support as support  # noqa: E402

GRAY, COLOR = support.PROGRAMS


def render_manual(page):
    """The page as man shows it, in a UTF-8 locale since it quotes the
    programs' Japanese messages; troff's warnings are on stderr."""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANPAGER="cat", PAGER="cat")
    return support.run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)], env=env)


# Every fixed size of the hicolor icon theme.
HICOLOR_SIZES = (16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512)


def block_means(png, block=16):
    """Mean colour of each block x block square, laid on black and on
    white: ((x, y), (r, g, b on black, r, g, b on white))."""
    width, height, rows = png
    means = []
    for by in range(0, height, block):
        for bx in range(0, width, block):
            sums = [0.0] * 6
            for y in range(by, by + block):
                row = rows[y]
                for x in range(bx, bx + block):
                    r, g, b, a = row[4 * x:4 * x + 4]
                    for k, v in enumerate((r, g, b)):
                        sums[k] += v * a / 255
                        sums[3 + k] += v * a / 255 + 255 - a
            means.append(((bx, by), tuple(round(v / block / block) for v in sums)))
    return means


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = support.fresh_scratch("install-tree") / "prefix with spaces"
        support.install(cls.prefix)
        cls.tree = support.tree(cls.prefix)

    def test_programs_are_installed_executable(self):
        for path in [self.prefix / "bin" / p for p in support.PROGRAMS] + [self.prefix / h for h in support.HELPERS]:
            self.assertTrue(os.access(path, os.X_OK), path)

    def test_each_program_has_its_icon_at_every_hicolor_size(self):
        hicolor = self.prefix / "share/icons/hicolor"
        sizes = {f"{n}x{n}" for n in HICOLOR_SIZES}
        self.assertEqual({p.name for p in hicolor.iterdir()}, sizes | {"scalable"})
        for program in support.PROGRAMS:
            for size in sorted(sizes):
                with self.subTest(program=program, size=size):
                    width, height = support.png_size(hicolor / size / "apps" / f"{program}.png")
                    self.assertEqual(f"{width}x{height}", size)
            with self.subTest(program=program, size="scalable"):
                self.assertTrue((hicolor / "scalable/apps" / f"{program}.svg").is_file())

    def test_scalable_icons_draw_what_the_fixed_sizes_show(self):
        # Drawn by librsvg, as desktops draw them, and compared with the
        # 256 pixel icon block by block, on black and on white so that the
        # transparency counts as well.
        hicolor = self.prefix / "share/icons/hicolor"
        for program in support.PROGRAMS:
            with self.subTest(program=program):
                drawn = self.prefix.parent / f"{program}-drawn.png"
                support.run(["rsvg-convert", "--width", "256", "--height", "256",
                             "--output", str(drawn), str(hicolor / "scalable/apps" / f"{program}.svg")])
                drawn_blocks = block_means(support.read_png(drawn))
                fixed_blocks = block_means(support.read_png(hicolor / "256x256/apps" / f"{program}.png"))
                worst = max(zip(drawn_blocks, fixed_blocks), key=lambda pair: max(
                    abs(a - b) for a, b in zip(pair[0][1], pair[1][1])))
                difference = max(abs(a - b) for a, b in zip(worst[0][1], worst[1][1]))
                self.assertLess(difference, 32, f"block at {worst[0][0]}: {worst[0][1]} drawn, {worst[1][1]} fixed")

    def test_launchers_find_their_program_and_icon_and_claim_photos(self):
        applications = self.prefix / "share/applications"
        for program in support.PROGRAMS:
            with self.subTest(program=program):
                path = applications / f"{program}.desktop"
                self.assertEqual(support.run(["desktop-file-validate", str(path)]).stderr, "")
                entry = support.read_desktop_entry(path)
                self.assertTrue((self.prefix / "bin" / entry["TryExec"]).is_file())
                self.assertTrue((self.prefix / "share/icons/hicolor/48x48/apps" / f"{entry['Icon']}.png").is_file())
        # What a desktop's "Open With" list is built from.
        support.run(["update-desktop-database", str(applications)])
        cache = (applications / "mimeinfo.cache").read_text(encoding="utf-8").splitlines()
        line = next(line for line in cache if line.startswith(support.PHOTO_TYPE + "="))
        self.assertEqual(sorted(filter(None, line.split("=", 1)[1].split(";"))),
                         sorted(f"{p}.desktop" for p in support.PROGRAMS))
        self.assertEqual([line for line in cache if line.startswith(tuple(support.MIME_TYPES))], [])

    def test_offered_for_every_kind_never_its_default(self):
        """Installed for oneself or under /usr/local, the launchers' folder
        comes before the system's, where the picture viewer is; on a desktop
        with no list of defaults at all (plain Xfce with Thunar, LXQt,
        openbox), the first program that claims a picture's own kind is its
        default. The programs claim a type of their own that every kind is a
        kind of: they are offered for each kind, and never its default."""
        support.run(["update-desktop-database", str(self.prefix / "share/applications")])
        support.run(["update-mime-database", str(self.prefix / "share/mime")])
        scratch = support.fresh_scratch("install-tree-desktop")
        env = support.desktop_environment(scratch, [self.prefix / "share"], ["/usr/share"])
        env["PATH"] = f"{self.prefix / 'bin'}:{env['PATH']}"
        for desktop in ("XFCE", "LXQt", "X-Test"):
            env["XDG_CURRENT_DESKTOP"] = desktop
            for kind in support.MIME_TYPES:
                with self.subTest(desktop=desktop, kind=kind):
                    default, xdg, offered = support.desktop_answers(kind, env)
                    self.assertEqual(default, support.VIEWER_ENTRY)
                    self.assertEqual(xdg, support.VIEWER_ENTRY)
                    for program in support.PROGRAMS:
                        self.assertIn(f"{program}.desktop", offered)

    def test_one_manual_page_serves_both_programs_without_warnings(self):
        man1 = self.prefix / "share/man/man1"
        self.assertEqual(self.tree[f"share/man/man1/{COLOR}.1.gz"], f"-> {GRAY}.1.gz")
        page = render_manual(man1 / f"{GRAY}.1.gz")
        self.assertEqual(page.stderr, "")
        text = " ".join(page.stdout.split())
        for expected in ("NAME", "orvessa, orvessa-color", "SYNOPSIS", "Orvessa ～ name.jpg",
                         "600 x 600 のOrvessa形式で保存しました。",
                         "アイコン（実行ファイル）上に画像ファイルをドロップしてください。",
                         "/info.php?pf=w&sn=orvessa"):
            self.assertTrue(expected in text, f"{expected!r} is not on the page")
        self.assertEqual(render_manual(man1 / f"{COLOR}.1.gz").stdout, page.stdout)

    def test_documents_and_the_sample_photo_come_along(self):
        docs = self.prefix / "share/doc/orvessa"
        for name in ("README.md", "copyright", "changelog.Debian.gz", "examples/README.md"):
            self.assertEqual(self.tree.get(f"share/doc/orvessa/{name}"), "file", name)
        self.assertEqual((docs / "examples/rocket.jpg").read_bytes(),
                         (support.SOURCE_DIR / "assets/sample/rocket.jpg").read_bytes())

    def test_nothing_else_is_installed(self):
        expected_top = {"bin", "libexec", "share"}
        self.assertEqual({path.split("/")[0] for path in self.tree}, expected_top)
        self.assertEqual(sorted(path for path in self.tree if path.startswith("bin/")), sorted(f"bin/{p}" for p in support.PROGRAMS))
        self.assertEqual(sorted(path for path in self.tree if path.startswith("libexec/") and self.tree[path] == "file"),
                         sorted(support.HELPERS))
        self.assertEqual({path.split("/")[1] for path in self.tree if path.startswith("share/")},
                         {"applications", "icons", "man", "doc", "metainfo", "mime"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
