#!/usr/bin/env python3
"""Checks what the documents show against what the tool really does: every console sample
against a real run on the shipped example, every "$ tervox ..." sample (after the files its
document shows with "$ cat NAME") against a run of that very command, standard error included,
every message and standard-error line they quote against the tool's own, and every assembled
symbol they show against the assembler's own listing of the example's symbol file.

Usage: docs_test.py DOCUMENT... -- TOOL [ARGS...]   (TOOL may be an emulator running the tool)
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BANNER = "/**/Tervox /**/"


def plain(line):
    """A document's line as the reader sees it: without its indent, and without roff's
    escapes of a hyphen and a backslash."""
    return line.strip().replace("\\-", "-").replace("\\(rs", "\\")


def sample_end(line):
    return not line or line.startswith(("```", ".", "$"))


def console_samples(text):
    """Each console sample of the example's run: the lines from the banner on, up to the end of
    the sample, where no command of its own comes before it."""
    lines = [plain(line) for line in text.splitlines()]
    samples = []
    for start, line in enumerate(lines):
        if line == BANNER and not (start > 0 and lines[start - 1].startswith("$ tervox ")):
            sample = []
            for following in lines[start:]:
                if sample_end(following):
                    break
                sample.append(following)
            samples.append(sample)
    return samples


def command_samples(text):
    """The files a document shows with "$ cat NAME", and each "$ tervox ..." command it shows
    with the lines it says the command prints."""
    lines = [plain(line) for line in text.splitlines()]
    files, commands = {}, []
    for start, line in enumerate(lines):
        if line.startswith(("$ cat ", "$ tervox ")):
            shown = []
            for following in lines[start + 1:]:
                if sample_end(following):
                    break
                shown.append(following)
            if line.startswith("$ cat "):
                files[line[len("$ cat "):]] = "".join(f"{shown_line}\n" for shown_line in shown)
            else:
                commands.append((line[len("$ "):], shown))
    return files, commands


def tool_messages():
    """The messages the tool prints on standard output, and the words of its own that it gives
    on standard error where the system's would not say why, as its source spells them."""
    source = "\n".join(path.read_text() for path in (ROOT / "app").glob("*.cpp"))
    # Literals split over lines are joined first, as the compiler joins them.
    joined = re.sub(r'"\s*\n\s*"', "", source)
    literals = re.findall(r'"((?:[^"\\]|\\.)*)"', joined)
    messages = [text.rstrip() for text in literals if text.startswith("Error")]
    own_words = [text for text in literals if len(text) > 20 and not text.startswith("Error")]
    # Lines the tool writes whole, as an interruption's note.
    own_words += [text[:-len("\\n")] for text in literals
                  if text.startswith("tervox: ") and text.endswith("\\n")]
    return messages, own_words


def quoted_forms(text):
    """The standard-output messages and the standard-error lines that a document quotes, in
    running text or in a sample."""
    # The manual sets a message in bold and its path in italics: .BI "Error opening file " library
    text = re.sub(r'^\.BI "([^"]*)" (\S+)$', r"\1\2", text, flags=re.MULTILINE)
    plain_text = "\n".join(plain(line) for line in text.splitlines())
    messages = re.findall(r"(?<![\w-])(Error(?: |: )[^`\"\n]*)", plain_text)
    errors = re.findall(r"(tervox: [^\s`\"]+: [^`\"\n]+)", plain_text)
    return [message.rstrip(" .;,") for message in messages], [line.rstrip(" .;,") for line in errors]


def check_quoted_forms(document, text, printed, failures):
    """Each message quoted must be one the tool has, followed by a path; each standard-error
    line must be one a sample's run printed, or give a path and either the system's own words
    or the tool's."""
    messages, own_words = tool_messages()
    system_words = {os.strerror(code) for code in range(1, 134)}
    quoted_messages, quoted_errors = quoted_forms(text)
    for quoted in quoted_messages:
        if not any(quoted.startswith(message) and quoted != message for message in messages):
            failures.append(f"{document.name} quotes '{quoted}', which is no message of the tool")
    for quoted in quoted_errors:
        if quoted in printed:
            continue
        words = re.sub(r"^tervox: [^\s]+: ", "", quoted)
        # The start every warning has, "tervox: LIBRARY:LINE: warning:", given as a form.
        if quoted in own_words or re.fullmatch(r"warning:", words):
            continue
        if words not in system_words and not any(words.startswith(own) for own in own_words):
            failures.append(f"{document.name} quotes '{quoted}', which the tool does not print")


def run_command(tool, command, files, work):
    """The lines the command prints, as a console shows them: what standard error says (a
    warning, a reason) comes before the time line, or after the message that ends the run."""
    folder = Path(tempfile.mkdtemp(dir=work))
    for name, content in files.items():
        (folder / name).write_bytes(content.encode())
    for folder_name in ["fw", "firmware"]:
        (folder / folder_name).mkdir(exist_ok=True)
        shutil.copy(ROOT / "examples" / "lib01.vkp", folder / folder_name / "lib01.vkp")
    # The command as the document gives it, with "tervox" the tool under test.
    run = subprocess.run(["bash", "-c", f'tervox() {{ {shlex.join(tool)} "$@"; }}; {command}'],
                         cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, check=False)
    out = [line.rstrip() for line in run.stdout.decode("utf-8", "replace").splitlines()]
    errors = run.stderr.decode("utf-8", "replace").splitlines()
    done = next((i for i, line in enumerate(out) if line.startswith("Done! Time: ")), None)
    at = done if done is not None else len(out) - 1
    return out[:at] + errors + out[at:]


def matches(sample_line, real_line):
    """The time is the one figure that differs from run to run."""
    if real_line.startswith("Done! Time: "):
        return re.fullmatch(r"Done! Time: \d+ms", sample_line) is not None
    return sample_line == real_line


def main():
    split = sys.argv.index("--")
    documents = [Path(name) for name in sys.argv[1:split]]
    # The tool runs in a folder of its own, so a relative path to it must not break.
    tool = [str(Path(word).resolve()) if Path(word).is_file() else word
            for word in sys.argv[split + 1:]]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tervox-docs-") as work:
        work = Path(work)
        (work / "lib01.vkp").write_bytes((ROOT / "examples" / "lib01.vkp").read_bytes())
        run = subprocess.run(tool + ["lib01.vkp"], cwd=work, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, check=True)
        # A document cannot show the space the prompt ends in.
        real = [line.rstrip() for line in run.stdout.splitlines()]
        subprocess.run(["as", "-o", "lib01.o", "lib01.asm"], cwd=work, check=True)
        listing = set(subprocess.run(["nm", "lib01.o"], cwd=work, check=True,
                                     capture_output=True, text=True).stdout.splitlines())
        printed_lines = set()
        texts = {document: document.read_text() for document in documents}
        for document, text in texts.items():
            samples = console_samples(text)
            files, commands = command_samples(text)
            if not samples and not commands:
                failures.append(f"{document.name} shows no console sample")
            for sample in samples:
                # A page shows the report without the prompt; a console shows all four lines.
                if not 3 <= len(sample) <= len(real) or not all(map(matches, sample, real)):
                    failures.append(f"{document.name} shows {sample}, the tool prints {real}")
            for command, shown in commands:
                printed = run_command(tool, command, files, work)
                printed_lines.update(printed)
                if len(shown) != len(printed) or not all(map(matches, shown, printed)):
                    failures.append(f"{document.name} shows {shown} for '{command}', the tool "
                                    f"prints {printed}")
            for symbol in re.findall(r"^\s*([0-9a-f]{16} a \w+)\s*$", text, re.MULTILINE):
                if symbol not in listing:
                    failures.append(f"{document.name} shows '{symbol}', which nm does not list")
        # What one document's sample printed may be quoted by another.
        for document, text in texts.items():
            check_quoted_forms(document, text, printed_lines, failures)
    for failure in failures:
        print(f"FAILED: {failure}")
    if not failures:
        print(f"passed: the console samples of {len(documents)} documents match the tool")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
