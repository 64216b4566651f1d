#!/usr/bin/env python3
"""Reads the hardening flags, the manifest and the version resource back from the built
tervox.exe.

Usage: windows_resources_test.py TERVOX_EXE VERSION
"""

import sys
import xml.etree.ElementTree as ElementTree

import pefile

ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
MANIFEST_TYPE = pefile.RESOURCE_TYPE["RT_MANIFEST"]


def manifest_of(executable):
    for resource_type in executable.DIRECTORY_ENTRY_RESOURCE.entries:
        if resource_type.id == MANIFEST_TYPE:
            data = resource_type.directory.entries[0].directory.entries[0].data.struct
            return executable.get_data(data.OffsetToData, data.Size)
    return None


def version_strings(executable):
    strings = {}
    for file_info in getattr(executable, "FileInfo", []):
        for entry in file_info:
            for table in getattr(entry, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in
                                table.entries.items()})
    return strings


def main():
    path, version = sys.argv[1], sys.argv[2]
    executable = pefile.PE(path)
    failures = []
    manifest = manifest_of(executable)
    if manifest is None:
        failures.append("no manifest")
    else:
        root = ElementTree.fromstring(manifest)
        level = root.find(f".//{ASM_V3}requestedExecutionLevel")
        if level is None or level.get("level") != "asInvoker":
            failures.append("the manifest does not ask for asInvoker")
        settings = {element.tag.split("}")[-1]: (element.text or "").strip()
                    for element in root.iter() if element.tag.endswith(("activeCodePage",
                                                                        "longPathAware"))}
        if settings != {"activeCodePage": "UTF-8", "longPathAware": "true"}:
            failures.append(f"manifest settings {settings}")
    expected = {
        "ProductName": "Tervox",
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": "tervox.exe",
        "LegalCopyright": "Copyright (c) 2026 the Tervox developers. MIT licence.",
    }
    strings = version_strings(executable)
    for key, value in expected.items():
        if strings.get(key) != value:
            failures.append(f"{key} is {strings.get(key)!r}, expected {value!r}")
    if not strings.get("FileDescription"):
        failures.append("no FileDescription")
    fixed = executable.VS_FIXEDFILEINFO[0]
    numbers = [int(part) for part in version.split(".")] + [0]
    file_version = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                    fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
    if file_version != numbers:
        failures.append(f"fixed file version {file_version}, expected {numbers}")
    characteristics = executable.OPTIONAL_HEADER.DllCharacteristics
    for flag in ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"):
        if not characteristics & pefile.DLL_CHARACTERISTICS[flag]:
            failures.append(f"{flag} is not set")
    # The stack protector's runtime seeds its guard value from the system's random numbers.
    imports = {(entry.dll.decode().lower(), function.name.decode())
               for entry in executable.DIRECTORY_ENTRY_IMPORT for function in entry.imports
               if function.name}
    if ("advapi32.dll", "CryptGenRandom") not in imports:
        failures.append("no stack protector: CryptGenRandom is not imported")
    if executable.FILE_HEADER.TimeDateStamp != 0:
        failures.append("the PE header carries a build time")
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print(f"passed: manifest and version {version} as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
