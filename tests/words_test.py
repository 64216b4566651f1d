#!/usr/bin/env python3
"""Holds the documents to the words the tool prints, taken from where the tool defines them:
every message, reason and note of app/messages.cpp and app/conversion.cpp, every warning of the
functions that print them, and every option of the usage texts must stand word for word in the
man page (as man(1) renders it) and in README.md; the messages, the warnings and the Windows
options in the Windows README; each platform's options in its own package's README.

Usage: words_test.py SOURCE_ROOT RENDERED_MAN_PAGE
A piece of a message is what stands between the values put into it (names, numbers), so each
piece of two words or more is looked for on its own.
"""

import re
import subprocess
import sys
from pathlib import Path

# The functions of app/messages.cpp that print the warnings.
WARNING_FUNCTIONS = ("print_name_problem", "print_entry_warning", "report_warnings")
LITERALS = re.compile(r'((?:"(?:[^"\\]|\\.)*"\s*)+)')
OPTION = re.compile(r"^\s+((?:--?|/)[\w?-]+)(?:, ((?:--?|/)[\w?-]+))?", re.MULTILINE)


def literals(source):
    """The string literals of a C++ text, adjacent ones joined, escapes read."""
    found = []
    for match in LITERALS.finditer(source):
        parts = re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(1))
        found.append("".join(parts).encode().decode("unicode_escape"))
    return found


def pieces(text):
    """The parts of a literal between printf's conversions, without the punctuation and the
    spaces that join them to the values around them, of two words or more."""
    for piece in re.split(r"%[a-z]+", text):
        piece = piece.strip(" '\r\n;:,")
        if len(piece.split()) >= 2:
            yield piece


def function_body(source, name):
    """The body of the function defined under that name, from its first line to its closing
    brace at the start of a line."""
    definition = re.search(rf"^\S[^\n;]*\b{name}\(", source, re.MULTILINE)
    if definition is None:
        sys.exit(f"FAILED: no function {name} in app/messages.cpp, where the warnings are printed")
    start = source.index("{\n", definition.end())
    return source[start:source.index("\n}\n", start)]


def normalised(text):
    text = (text.replace("\u2019", "'").replace("\u2018", "'").replace("\u2010", "-")
            .replace("\u2212", "-").replace("`", ""))
    return " ".join(text.split())


def rendered_man_page(page):
    # One line as wide as the page's longest paragraph, and no hyphenation, so that no phrase
    # is broken.
    result = subprocess.run(["groff", "-man", "-Tutf8", "-rLL=5000n", "-rHY=0", "-P-cbou",
                             str(page)], capture_output=True, text=True, check=True)
    return normalised(result.stdout)


def main():
    root, man_page = Path(sys.argv[1]), Path(sys.argv[2])
    messages_source = (root / "app" / "messages.cpp").read_text()
    run_source = messages_source + (root / "app" / "conversion.cpp").read_text()
    words = sorted({piece for text in literals(run_source) for piece in pieces(text)})
    messages = [piece for piece in words if piece.startswith("Error")]
    warnings = sorted({piece for name in WARNING_FUNCTIONS
                       for text in literals(function_body(messages_source, name))
                       for piece in pieces(text)})
    options = {}
    for platform in ("posix", "windows"):
        usage = "".join(literals((root / "app" / f"usage_{platform}.cpp").read_text()))
        options[platform] = sorted({option for match in OPTION.finditer(usage)
                                    for option in match.groups() if option})
    documents = {
        "the man page": (rendered_man_page(man_page), words + options["posix"]),
        "README.md": (normalised((root / "README.md").read_text()),
                      words + options["posix"] + options["windows"]),
        # The messages and the warnings: the reasons are Windows' own words there, and the
        # notes of an interruption at a terminal are POSIX's alone.
        "the Windows README": (normalised((root / "packaging/windows/README.txt.in").read_text()),
                               messages + warnings + options["windows"]),
        "the Linux README": (normalised((root / "packaging/linux/README").read_text()),
                             options["posix"]),
    }
    if (len(warnings) < 5 or len(messages) < 5 or len(words) < 20 or not options["posix"]
            or not options["windows"]):
        print(f"FAILED: found only {len(words)} pieces of words, {len(warnings)} of warnings "
              f"and the options {options}: the sources are not where this check looks")
        return 1
    failures = []
    for document, (text, expected) in documents.items():
        missing = [piece for piece in expected if normalised(piece) not in text]
        if missing:
            failures.append(f"{document} lacks {missing}")
    if failures:
        print("FAILED: " + "\n".join(failures))
        return 1
    print(f"passed: {len(words)} pieces of messages, reasons, notes and warnings ({len(warnings)} "
          f"of the warnings) and the options {options} in every document")
    return 0


if __name__ == "__main__":
    sys.exit(main())
