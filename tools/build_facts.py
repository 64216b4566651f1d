#!/usr/bin/python3
"""Writes a release's BUILD-FACTS: the Debian packages that own the programs and files its
builds ran and opened, as strace recorded them, each with its version, architecture and the
suite it came from, with the archive state that holds them and one apt-get line that installs
them.

    tools/build_facts.py TITLE CLONE NEEDED TRACE...

TITLE is the first line. CLONE is the folder the release was built in: what the build made
there and beside it is no package's. NEEDED lists the packages the release asks for, one a
line, so that the install line holds those whose files no build opened too (the suite's, the
tracer). Each TRACE is a log of `strace -f -y -e trace=execve,open,openat`. Reads the dpkg
database and apt's package lists of this machine (python3-apt)."""

import os
import re
import sys
from datetime import datetime, timezone

import apt_pkg

TRACED_PATH = re.compile(
    r'(?:execve|open|openat)\((?:(?:AT_FDCWD|\d+)<([^>]*)>, )?"([^"]*)"|= \d+<([^>]*)>$')


def traced_paths(trace):
    """Every absolute path a traced call named or opened; execve's first among them."""
    executed, opened = set(), set()
    with open(trace, encoding="utf-8", errors="surrogateescape") as lines:
        for line in lines:
            for folder, named, result in TRACED_PATH.findall(line):
                if result:
                    opened.add(result)
                elif named.startswith("/"):
                    (executed if "execve(" in line else opened).add(named)
                elif folder:
                    opened.add(os.path.normpath(os.path.join(folder, named)))
    return executed, opened


def interpreter(path):
    """The program a script names on its first line, or None."""
    try:
        with open(path, "rb") as script:
            first = script.readline(256)
    except OSError:
        return None
    words = first[2:].split() if first.startswith(b"#!") else []
    return os.fsdecode(words[0]) if words else None


def links_and_target(path):
    """The path, each link it goes through to the file it names, and that file."""
    chain = [path]
    while os.path.islink(chain[-1]) and len(chain) < 40:
        target = os.readlink(chain[-1])
        chain.append(os.path.normpath(os.path.join(os.path.dirname(chain[-1]), target)))
    chain.append(os.path.realpath(path))
    return chain


def other_spelling(path):
    """/usr/lib/x for /lib/x and back: the dpkg database names a file as its package does."""
    for top in ("bin", "sbin", "lib", "lib32", "lib64", "libx32"):
        if path.startswith(f"/{top}/"):
            return "/usr" + path
        if path.startswith(f"/usr/{top}/"):
            return path[4:]
    return path


def file_owners(native):
    """Every file the dpkg database lists, with the packages that hold it. A file that several
    architectures of one package share is the same in each, so the build machine's is named."""
    info = "/var/lib/dpkg/info"
    owners = {}
    for name in os.listdir(info):
        package, kind = os.path.splitext(name)
        # dpkg-shlibdeps reads the symbols and shlibs files of the libraries a program uses.
        if kind in (".symbols", ".shlibs"):
            owners.setdefault(os.path.join(info, name), set()).add(package)
        elif kind == ".list":
            with open(os.path.join(info, name), encoding="utf-8",
                      errors="surrogateescape") as listed:
                for path in listed.read().splitlines():
                    owners.setdefault(path, set()).add(package)
    for path, packages in owners.items():
        shared = {package.split(":")[0] for package in packages if package.endswith(f":{native}")}
        owners[path] = {package for package in packages
                        if package.split(":")[0] not in shared or package.endswith(f":{native}")}
    return owners


def owners_of(path, owners):
    found = set()
    for step in links_and_target(path):
        if os.path.isfile(step):
            found |= owners.get(step, set()) | owners.get(other_spelling(step), set())
    return found


def release_file(package_file):
    """The Release (or InRelease) file beside a package list, or None."""
    folder, name = os.path.split(package_file.filename)
    head = re.match(r"(.*_dists_.+?)_(?:[^_]+_binary-|binary-)", name)
    for release in ("InRelease", "Release"):
        path = head and os.path.join(folder, f"{head.group(1)}_{release}")
        if path and os.path.exists(path):
            return path
    return None


def release_date(path):
    with open(path, encoding="utf-8", errors="replace") as release:
        for line in release:
            if line.startswith("Date:"):
                return datetime.strptime(line[5:].strip(), "%a, %d %b %Y %H:%M:%S %Z").replace(
                    tzinfo=timezone.utc)
    return None


def origin(version):
    """Where the installed version comes from: the first package list that holds it."""
    for package_file, _ in version.file_list:
        if package_file.archive != "now":
            return package_file
    return None


def installed(cache, name):
    """The installed package a name stands for, a virtual one's provider included, or None."""
    package = cache[name] if name in cache else None
    if package is not None and package.current_ver is None:
        providers = [version.parent_pkg for _, _, version in package.provides_list
                     if version.parent_pkg.current_ver == version]
        package = providers[0] if providers else None
    return package if package is not None and package.current_ver else None


def describe(package, sources, suites):
    """A package's line: name, version and where that version came from."""
    version = package.current_ver
    source = origin(version)
    if source is None:
        where = ("NOT IN THE PACKAGE LISTS: not from Debian's archive of the dates below, but an"
                 " older version or from elsewhere")
    elif source.origin != "Debian":
        where = f"NOT FROM DEBIAN: {source.origin or source.site} {source.archive}"
    else:
        where = f"Debian {source.codename}/{source.component}"
        index = sources.find_index(source)
        release = release_file(source)
        if index and release:
            uri = index.archive_uri("").rstrip("/")
            suites[f"deb {uri} {source.codename} {source.component}"] = release_date(release)
    return f"  {package.get_fullname(True)} {version.ver_str}  ({where})"


def main():
    title, clone, needed, traces = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    executed, opened = set(), set()
    for trace in traces:
        more_executed, more_opened = traced_paths(trace)
        executed |= more_executed
        opened |= more_opened
    executed |= {program for program in map(interpreter, executed) if program}

    apt_pkg.init()
    cache = apt_pkg.Cache(None)
    sources = apt_pkg.SourceList()
    sources.read_main_list()
    native = apt_pkg.config.find("APT::Architecture")
    owners = file_owners(native)
    shaping = {}
    for path in executed | opened:
        for name in owners_of(path, owners):
            shaping[cache[name].get_fullname(True)] = cache[name]
    outside = sorted(path for path in executed if os.path.isfile(path) and
                     not owners_of(path, owners) and
                     not os.path.realpath(path).startswith(os.path.dirname(clone) + "/"))
    with open(needed, encoding="utf-8") as names:
        asked = names.read().split()
    absent = [name for name in asked if installed(cache, name) is None]
    if absent:
        sys.exit(f"not installed, though the release needs them: {' '.join(absent)}")
    also = {package.get_fullname(True): package
            for package in (installed(cache, name) for name in asked)}
    also = {name: package for name, package in also.items() if name not in shaping}

    suites = {}
    rows = [describe(shaping[name], sources, suites) for name in sorted(shaping)]
    more_rows = [describe(also[name], sources, suites) for name in sorted(also)]
    print(title)
    print(f"Built on Debian {open('/etc/debian_version').read().strip()} ({native}).")
    print(f"The {len(rows)} packages that own the programs and files the builds ran and opened:")
    print("\n".join(rows))
    print(f"The {len(more_rows)} more the release asks for, though no build opened their files"
          " (the DEB's suite runs, the trace):")
    print("\n".join(more_rows))
    if outside:
        print(f"NOT FROM ANY PACKAGE: {len(outside)} programs the builds ran:")
        print("\n".join(f"  {path}" for path in outside))
    print("Debian's archive held every version above that comes from it on these dates; the"
          " archive's suites, each with its Release date:")
    for suite, date in sorted(suites.items()):
        print(f"  {suite}  ({date:%Y-%m-%d %H:%M:%S} UTC)" if date else f"  {suite}  (no date)")
    print("All of them, as one install line:")
    print("  apt-get install --no-install-recommends --allow-downgrades " +
          " ".join(f"{package.get_fullname(True)}={package.current_ver.ver_str}"
                   for _, package in sorted({**shaping, **also}.items())))


if __name__ == "__main__":
    main()
