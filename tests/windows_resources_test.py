#!/usr/bin/env python3
"""Reads the hardening flags, the manifest and the version resource back from the built
tervox.exe.

Usage: windows_resources_test.py TERVOX_EXE VERSION
"""

import sys
import xml.etree.ElementTree as ElementTree

import pefile

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
MANIFEST_TYPE = pefile.RESOURCE_TYPE["RT_MANIFEST"]
# Windows Vista, and every Windows from it to 11 as the manifest names them.
MINIMUM_WINDOWS = (6, 0)
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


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
        # The manifest names the processor the executable is for.
        machine = pefile.MACHINE_TYPE[executable.FILE_HEADER.Machine]
        architecture = {"IMAGE_FILE_MACHINE_I386": "x86",
                        "IMAGE_FILE_MACHINE_AMD64": "amd64"}.get(machine)
        identity = root.find(f"{{{ASM_V1}}}assemblyIdentity")
        named = identity.get("processorArchitecture") if identity is not None else None
        if named != architecture:
            failures.append(f"the manifest names {named}, the executable is {machine}")
        supported = {element.get("Id") for element in root.iter()
                     if element.tag.endswith("supportedOS")}
        if supported != SUPPORTED_OS:
            failures.append(f"the manifest's supported systems {sorted(supported)}")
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
    header = executable.OPTIONAL_HEADER
    versions = [(header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion),
                (header.MajorSubsystemVersion, header.MinorSubsystemVersion)]
    if versions != [MINIMUM_WINDOWS] * 2:
        failures.append(f"the PE header's OS and subsystem versions are {versions}, "
                        f"expected {MINIMUM_WINDOWS}")
    if not executable.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS[
            "IMAGE_FILE_LARGE_ADDRESS_AWARE"]:
        failures.append("the executable is not large-address-aware")
    characteristics = header.DllCharacteristics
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
