#!/usr/bin/env python3
"""pe_manifest.py PROGRAM.exe...: checks each program's application manifest (the resource of
type 24, RT_MANIFEST, with id 1, the one the Windows loader reads for a program): Windows 7 to 11
supported, long paths, UTF-8 as the active code page, per-monitor DPI awareness (version 2).
Prints one line per program; exit 1 when a manifest is missing or lacks one of them."""
import struct
import sys
import xml.etree.ElementTree as ET

SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}
SETTINGS = {
    "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}longPathAware": "true",
    "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}activeCodePage": "UTF-8",
    "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware": "true/pm",
    "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness": "PerMonitorV2",
}


def manifest(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if not rsrc_size:
        return None
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<8xIIII", data, table + 40 * i)
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError("address %#x is in no section" % rva)

    root = offset(rsrc_rva)

    def entry(directory, wanted):
        names, ids = struct.unpack_from("<12xHH", data, root + directory)
        for i in range(names + ids):
            key, value = struct.unpack_from("<II", data, root + directory + 16 + 8 * i)
            if wanted is None or key == wanted:
                return value
        return None

    types = entry(0, 24)
    if types is None:
        return None
    names = entry(types & 0x7FFFFFFF, 1)
    if names is None:
        return None
    languages = entry(names & 0x7FFFFFFF, None)
    rva, size = struct.unpack_from("<II", data, root + (languages & 0x7FFFFFFF))
    return data[offset(rva):offset(rva) + size]


def problems(text):
    root = ET.fromstring(text)
    found = []
    ids = {e.get("Id", "").lower() for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")}
    found += ["Windows %s is not supported" % name for guid, name in SUPPORTED_OS.items() if guid not in ids]
    for tag, value in SETTINGS.items():
        got = [(e.text or "").strip() for e in root.iter(tag)]
        if got != [value]:
            found.append("%s is %s, not %s" % (tag.split("}")[1], got or "missing", value))
    return found


bad = 0
for program in sys.argv[1:]:
    text = manifest(open(program, "rb").read())
    found = ["no application manifest"] if text is None else problems(text)
    for problem in found:
        print("FAIL %s: %s" % (program, problem))
    if not found:
        print("%s: manifest for Windows 7 to 11, long paths, UTF-8, per-monitor DPI" % program)
    bad |= bool(found)
sys.exit(bad)
