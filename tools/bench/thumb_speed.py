#!/usr/bin/env python3
"""runtime_speed.py for Thumb: the same programs, built for the guest in Thumb state, against
native and qemu-arm. Jump tables are turned off, since Thumb table dispatch is not translated.

usage: thumb_speed.py [the options and programs of runtime_speed.py]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runtime_speed  # noqa: E402

GUEST = ["-mthumb", "-fno-jump-tables"]
_sh = runtime_speed.sh


def sh(cmd, **kw):
    # Only the guest compile names -marm; the rest of the pipeline is unchanged.
    if cmd and cmd[0] == "arm-none-eabi-gcc" and "-marm" in cmd:
        i = cmd.index("-marm")
        cmd = cmd[:i] + GUEST + cmd[i + 1:]
    return _sh(cmd, **kw)


if __name__ == "__main__":
    runtime_speed.sh = sh
    print("guest in Thumb state: " + " ".join(GUEST))
    runtime_speed.main()
