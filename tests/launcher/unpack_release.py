#!/usr/bin/env python3
"""unpack_release.py PACKAGE DEST: unpacks a release package's top folder as DEST, with the
entries' permission bits, as a player's unzip tool would."""
import os
import shutil
import sys
import zipfile

package, dest = sys.argv[1], sys.argv[2]
shutil.rmtree(dest, ignore_errors=True)
work = dest + ".tmp"
shutil.rmtree(work, ignore_errors=True)
with zipfile.ZipFile(package) as z:
    for info in z.infolist():
        top, _, rest = info.filename.partition("/")
        if not rest:
            continue
        path = os.path.join(work, *rest.rstrip("/").split("/"))
        if info.is_dir():
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with z.open(info) as source, open(path, "wb") as target:
            shutil.copyfileobj(source, target)
        mode = (info.external_attr >> 16) & 0o777
        if mode:
            os.chmod(path, mode)
os.rename(work, dest)
