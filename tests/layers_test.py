#!/usr/bin/env python3
"""The layer check finds what it is there to find, on small trees made here."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "check_layers.py")


def check(files):
    """Runs the check on a tree of `files` (path: text); its exit code and what it printed."""
    with tempfile.TemporaryDirectory() as top:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
            with open(os.path.join(top, path), "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, top], capture_output=True, text=True)
        return done.returncode, done.stderr


class LayerCheck(unittest.TestCase):
    def test_a_tree_that_keeps_its_layers_passes(self):
        code, said = check({
            "pictures/PngReader.h": '#include "DecodedPicture.h"\n',
            "pictures/PngReader.cpp": '#include "PngReader.h"\n#include "Exceptions.h"\n#include <png.h>\n',
            "pictures/DecodedPicture.h": "#include <vector>\n",
            "platform/system/Exceptions.h": "#include <string>\n",
            "platform/Graphics.h": '#include "DecodedPicture.h"\n',
            "platform/qt/FormWindow.cpp": '#include "Graphics.h"\n#include <QWidget>\n#include <xcb/xcb.h>\n',
            "platform/win32/FormWindow.cpp": '#include "Graphics.h"\n#include <windows.h>\n',
            "platform/wayland/WaylandClient.h": "#include <string>\n",
            "platform/wayland/WaylandClient.cpp":
                '#include "WaylandClient.h"\n#include <wayland-client.h>\n#include <sys/mman.h>\n',
            "platform/qt/WaylandWindows.cpp": '#include "WaylandClient.h"\n#include <QWidget>\n',
        })
        self.assertEqual((code, said), (0, ""))

    def test_what_breaks_the_layers_is_named(self):
        cases = {
            "a circle of three units": ({
                "platform/Forms.h": "",
                "platform/Forms.cpp": '#include "Application.h"\n',
                "platform/Application.h": "",
                "platform/Application.cpp": '#include "Timer.h"\n',
                "platform/Timer.h": "",
                "platform/Timer.cpp": '#include "Forms.h"\n',
            }, "platform/Application -> platform/Timer -> platform/Forms -> platform/Application"),
            "two units through their sources": ({
                "platform/Graphics.h": "",
                "platform/Graphics.cpp": '#include "JpegImage.h"\n',
                "platform/JpegImage.h": '#include "Graphics.h"\n',
            }, "platform/Graphics -> platform/JpegImage -> platform/Graphics"),
            "a reader reaching up into the class library": ({
                "pictures/BmpReader.cpp": '#include "Graphics.h"\n',
                "platform/Graphics.h": "",
            }, "pictures/BmpReader.cpp: includes platform/Graphics.h"),
            "Qt outside its folder": ({
                "platform/Forms.cpp": "#include <QWidget>\n",
            }, "platform/Forms.cpp: <QWidget> belongs in platform/qt/ alone"),
            "Win32 outside its folder": ({
                "pictures/TiffReader.cpp": "#include <windows.h>\n",
            }, "pictures/TiffReader.cpp: <windows.h> belongs in platform/win32/ alone"),
            "Wayland's headers outside the client's folder": ({
                "platform/qt/WaylandWindows.cpp": "#include <wayland-client.h>\n",
            }, "<wayland-client.h> belongs in platform/wayland/ alone"),
            "the Wayland client reaching into the class library": ({
                "platform/wayland/WaylandClient.cpp": '#include "Graphics.h"\n',
                "platform/Graphics.h": "",
            }, "platform/wayland/WaylandClient.cpp: includes platform/Graphics.h"),
            "POSIX's headers in the Qt backend, which the Wayland client may use": ({
                "platform/qt/Desktop.cpp": "#include <sys/mman.h>\n",
            }, "<sys/mman.h> belongs in platform/posix/ alone"),
            "a backend's headers in another backend": ({
                "platform/win32/Desktop.cpp": "#include <QDesktopServices>\n",
            }, "<QDesktopServices> belongs in platform/qt/ alone"),
        }
        for name, (files, expected) in cases.items():
            with self.subTest(name):
                code, said = check(files)
                self.assertEqual(code, 1, said)
                self.assertIn(expected, said)


if __name__ == "__main__":
    unittest.main()
