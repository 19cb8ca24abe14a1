#!/usr/bin/env python3
"""Writes a zip whose bytes depend only on its entries.

    make-zip.py OUTPUT.zip EPOCH NAME=FILE...

Entries go in the order given, each dated EPOCH (seconds, UTC; the zip's
two-second DOS time), with no owner, no extended time fields and fixed
permissions (0755 for .exe, 0644 else).
"""
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    output, epoch, entries = argv[1], int(argv[2]), argv[3:]
    # The DOS time of a zip starts in 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(output, "w") as archive:
        for entry in entries:
            name, sep, path = entry.partition("=")
            if not sep or not name or not path:
                sys.exit(f"make-zip.py: not NAME=FILE: {entry}")
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the permissions below count
            mode = 0o755 if name.endswith(".exe") else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


if __name__ == "__main__":
    main(sys.argv)
