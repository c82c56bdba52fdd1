#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into corpus/<target>/.

Run from the fuzz folder; the seeds are committed, so this is only needed
when they are to be made again."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(pid, data):
    """DLE, id, size, data, checksum, DLE ETX; every DLE after the id doubled."""
    body = bytes([len(data)]) + bytes(data)
    cs = (-(pid + sum(body))) & 0xFF
    body += bytes([cs])
    stuffed = body.replace(b"\x10", b"\x10\x10")
    return bytes([0x10, pid]) + stuffed + b"\x10\x03"


def semis(deg):
    return int(deg * 2**31 / 180)


def waypoint(ident, lat, lon, comment):
    return (ident.ljust(6).encode() + struct.pack("<iiI", semis(lat), semis(lon), 146496437)
            + comment.ljust(40).encode())


def track(lat, lon, new):
    return struct.pack("<iiIB", semis(lat), semis(lon), 146496437, new)


def product():
    return struct.pack("<Hh", 41, 230) + b"GPS 45 Software Version 2.30\x00"


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


done = frame(0x0C, [7, 0])
wpt = frame(0x23, waypoint("ALPHA", 51.477, -0.0147, "FIRST"))
trk = frame(0x22, track(40.1775, -105.0895, 1)) + frame(0x22, track(40.18, -105.09, 0))
route = (frame(0x1B, [3, 0]) + frame(0x1D, b"\x01" + b"ROUTE ONE".ljust(20))
         + frame(0x1E, waypoint("ALPHA", 51.477, -0.0147, ""))
         + frame(0x1E, waypoint("BETA", -33.859, 151.214, "")) + frame(0x0C, [4, 0]))
prox = frame(0x13, waypoint("ALPHA", 51.477, -0.0147, "") + struct.pack("<f", 1852.0)) + frame(0x0C, [3, 0])
clock = frame(0x0E, [2, 5, 0xC9, 0x07, 14, 0, 3, 9])
position = frame(0x11, struct.pack("<dd", 0.8985, -0.0003))
prod = frame(0xFF, product())
array = frame(0xFD, b"P\x00\x00L\x01\x00A\x0a\x00A\x64\x00D\x64\x00A\xc8\x00D\xc9\x00A\x2d\x01D\x2c\x01")

put("link", "frames", bytes([0, 100]) + wpt + trk + route + prox + clock + position + prod + done)
put("link", "bad_checksum", bytes([0, 5]) + wpt[:-3] + bytes([wpt[-3] ^ 1]) + wpt[-2:])
put("link", "transfer_waypoints", bytes([1, 100]) + frame(0x1B, [1, 0]) + wpt + done)
put("link", "transfer_route", bytes([1, 47]) + route)
put("link", "transfer_track", bytes([1, 100]) + frame(0x1B, [2, 0]) + trk + frame(0x0C, [6, 0]))
put("link", "transfer_noise", bytes([1, 100]) + b"\x10\x10\x03\x00garbage\x10" + frame(0x77, [1, 2, 3]) + done)
put("link", "run_all", bytes([2, 0x7E]) + prod + array + prox + prod + route + clock
    + frame(0x1B, [2, 0]) + trk + frame(0x0C, [6, 0]) + frame(0x1B, [1, 0]) + wpt + done)
put("link", "run_product", bytes([2, 0x40]) + prod + frame(0x1B, [1, 0]) + wpt + done)

exchange = (
    "\nD  100\tWGS 84\n"
    "\nW  ALPHA  N51 28.6400 W000 00.8800 Wed Feb 05 14:03:09 1997 FIRST\n"
    "\nW  BETA   S33 51.5400 E151 12.8400 Wed Feb 05 14:03:09 1997 \n"
    "\nW  GAMMA  N40 10.6500 W105 05.3720 Thu Mar 06 01:02:03 1997 THIRD ONE\n"
    "Route Data\n"
    "R  01 ROUTE ONE\n"
    "WR ALPHA \n"
    "WR BETA  \n"
    "\nE  01  End of Route data\n"
    "Route Data\n"
    "R  02 BACK\n"
    "WR GAMMA \n"
    "WR ALPHA \n"
    "\nE  02  End of Route data\n"
    "\nP  ALPHA  01.5 alarm nm\n"
    "\nP  GAMMA  12.0 alarm nm\n"
    "T  N51 28.6400 W000 00.8800 Wed Feb 05 14:03:09 1997\n"
    "T  N51 28.7000 W000 00.9000 Wed Feb 05 14:04:09 1997\n")
put("exchange", "full", exchange.encode())
put("exchange", "datum_47", exchange.replace("D  100\tWGS 84", "D  47\tEuropean 1950").encode())
put("exchange", "waypoints_only", ("\nD  100\tWGS 84\n"
    "\nW  ALPHA  N51 28.6400 W000 00.8800 Wed Feb 05 14:03:09 1997 FIRST\n").encode())
put("exchange", "tracks_only", ("T  N51 28.6400 W000 00.8800 Wed Feb 05 14:03:09 1997\n"
    "T  S01 00.0000 E179 59.9990 Fri Dec 31 23:59:59 1999\n").encode())
put("exchange", "long_line", ("W  " + "X" * 300 + "\n").encode())

# corpus/odb/ holds "wypts.odb" as the program's own -J wrote it for
# corpus/exchange/full, and two cut-short copies of it.

for name, args in [("usage", ""), ("convert", "-X47 in.txt out.txt"), ("convert_stdout", "-x5 in.txt"),
                   ("export", "-J in.txt"), ("export_file", "-J in.txt db.odb"), ("list", "-Q"),
                   ("datums", "-L"), ("download", "-W -T -R out.txt"), ("upload", "-U in.txt"),
                   ("nmea", "-N"), ("plotter", "-Y in.txt"), ("datum", "-D47 -W out.txt"),
                   ("both", "-U -W in.txt"), ("off", "-O"), ("path_like", "/w /t x.txt")]:
    put("command_line", name, args.encode())

# Exchange files at the table limits: a route of 31 waypoints (one too many),
# 21 routes, 10 proximity waypoints, 20 routes never closed.
def seed_ident(i):
    a = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return ("W" + a[i // 676 % 26] + a[i // 26 % 26] + a[i % 26]).ljust(6)


def seed_w(i):
    return "\nW  %s N%02d %02d.%04d E%03d %02d.%04d Wed Feb 05 14:03:09 1997 C%d\n" % (
        seed_ident(i), i % 80, i % 60, i, i % 170, (i * 7) % 60, i, i)


limit_head = "\nD  100\tWGS 84\n" + "".join(seed_w(i) for i in range(40))
put("exchange", "route_31_points", (limit_head + "Route Data\nR  01 LONG\n"
    + "".join("WR %s\n" % seed_ident(i) for i in range(31)) + "\nE  01  End of Route data\n").encode())
put("exchange", "routes_21", (limit_head + "".join(
    "Route Data\nR  %02d X\nWR %s\n\nE  %02d  End of Route data\n" % (n, seed_ident(n), n)
    for n in range(1, 22))).encode())
put("exchange", "proximity_10", (limit_head + "".join(
    "\nP  %s 01.5 alarm nm\n" % seed_ident(i) for i in range(10))).encode())
put("exchange", "routes_open", (limit_head + "".join(
    "Route Data\nR  %02d X\nWR %s\n" % (n, seed_ident(n)) for n in range(1, 21))).encode())

# GPX files: every element the reader knows, self-closing track points, GPX
# 1.0, and broken ones (a tag left open, a bad number, a DOCTYPE).
GPX11 = ('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="seed" '
         'xmlns="http://www.topografix.com/GPX/1/1" '
         'xmlns:gpxx="http://www.garmin.com/xmlschemas/GpxExtensions/v3" '
         'xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">\n')
full_gpx = (GPX11 + '<wpt lat="51.477" lon="-0.0147"><ele>12.5</ele><time>1997-02-05T14:03:09Z</time>'
            '<name>ALPHA</name><cmt>FIRST &amp; ONLY</cmt><sym>Flag, Blue</sym><extensions>'
            '<gpxx:WaypointExtension><gpxx:Proximity>500</gpxx:Proximity><gpxx:Temperature>3.5'
            '</gpxx:Temperature><gpxx:Depth>2</gpxx:Depth><gpxx:DisplayMode>SymbolAndName</gpxx:DisplayMode>'
            '<gpxx:Categories><gpxx:Category>Category 3</gpxx:Category></gpxx:Categories><gpxx:Address>'
            '<gpxx:StreetAddress>1 High St</gpxx:StreetAddress><gpxx:City>Town</gpxx:City><gpxx:State>S'
            '</gpxx:State><gpxx:Country>UK</gpxx:Country></gpxx:Address></gpxx:WaypointExtension>'
            '</extensions></wpt>\n'
            '<rte><name>ROUTE ONE</name><number>3</number><rtept lat="51.477" lon="-0.0147"><name>ALPHA</name>'
            '</rtept><rtept lat="-33.859" lon="151.214"><name>BETA</name></rtept></rte>\n'
            '<trk><name>WALK</name><extensions><gpxx:TrackExtension><gpxx:DisplayColor>Red</gpxx:DisplayColor>'
            '</gpxx:TrackExtension></extensions><trkseg>\n'
            '<trkpt lat="40.1775" lon="-105.0895"><ele>1600</ele><time>2024-05-01T10:00:00Z</time><extensions>'
            '<gpxtpx:TrackPointExtension><gpxtpx:atemp>21</gpxtpx:atemp><gpxtpx:hr>90</gpxtpx:hr>'
            '<gpxtpx:cad>80</gpxtpx:cad></gpxtpx:TrackPointExtension></extensions></trkpt>\n'
            '<trkpt lat="40.18" lon="-105.09"/>\n</trkseg><trkseg><trkpt lat="40.19" lon="-105.1"/>'
            '</trkseg></trk>\n</gpx>\n')
put("gpx", "full", full_gpx.encode())
put("gpx", "self_closing_points", (GPX11 + "<trk><trkseg>\n" + "".join(
    '<trkpt lat="51.%04d" lon="-0.%04d"/>\n' % (i, i) for i in range(50)) + "</trkseg></trk></gpx>\n").encode())
put("gpx", "gpx_1_0", ('<gpx version="1.0" xmlns="http://www.topografix.com/GPX/1/0"><wpt lat="1" lon="2">'
                       '<name>A</name></wpt><trk><trkseg><trkpt lat="3" lon="4"><ele>5</ele></trkpt>'
                       '</trkseg></trk></gpx>\n').encode())
put("gpx", "tag_left_open", (GPX11 + '<trk><trkseg><trkpt lat="1" lon="1">\n').encode())
put("gpx", "bad_latitude", (GPX11 + '<wpt lat="91" lon="1"/></gpx>\n').encode())
put("gpx", "doctype", b'<!DOCTYPE gpx [<!ENTITY a "b">]><gpx xmlns="http://www.topografix.com/GPX/1/1"/>\n')
