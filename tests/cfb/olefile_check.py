#!/usr/bin/python3
"""Checks a compound file against a manifest with olefile, an independent reader.

Usage: olefile_check.py FILE MANIFEST.json

The manifest lists every entry: {"header_clsid": hex, "entries": [{"path": [...],
"type": "root"|"storage"|"stream", "clsid": hex, "size": n, "content_file": path,
"content_offset": n}]}. A stream's expected content is size bytes of content_file
from content_offset, with zeros where the file ends early (no content_file: all
zeros). Every stream is read before olefile's list of problems is looked at:
olefile finds mini-stream and size faults only while reading. Then the header
fields olefile read are checked against the file's size and the manifest.
Prints one line per problem, then "olefile: OK" or "olefile: N problems".
"""
import json
import os
import sys

import olefile

CHUNK = 1 << 20


def expected_chunks(entry):
    size = entry["size"]
    path = entry.get("content_file")
    src = open(path, "rb") if path else None
    try:
        if src:
            src.seek(entry.get("content_offset", 0))
        left = size
        while left > 0:
            want = min(left, CHUNK)
            data = src.read(want) if src else b""
            yield data + bytes(want - len(data))
            left -= want
    finally:
        if src:
            src.close()


def check_stream(ole, entry, problems):
    name = "/".join(entry["path"])
    actual_size = ole.get_size(entry["path"])
    if actual_size != entry["size"]:
        problems.append("%s: size %d, expected %d" % (name, actual_size, entry["size"]))
        return
    with ole.openstream(entry["path"]) as stream:
        offset = 0
        for want in expected_chunks(entry):
            got = stream.read(len(want))
            if got != want:
                problems.append("%s: content differs in the MiB at offset %d" % (name, offset))
                return
            offset += len(want)
        if stream.read(1):
            problems.append("%s: longer than expected" % name)


def ceil_div(a, b):
    return (a + b - 1) // b


def check_header(ole, file_size, manifest, problems):
    """The header fields as olefile read them, against a file of file_size
    bytes holding the manifest's entries (version 3: 512-byte sectors,
    version 4: 4096-byte sectors)."""
    if ole.dll_version not in (3, 4):
        problems.append("header dll_version: %d" % ole.dll_version)
        return
    sector = 512 if ole.dll_version == 3 else 4096
    small = [e["size"] for e in manifest["entries"]
             if e["type"] == "stream" and e["size"] < 4096]
    mini_sectors = sum(ceil_div(size, 64) for size in small)
    sectors = file_size // sector - 1
    ids_per_sector = sector // 4
    fat = ceil_div(sectors, ids_per_sector)  # the allocation table covers every sector
    dir_sectors = ceil_div(len(manifest["entries"]) * 128, sector)
    expected = {
        "byte_order": 0xFFFE,
        "minor_version": 0x3E,
        "sector_shift": 9 if sector == 512 else 12,
        "mini_sector_shift": 6,
        "mini_stream_cutoff_size": 4096,
        # Version 3 files leave the count of directory sectors at 0.
        "num_dir_sectors": 0 if sector == 512 else dir_sectors,
        "transaction_signature_number": 0,
        "num_fat_sectors": fat,
        "num_difat_sectors": max(0, ceil_div(fat - 109, ids_per_sector - 1)),
        "num_mini_fat_sectors": ceil_div(mini_sectors * 4, sector),
    }
    if mini_sectors == 0:
        expected["first_mini_fat_sector"] = olefile.ENDOFCHAIN
    if fat <= 109:
        expected["first_difat_sector"] = olefile.ENDOFCHAIN
    for field, value in expected.items():
        got = getattr(ole, field)
        if got != value:
            problems.append("header %s: %d, expected %d" % (field, got, value))
    if file_size % sector:
        problems.append("file size %d is not whole sectors" % file_size)
    if ole.root.size != mini_sectors * 64:
        problems.append("mini stream size %d, expected %d" % (ole.root.size, mini_sectors * 64))


def main():
    path, manifest_path = sys.argv[1], sys.argv[2]
    with open(manifest_path, encoding="utf-8") as f:
        manifest = json.load(f)
    problems = []
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_FATAL)
    clsid = lambda hex_text: olefile.olefile._clsid(bytes.fromhex(hex_text))
    if ole.header_clsid != clsid(manifest["header_clsid"]):
        problems.append("header CLSID %s" % ole.header_clsid)

    listed = {tuple(p) for p in ole.listdir(streams=True, storages=True)}
    wanted = {tuple(e["path"]) for e in manifest["entries"] if e["type"] != "root"}
    for p in sorted(listed - wanted):
        problems.append("unexpected entry %s" % "/".join(p))
    for p in sorted(wanted - listed):
        problems.append("missing entry %s" % "/".join(p))

    kinds = {"storage": olefile.STGTY_STORAGE, "stream": olefile.STGTY_STREAM}
    for entry in manifest["entries"]:
        name = "/".join(entry["path"])
        if entry["type"] == "root":
            if ole.root.clsid != clsid(entry["clsid"]):
                problems.append("root CLSID %s" % ole.root.clsid)
            continue
        if tuple(entry["path"]) not in listed:
            continue
        if ole.get_type(entry["path"]) != kinds[entry["type"]]:
            problems.append("%s: wrong type" % name)
            continue
        if ole.getclsid(entry["path"]) != clsid(entry["clsid"]):
            problems.append("%s: CLSID %s" % (name, ole.getclsid(entry["path"])))
        if entry["type"] == "stream":
            check_stream(ole, entry, problems)

    # AAF files carry a class id in the header, which olefile flags.
    header_clsid_set = any(int(c, 16) for c in manifest["header_clsid"])
    for exc_type, message in ole.parsing_issues:
        if header_clsid_set and message == "incorrect CLSID in OLE header":
            continue
        problems.append("defect: %s: %s" % (exc_type.__name__, message))
    check_header(ole, os.path.getsize(path), manifest, problems)
    ole.close()

    for p in problems:
        print(p)
    print("olefile: OK" if not problems else "olefile: %d problems" % len(problems))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
