#!/usr/bin/env python3
"""Prints a short list of the tests that failed and why, from the JUnit
file that `ctest --output-junit` writes: for each failed test its name and
the first lines that say what went wrong (a GoogleTest failure, an
end-to-end script's FAIL line, a Python assertion), so that the end of a
long run says what to look at.

Usage: failure_summary.py RESULTS.xml [TITLE]
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

MAX_LINES = 4
MAX_WIDTH = 200

SANITIZER = re.compile(r"(ERROR: (Address|Undefined|Leak)Sanitizer|runtime error:|^==\d+==ERROR)")


def useful(line):
    return line.strip() and not line.startswith(("[  FAILED  ]", "[----------]", "[==========]"))


def reason(output):
    """The few lines of a test's output that say why it failed."""
    lines = [line.rstrip() for line in output.splitlines()]
    found = []
    for i, line in enumerate(lines):
        if SANITIZER.search(line):
            return [line]
        if line.endswith(": Failure"):
            # GoogleTest: what follows the location says what went wrong.
            found += [text for text in lines[i + 1 : i + 4] if useful(text)][:2]
        elif line.startswith("FAIL ["):
            found.append(line)  # an end-to-end case's own verdict
        elif line.startswith("FAILED: ") and i > 0 and not lines[i - 1].startswith(("FAIL [", "  ")):
            found.append(f"{line[8:]}: {lines[i - 1].strip()}")  # a case that died on a command
        elif line.startswith(("FAIL: ", "ERROR: ")) and "(" in line:
            found.append(line)  # a Python check; its exception comes below
        elif re.match(r"^\w+(Error|Exception)\b", line):
            found.append(line)
    if found:
        return list(dict.fromkeys(found))[:MAX_LINES]
    tail = [line for line in lines if useful(line)]
    return tail[-MAX_LINES:] if tail else ["(no output)"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    title = sys.argv[2] if len(sys.argv) > 2 else "tests"
    try:
        root = ElementTree.parse(sys.argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"(no test results to summarise: {error})")
        return
    failed = []
    for case in root.iter("testcase"):
        if case.get("status") in ("fail", "failed") or case.find("failure") is not None:
            output = "".join(case.findtext("system-out") or "")
            failed.append((case.get("name"), reason(output)))
    if not failed:
        return
    print()
    print(f"==== {len(failed)} failed among the {title}:")
    for name, lines in failed:
        print(f"  {name}")
        for line in lines:
            text = line.strip()
            if len(text) > MAX_WIDTH:
                text = text[: MAX_WIDTH - 3] + "..."
            print(f"      {text}")


if __name__ == "__main__":
    main()
