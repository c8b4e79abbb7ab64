#!/usr/bin/env python3
"""Generates Resources/CatalogData.bin: the sky catalogue file of the slew window.

Usage: generate_catalog_data.py <output.bin> [<reference list.txt>]

The optional second file receives the KStars J2000.0 places of the fast-moving stars that the tests
compare the star section with.

Reads public catalogues from Debian packages, installed by hand only to run this script
(apt-get install stellarium-data kstars-data); nothing reads them at run time:
  - kstars-data, OpenNGC (OpenNGC.kscat): NGC and IC positions and magnitudes; PGC numbers cross-named
    there fill PGC records the Stellarium catalogue lacks;
  - stellarium-data, deep-sky catalogue (nebulae/default/catalog.dat): NGC/IC objects OpenNGC lacks,
    PGC galaxies, Abell (ACO) galaxy clusters and the Messier and Caldwell numbers;
  - stellarium-data, star catalogue (stars/default): the Hipparcos stars (read by
    tools/astronomy/stellarium_catalog.py) and their proper motions (hip_pm.dat);
  - stellarium-data, scripts/common_objects.inc: the Herschel 400 list (NGC numbers);
  - kstars-data, cnames.dat: the constellation centres;
  - kstars-data, stars.dat: the Hipparcos stars at epoch J2000.0 to 0.01s/0.1", an independent list
    that tells which of Stellarium's star places are still near the catalogue epoch, gives the place of
    those that sit too far along their track from it (stellarium_catalog.py), and holds the J2000.0
    places of the fast stars the tests compare with (the optional second output).

Layout (little-endian, fixed records; an object number n is record n of its section):
  deep-sky record, 9 bytes: RA and Dec (int32, mas, J2000), magnitude x 10 (uint8, 255 none);
  Hipparcos record, 18 bytes: RA and Dec (int32, mas, J2000 equator, epoch J1991.25), proper motion in
  RA and Dec (int16 whole + int8 hundredths, mas/yr), magnitude code and parallax code (uint16 each);
  index entry, 2 bytes: NGC n as n, IC n as 7840 + n, in-program deep-sky object k as 60000 + k;
  constellation centre, 8 bytes: RA and Dec (int32, mas, J2000).
A record left empty holds only zero bytes (position 0, 0), which the reader takes as "no data".
"""
import gzip
import math
import os
import re
import sqlite3
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "astronomy"))
import sky_objects  # noqa: E402
import stellarium_catalog as stellarium  # noqa: E402

STELLARIUM_DSO = "/usr/share/stellarium/nebulae/default/catalog.dat"
STELLARIUM_SCRIPTS = "/usr/share/stellarium/scripts/common_objects.inc"
OPEN_NGC = "/usr/share/kstars/OpenNGC.kscat"
KSTARS_CNAMES = "/usr/share/kstars/cnames.dat"

NGC_COUNT, IC_COUNT, HIP_COUNT, PGC_COUNT, ABELL_COUNT = 7840, 5386, 120404, 73197, 4076
DEEP_SKY_OFFSET = 0
HIPPARCOS_OFFSET = 119034
PGC_OFFSET = 2515290
ABELL_OFFSET = 3174063
HERSCHEL_OFFSET = 3249579
MESSIER_OFFSET = 3250379
CALDWELL_OFFSET = 3250599
CONSTELLATION_OFFSET = 3256333
FILE_SIZE = 3257037

MAS_PER_DEGREE = 3600000.0
# Years from the Hipparcos catalogue epoch J1991.25 to J2000.0.
YEARS_1991_TO_2000 = 8.75
# Parallaxes beyond the 16-bit range have codes of their own.
LARGE_PARALLAX_CODES = {65532: 754.81, 65533: 771.64, 65534: 796.92}
IN_PROGRAM_BASE = 60000
# The Caldwell index writes in-program object 20 as this value.
CALDWELL_OBJECT_20 = 60003


def mas(degrees):
    return int(round(degrees * MAS_PER_DEGREE))


def angular_distance(ra1, dec1, ra2, dec2):
    a1, d1, a2, d2 = map(math.radians, (ra1, dec1, ra2, dec2))
    c = math.sin(d1) * math.sin(d2) + math.cos(d1) * math.cos(d2) * math.cos(a1 - a2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


# ---- Sources ----

def read_stellarium_dso():
    """The Stellarium deep-sky catalogue (a gzip'd Qt data stream, format 3.x): one dict per object with
    ra/dec in degrees (J2000), the visual or blue magnitude (None when unknown) and its catalogue numbers."""
    data = gzip.open(STELLARIUM_DSO).read()
    pos = 0

    def u32():
        nonlocal pos
        v = struct.unpack_from(">I", data, pos)[0]
        pos += 4
        return v

    def f64():
        nonlocal pos
        v = struct.unpack_from(">d", data, pos)[0]
        pos += 8
        return v

    def text():
        nonlocal pos
        n = u32()
        if n == 0xFFFFFFFF:
            return ""
        s = data[pos:pos + n].decode("utf-16-be")
        pos += n
        return s

    version, edition = text(), text()
    if not version.startswith("3."):
        sys.exit(f"unexpected Stellarium deep-sky catalogue version {version} {edition}")
    numbers = ["NGC", "IC", "M", "C", "B", "Sh2", "VdB", "RCW", "LDN", "LBN", "Cr", "Mel", "PGC", "UGC"]
    rest = [("Ced", text), ("Arp", u32), ("VV", u32), ("PK", text), ("PNG", text), ("SNRG", text), ("ACO", text),
            ("HCG", text), ("ESO", text), ("VdBH", text), ("DWB", u32), ("Tr", u32), ("St", u32), ("Ru", u32),
            ("VdBHa", u32)]
    out = []
    while pos < len(data):
        u32()  # running number
        ra, dec, bmag, vmag = f64(), f64(), f64(), f64()
        u32()  # type
        text()  # morphological type
        f64(), f64(), u32()  # axes, orientation
        for _ in range(6):  # redshift, parallax, distance and their errors
            f64()
        rec = {"ra": math.degrees(ra) % 360.0, "dec": math.degrees(dec)}
        for key in numbers:
            rec[key] = u32()
        for key, reader in rest:
            rec[key] = reader()
        mag = vmag if vmag < 90 else bmag if bmag < 90 else None
        rec["mag"] = mag
        out.append(rec)
    if pos != len(data):
        sys.exit("Stellarium deep-sky catalogue did not end on a record boundary")
    return out


def read_open_ngc():
    """OpenNGC: {('NGC'|'IC', n): (ra, dec, magnitude)} and {PGC number: (ra, dec, magnitude)}."""
    db = sqlite3.connect(OPEN_NGC)
    objects, pgc = {}, {}
    suffixed = {}
    for ident, ra, dec, mag, long_name in db.execute(
            "select catalog_identifier, ra, dec, magnitude, long_name from cat"):
        m = re.fullmatch(r"(NGC|IC)(\d{4})([A-Z]?)", ident or "")
        if not m or ra is None or dec is None:
            continue
        key = (m[1], int(m[2]))
        value = (ra % 360.0, dec, mag)
        if m[3] == "A":
            suffixed[key] = value
        elif m[3]:
            suffixed.setdefault(key, value)
        else:
            objects[key] = value
        for p in re.findall(r"PGC (\d+)", long_name or ""):
            pgc.setdefault(int(p), value)
    # A number that OpenNGC only splits into components takes its A component.
    for key, value in suffixed.items():
        objects.setdefault(key, value)
    return objects, pgc


def read_herschel_400():
    text = open(STELLARIUM_SCRIPTS, encoding="utf-8").read()
    m = re.search(r"var h400 = \[(.*?)\];", text, re.S)
    numbers = [int(x) for x in m[1].replace("\n", " ").split(",")]
    if len(numbers) != 400:
        sys.exit(f"Herschel 400 list has {len(numbers)} entries")
    return numbers


def read_constellation_centres():
    """KStars' constellation name positions (western culture), by name without spaces, upper case."""
    out = {}
    western = False
    for line in open(KSTARS_CNAMES, encoding="utf-8"):
        if line.startswith("C "):
            western = line.strip() == "C Western"
            continue
        if not western or len(line) < 18:
            continue
        hh, mm, ss = int(line[0:2]), int(line[2:4]), int(line[4:6])
        sign = -1 if line[6] == "-" else 1
        dd, dm, ds = int(line[7:9]), int(line[9:11]), int(line[11:13])
        name = line[17:].strip().replace(" ", "")
        out[name] = (15.0 * (hh + mm / 60.0 + ss / 3600.0), sign * (dd + dm / 60.0 + ds / 3600.0))
    return out


# ---- Records ----

def magnitude_byte(mag):
    if mag is None or mag != mag:
        return 255
    return max(0, min(254, int(round(mag * 10))))


def deep_sky_record(ra, dec, mag):
    return struct.pack("<iiB", mas(ra), mas(dec), magnitude_byte(mag))


def magnitude_code(mag):
    # Codes 6800..6999 carry the magnitudes -2.00..-0.01.
    code = int(round(mag * 100))
    return max(code, -200) + 7000 if code < 0 else min(code, 6799)


def parallax_code(parallax_mas):
    if parallax_mas <= 0:
        return 0
    code = int(round(parallax_mas * 100))
    if code <= 65531:
        return max(code, 1)
    return min(LARGE_PARALLAX_CODES, key=lambda c: abs(LARGE_PARALLAX_CODES[c] - parallax_mas))


def split_motion(mas_per_year):
    hundredths = int(round(mas_per_year * 100))
    whole = int(hundredths / 100)  # toward zero, so both parts share the sign
    return whole, hundredths - whole * 100


def hipparcos_record(star, motion, place):
    """The record of a star whose first component is at place (ra, dec) at J1991.25."""
    pm_ra, pm_dec = motion
    ra, dec = place
    ra_mas, dec_mas = mas(ra), mas(dec)
    if ra_mas == 0 or ra_mas >= 1296000000:
        ra_mas = 1  # 0 marks an empty record; 1 mas is 0 within the catalogue's precision
    if dec_mas == 0:
        dec_mas = 1
    ra_whole, ra_hundredths = split_motion(pm_ra)
    dec_whole, dec_hundredths = split_motion(pm_dec)
    return struct.pack("<iihbhbHH", ra_mas, dec_mas, ra_whole, ra_hundredths, dec_whole, dec_hundredths,
                       magnitude_code(star["mag"] / 1000.0), parallax_code(star["plx"] / 100.0))


def in_program_object(ra, dec):
    """The in-program deep-sky object within 3 degrees of a place (the Coalsack is large), else None."""
    best = None
    for k, row in enumerate(sky_objects.EXTRA_DEEP_SKY):
        dist = angular_distance(ra, dec, row[0] / MAS_PER_DEGREE, row[1] / MAS_PER_DEGREE)
        if dist < 3.0 and (best is None or dist < best[1]):
            best = (k, dist)
    return best[0] if best else None


def list_index(entry, caldwell):
    """Index value of a Messier or Caldwell object from its Stellarium entry."""
    if entry["NGC"]:
        return entry["NGC"]
    if entry["IC"]:
        return NGC_COUNT + entry["IC"]
    k = in_program_object(entry["ra"], entry["dec"])
    if k is None:
        return 0
    if caldwell and k == 20:
        return CALDWELL_OBJECT_20
    if caldwell and k == 3:
        sys.exit("in-program object 3 cannot be written in the Caldwell index")
    return IN_PROGRAM_BASE + k


def report_epochs(stars, motions, decisions):
    """Prints how the star places were judged, and the stars no hypothesis fits."""
    counts = {}
    for d in decisions.values():
        key = d.hypothesis or "no hypothesis by the margin"
        counts[key] = counts.get(key, 0) + 1
    judged = sum(1 for hip in stars
                 if stellarium.YEARS_1991_TO_2000 * math.hypot(*motions.get(hip, (0.0, 0.0)))
                 >= stellarium.SLOW_STAR_MAS)
    print(f"HIP: {judged} stars move 0.3\" or more over 8.75 years; {len(decisions)} have a KStars place")
    for key in sorted(counts):
        print(f"  {key}: {counts[key]}")
    replaced = sorted(hip for hip, d in decisions.items() if d.replaced)
    print(f"  place taken from KStars (source off the catalogue epoch by more than 0.5\"): {len(replaced)}: "
          + ", ".join(str(h) for h in replaced))
    neither = sorted(((d.motion_mas, hip) for hip, d in decisions.items() if d.hypothesis is None), reverse=True)
    print(f"  fitting neither epoch, kept at J2000.0 (the source's own): {len(neither)}; "
          "those moving 1\" or more:")
    for motion, hip in neither:
        if motion < 1000:
            break
        r = decisions[hip].residuals
        print(f"    HIP {hip}: motion {motion / 1000:.2f}\", off J1991.25 {r[stellarium.SOURCE_AT_1991] / 1000:.2f}\", "
              f"off J2000.0 {r[stellarium.BOTH_AT_2000] / 1000:.2f}\"")


def write_reference_list(path, stars, motions, decisions):
    """The KStars J2000.0 places of the stars that move 3" or more over 8.75 years, by Hipparcos number:
    the independent list the tests hold the file against. Stars whose KStars place is itself at the
    catalogue epoch, or not precise to its 0.1", are left out."""
    lines = [
        "# KStars' J2000.0 places (kstars-data 3.6.2, /usr/share/kstars/stars.dat, GPL-2.0-or-later; derived",
        "# from the Hipparcos catalogue, ESA SP-1200) of the Hipparcos stars that move 3\" or more over",
        "# 8.75 years, matched by magnitude and proper motion. Written by tools/catalog/generate_catalog_data.py.",
        "# HIP, then the KStars columns: RA hhmmss.ss, Dec +ddmmss.s, pmRA (mu_alpha cos delta), pmDec (mas/yr)",
    ]
    for hip in sorted(decisions):
        d = decisions[hip]
        if d.hypothesis == stellarium.LIST_AT_1991 or not stellarium.precise_reference(d.kstars):
            continue
        if d.motion_mas < 3000.0:
            continue
        lines.append(f"{hip:6d} {d.kstars['text'][:38]}")
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    dso = read_stellarium_dso()
    open_ngc, open_ngc_pgc = read_open_ngc()
    stars = stellarium.read_all()
    motions = stellarium.read_proper_motions()
    herschel = read_herschel_400()
    centres = read_constellation_centres()

    out = bytearray(FILE_SIZE)
    empty = {}

    def put(offset, number, size, record):
        start = offset + size * (number - 1)
        out[start:start + size] = record

    # NGC and IC: OpenNGC first, then Stellarium.
    stellarium_ngc = {}
    for rec in dso:
        for cat in ("NGC", "IC"):
            if rec[cat]:
                stellarium_ngc.setdefault((cat, rec[cat]), (rec["ra"], rec["dec"], rec["mag"]))
    for cat, count, base in (("NGC", NGC_COUNT, 0), ("IC", IC_COUNT, NGC_COUNT)):
        missing = []
        for n in range(1, count + 1):
            value = open_ngc.get((cat, n)) or stellarium_ngc.get((cat, n))
            if value is None:
                missing.append(n)
                continue
            put(DEEP_SKY_OFFSET, base + n, 9, deep_sky_record(*value))
        empty[cat] = missing

    # PGC: Stellarium, then the PGC cross-names of OpenNGC.
    pgc = {}
    for rec in dso:
        if 0 < rec["PGC"] <= PGC_COUNT:
            pgc.setdefault(rec["PGC"], (rec["ra"], rec["dec"], rec["mag"]))
    for n, value in open_ngc_pgc.items():
        if 0 < n <= PGC_COUNT:
            pgc.setdefault(n, value)
    for n, value in pgc.items():
        put(PGC_OFFSET, n, 9, deep_sky_record(*value))
    empty["PGC"] = [n for n in range(1, PGC_COUNT + 1) if n not in pgc]

    # Abell: the ACO numbers of the Stellarium catalogue (the southern supplement "S" is not numbered here).
    abell = {}
    for rec in dso:
        if rec["ACO"].isdigit() and 0 < int(rec["ACO"]) <= ABELL_COUNT:
            abell.setdefault(int(rec["ACO"]), (rec["ra"], rec["dec"], rec["mag"]))
    for n, value in abell.items():
        put(ABELL_OFFSET, n, 9, deep_sky_record(*value))
    empty["Abell"] = [n for n in range(1, ABELL_COUNT + 1) if n not in abell]

    # Hipparcos stars: the first component of each number.
    decisions = stellarium.decide_epochs(stars, motions)
    places = stellarium.places_at_j1991(stars, motions, decisions)
    missing = []
    for n in range(1, HIP_COUNT + 1):
        recs = stars.get(n)
        if not recs:
            missing.append(n)
            continue
        put(HIPPARCOS_OFFSET, n, 18, hipparcos_record(recs[0], motions.get(n, (0.0, 0.0)), places[n]))
    empty["HIP"] = missing

    # Index tables.
    for n, ngc in enumerate(herschel, 1):
        put(HERSCHEL_OFFSET, n, 2, struct.pack("<H", ngc))
    for cat, offset, count in (("M", MESSIER_OFFSET, 110), ("C", CALDWELL_OFFSET, 109)):
        entries = {}
        for rec in dso:
            if 0 < rec[cat] <= count:
                entries.setdefault(rec[cat], rec)
        missing = []
        for n in range(1, count + 1):
            value = list_index(entries[n], cat == "C") if n in entries else 0
            if value == 0:
                missing.append(n)
                continue
            put(offset, n, 2, struct.pack("<H", value))
        empty[cat] = missing

    # Constellation centres, in the order of the in-program names.
    aliases = {"SERPENS": "SERPENSCAPUT", "TRIANGULUMAUSTALE": "TRIANGULUMAUSTRALE"}
    for n, name in enumerate(sky_objects.CONSTELLATIONS, 1):
        key = name.upper()
        key = aliases.get(key, key)
        if key not in centres:
            sys.exit(f"no centre for constellation {name}")
        ra, dec = centres[key]
        put(CONSTELLATION_OFFSET, n, 8, struct.pack("<ii", mas(ra), mas(dec)))

    with open(sys.argv[1], "wb") as f:
        f.write(out)
    report_epochs(stars, motions, decisions)
    if len(sys.argv) == 3:
        write_reference_list(sys.argv[2], stars, motions, decisions)
    for cat, missing in empty.items():
        shown = ", ".join(str(n) for n in missing[:20]) + (" ..." if len(missing) > 20 else "")
        print(f"{cat}: {len(missing)} empty{': ' + shown if missing else ''}")


if __name__ == "__main__":
    main()
