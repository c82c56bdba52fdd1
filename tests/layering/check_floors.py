#!/usr/bin/env python3
"""Fails when a file of src/ includes a header of a floor it may not use.

src/floors.txt lists each folder and the folders below it that it may use;
a folder may include its own headers, those of the folders it lists, and
(through them) of everything they may use in turn.  A folder that the list
does not name, or a cycle in the list, fails the check too.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)


def read_floors(path):
    floors = {}
    for line in path.read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, _, below = line.partition(":")
        floors[name.strip()] = below.split()
    return floors


def reachable(floors, name, seen=()):
    if name in seen:
        raise ValueError("cycle through " + " -> ".join(seen + (name,)))
    found = set()
    for below in floors.get(name, []):
        if below not in floors:
            raise ValueError(f"{name} lists {below}, which is no floor")
        found |= {below} | reachable(floors, below, seen + (name,))
    return found


def main(src):
    src = pathlib.Path(src)
    floors = read_floors(src / "floors.txt")
    faults = []
    try:
        allowed = {name: reachable(floors, name) | {name} for name in floors}
    except ValueError as e:
        print(f"src/floors.txt: {e}")
        return 1
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        files = sorted(list(folder.glob("*.h")) + list(folder.glob("*.cpp")))
        if not files:
            continue
        if folder.name not in floors:
            faults.append(f"src/{folder.name}: not a floor of src/floors.txt")
            continue
        for f in files:
            for n, line in enumerate(f.read_text().splitlines(), 1):
                m = INCLUDE.match(line)
                if m and m.group(1) not in allowed[folder.name]:
                    faults.append(f"src/{folder.name}/{f.name}:{n}: includes {m.group(1)}/, "
                                  f"a floor that {folder.name} may not use")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def self_test():
    """The check itself: a tree with an upward include must fail it, the
    same tree without it must pass."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp)
        (src / "floors.txt").write_text("ground:\nlink: ground\ndriver: link\n")
        for name in ("ground", "link", "driver"):
            (src / name).mkdir()
        (src / "ground" / "ending.h").write_text("#pragma once\n")
        (src / "link" / "frame.cpp").write_text('#include "ground/ending.h"\n')
        (src / "driver" / "main.cpp").write_text('#include "link/frame.h"\n#include "ground/ending.h"\n')
        if main(src) != 0:
            print("self test: a tree that keeps its floors was refused")
            return 1
        (src / "link" / "frame.cpp").write_text('#include "driver/options.h"\n')
        if main(src) == 0:
            print("self test: an upward include passed")
            return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--self-test":
        sys.exit(self_test())
    sys.exit(main(sys.argv[1]))
