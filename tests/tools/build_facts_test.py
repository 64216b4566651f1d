#!/usr/bin/env python3
"""Checks which packages tools/build_facts.py finds in a trace: a small trace of this machine's
own files, in the forms strace writes them (a path by another spelling than its package's, a
link, a script's interpreter, a name relative to a folder, a call strace split in two, a
program of no package), against the packages dpkg says own them.

Usage: build_facts_test.py BUILD_FACTS"""

import subprocess
import sys
import tempfile
from pathlib import Path

DEBIAN_PYTHON = "/usr/bin/python3"


def main():
    script = sys.argv[1]
    if subprocess.run([DEBIAN_PYTHON, "-c", "import apt_pkg"], capture_output=True).returncode:
        print("Debian's python3-apt is not installed, which BUILD-FACTS is written with")
        return 77
    multiarch = subprocess.run(
        [DEBIAN_PYTHON, "-c", "import sysconfig; print(sysconfig.get_config_var('MULTIARCH'))"],
        capture_output=True, text=True, check=True).stdout.strip()
    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary)
        clone = folder / "build" / "tervox"
        clone.mkdir(parents=True)
        made = clone / "made-by-the-build"
        made.write_text("#!/usr/bin/perl\n")
        made.chmod(0o755)
        stray = folder / "elsewhere" / "stray-program"
        stray.parent.mkdir()
        stray.write_text("#!/bin/sh\n")
        stray.chmod(0o755)
        # Each row: a line as strace writes it, and the packages it must bring (or, with a
        # leading "!", must not).
        rows = [
            ('1 execve("/usr/bin/ls", ["ls"], 0x1 /* 3 vars */) = 0', ["coreutils"]),
            # /lib/... is /usr/lib/... since /lib became a link; dpkg still names the former.
            (f'2 openat(AT_FDCWD</w>, "/usr/lib/{multiarch}/libc.so.6", O_RDONLY) = 3'
             f'</usr/lib/{multiarch}/libc.so.6>', ["libc6"]),
            # A script the build made runs its interpreter, which no execve shows.
            (f'3 execve("{made}", ["x"], 0x1 /* 3 vars */) = 0', ["perl-base"]),
            # A name relative to a folder's descriptor, in a call strace split in two.
            ('4 openat(5</usr/share/zoneinfo/Etc>, "UTC", O_RDONLY <unfinished ...>', ["tzdata"]),
            ("4 <... openat resumed>) = 6", []),
            # A header every architecture's libc6-dev holds: the build machine's is named.
            ('5 openat(AT_FDCWD</w>, "/usr/include/stdio.h", O_RDONLY) = 3'
             '</usr/include/stdio.h>', ["libc6-dev", "!libc6-dev:arm64", "!libc6-dev:armhf"]),
            ('6 execve("/nonexistent/program", ["p"], 0x1 /* 3 vars */ <unfinished ...>', []),
            # Named below as a program of no package, unlike the one the build made.
            (f'7 execve("{stray}", ["s"], 0x1 /* 3 vars */) = 0', ["dash"]),
        ]
        trace = folder / "1.trace"
        trace.write_text("".join(f"{line}\n" for line, _ in rows))
        needed = folder / "needed"
        needed.write_text("dpkg\n")
        result = subprocess.run([DEBIAN_PYTHON, script, "Title line", str(clone), str(needed),
                                 str(trace)], capture_output=True, text=True,
                                env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"})
        if result.returncode:
            print(f"build_facts.py failed:\n{result.stderr}")
            return 1
        lines = result.stdout.splitlines()
        shaping_end = next(number for number, line in enumerate(lines)
                           if line.startswith("The ") and " more the release asks for" in line)
        shaping = {line.split()[0] for line in lines[3:shaping_end]}
        failures = []
        for line, packages in rows:
            for package in packages:
                if package.startswith("!") and package[1:] in shaping:
                    failures.append(f"{package[1:]} named for: {line}")
                elif not package.startswith("!") and package not in shaping:
                    failures.append(f"{package} missing for: {line}")
        outside = ["NOT FROM ANY PACKAGE: 1 programs the builds ran:", f"  {stray}"]
        if "\n".join(outside) not in result.stdout:
            failures.append(f"not just the stray program is named as no package's:\n"
                            + result.stdout)
        if not any(line.startswith("  dpkg ") for line in lines[shaping_end:]):
            failures.append("dpkg, which the release asks for, is not among the others")
        if not lines[-1].startswith("  apt-get install ") or " coreutils=" not in lines[-1]:
            failures.append(f"no install line with coreutils: {lines[-1]}")
    print("\n".join(failures) or f"{len(rows)} trace lines gave their packages")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
