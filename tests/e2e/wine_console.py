"""A Windows console under wine, on a pseudo-terminal: what a person at it would see."""

import os
import pty
import re
import select
import subprocess
import time

from harness import expect


def run_on_console(wine, directory, command_line):
    """Runs a command line through the Windows command interpreter, started by the command
    `wine`, on a console of its own (a pseudo-terminal on the host), pressing a key at each
    prompt. Gives the exit status and the console's text, without the terminal's control
    sequences."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(wine + ["cmd", "/c", command_line], cwd=directory,
                               stdin=terminal, stdout=terminal, stderr=terminal)
    os.close(terminal)
    shown = b""
    keys_pressed = 0
    deadline = time.monotonic() + 120
    try:
        # Wine's own helper programs may keep the terminal open after the command has ended, so
        # the end is the command's exit, not the terminal's.
        while True:
            exited = process.poll() is not None
            ready, _, _ = select.select([controller], [], [], 0.2)
            if not ready:
                if exited:
                    break
                expect(time.monotonic() < deadline, f"no end after two minutes: {shown!r}")
                continue
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal is gone
                break
            if not chunk:
                break
            shown += chunk
            # A prompt may arrive in pieces: count the whole ones seen so far.
            if console_text(shown).count("continue") > keys_pressed:
                os.write(controller, b"x")
                keys_pressed += 1
    except AssertionError:
        process.kill()
        process.wait()
        raise
    finally:
        os.close(controller)
    return process.wait(timeout=60), console_text(shown)


def console_text(shown):
    """What a console shows, without the terminal's control sequences. Wine draws each character
    with cursor moves around it, and a space as "erase, move on"."""
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown.replace(b"\x1b[K\x1b[1C", b" "))
    return text.decode("utf-8", "replace")
