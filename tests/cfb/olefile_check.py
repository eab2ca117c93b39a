#!/usr/bin/python3
"""Checks a compound file against a manifest with olefile, an independent reader.

Usage: olefile_check.py FILE MANIFEST.json

The manifest lists every entry: {"header_clsid": hex, "entries": [{"path": [...],
"type": "root"|"storage"|"stream", "clsid": hex, "size": n, "content_file": path,
"content_offset": n}]}. A stream's expected content is size bytes of content_file
from content_offset, with zeros where the file ends early (no content_file: all
zeros). Prints one line per problem, then "olefile: OK" or "olefile: N problems".
"""
import json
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


def main():
    path, manifest_path = sys.argv[1], sys.argv[2]
    with open(manifest_path, encoding="utf-8") as f:
        manifest = json.load(f)
    problems = []
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_FATAL)
    # AAF files carry a class id in the header, which olefile flags.
    header_clsid_set = any(int(c, 16) for c in manifest["header_clsid"])
    for exc_type, message in ole.parsing_issues:
        if header_clsid_set and message == "incorrect CLSID in OLE header":
            continue
        problems.append("defect: %s: %s" % (exc_type.__name__, message))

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
    ole.close()

    for p in problems:
        print(p)
    print("olefile: OK" if not problems else "olefile: %d problems" % len(problems))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
