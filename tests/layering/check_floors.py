#!/usr/bin/env python3
"""Fails when a file of src/ includes a header of a floor it may not use,
or when a floor other than layouts holds a codec of a record layout.

src/floors.txt lists each folder and the folders below it that it may use;
a folder may include its own headers, those of the folders it lists, and
(through them) of everything they may use in turn.  A folder that the list
does not name, or a cycle in the list, fails the check too.

Every record layout has one codec, in layouts: a function of another folder
that bears the name of one of the codecs layouts declares (decode_waypoint,
encode_route_header...), or a D number in its name (decode_d100,
d300_packet), is a second codec of a layout and fails the check.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)
CODEC_DECLARED = re.compile(r'\b((?:decode|encode)_[a-z0-9_]+)\s*\(')
# A function defined at the start of a line (its return type first), not a
# call or a declaration.
DEFINED = re.compile(r'^[A-Za-z_][\w:<>,* &]*?\b([A-Za-z_]\w*)\s*\([^;]*$')
D_NUMBER = re.compile(r'(?:^|_)d[1-9]\d\d(?:_|$)')
CODEC_FLOOR = "layouts"


def codec_names(src):
    names = set()
    for f in (src / CODEC_FLOOR).glob("*.h") if (src / CODEC_FLOOR).is_dir() else []:
        names |= set(CODEC_DECLARED.findall(f.read_text()))
    return names


def second_codecs(src, folder, files, names):
    faults = []
    if folder.name == CODEC_FLOOR:
        return faults
    for f in files:
        for n, line in enumerate(f.read_text().splitlines(), 1):
            m = DEFINED.match(line)
            if m and (m.group(1) in names or D_NUMBER.search(m.group(1))):
                faults.append(f"src/{folder.name}/{f.name}:{n}: defines {m.group(1)}, a second codec of a "
                              f"layout (every layout's codec is in {CODEC_FLOOR}/)")
    return faults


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
    names = codec_names(src)
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        files = sorted(list(folder.glob("*.h")) + list(folder.glob("*.cpp")))
        if not files:
            continue
        if folder.name not in floors:
            faults.append(f"src/{folder.name}: not a floor of src/floors.txt")
            continue
        faults += second_codecs(src, folder, files, names)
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
    """The check itself: a tree with an upward include must fail it, and so
    must one with a second codec of a layout; the same tree without either
    must pass."""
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
        (src / "link" / "frame.cpp").write_text('#include "ground/ending.h"\n')
        (src / "floors.txt").write_text("ground:\nlayouts:\nlink: ground layouts\ndriver: link\n")
        (src / "layouts").mkdir()
        (src / "layouts" / "codecs.h").write_text("decoded<waypoint> decode_waypoint(layout l, byte_view d);\n")
        (src / "layouts" / "waypoints.cpp").write_text("decoded<waypoint> decode_waypoint(layout l, byte_view d) {\n}\n")
        (src / "link" / "records.cpp").write_text("// calls decode_waypoint(l, d) and d100_packet(w);\n"
                                                  "packet waypoint_packet(const link& k) {\n"
                                                  "  return d100_packet(w);\n}\n")
        if main(src) != 0:
            print("self test: a tree whose layouts hold the only codec was refused")
            return 1
        for second in ("packet d100_packet(const waypoint& w) {\n}\n",
                       "model::waypoint decode_waypoint(const uint8_t* frame,\n    const uint8_t* end) {\n}\n",
                       "model::route decode_d201(const received& r) {\n}\n"):
            (src / "link" / "classic.cpp").write_text(second)
            if main(src) == 0:
                print("self test: a second codec of a layout passed: " + second.splitlines()[0])
                return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--self-test":
        sys.exit(self_test())
    sys.exit(main(sys.argv[1]))
