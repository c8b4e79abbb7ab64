#!/usr/bin/env python3
"""Generates astronomy/SkyTables.cpp: the built-in sky-object tables.

Usage: generate_sky_tables.py <output.cpp>

Names and the rows the program fixes itself come from sky_objects.py. Catalogue numbers come from
Debian packages, installed only to run this script:
  - stellarium-data: the Hipparcos stars (positions at J2000.0, magnitudes, parallaxes; components of
    multiple entries), their proper motions (hip_pm.dat) and double-star separations (wds_hip_part.dat);
  - kstars-data: OpenNGC (OpenNGC.kscat), sizes and magnitudes of NGC and IC objects, and the J2000.0
    star places of stars.dat, which tell the stars whose Stellarium place is still at J1991.25.
Nothing reads these at run time.
"""
import math
import sqlite3
import sys

import sky_objects as objects
import stellarium_catalog as stellarium

OPEN_NGC = "/usr/share/kstars/OpenNGC.kscat"

# Named stars whose name the western sky culture does not carry: Hipparcos number and component
# (0 the first entry of that number), identified through their Chinese names or designations.
NAMED_STAR_HIP = {
    "Acrux A": (60718, 0), "Acrux B": (60718, 1), "Adid Australis": (18532, 0), "Ahadi": (35264, 0),
    "Al Kab": (23015, 0), "Al Nair al Baten": (68002, 0), "Al Niyat(Sigma)": (80112, 0),
    "Al Niyat(Tau)": (81266, 0), "Algiedi Secunda": (100064, 0), "Alhakim": (65109, 0),
    "Alpha Muscae": (61585, 0), "Alpha Tucanae": (110130, 0), "Apollyon": (87073, 0), "Beta Hydri": (2021, 0),
    "Betria": (77952, 0), "Birdun": (66657, 0), "Castor A": (36850, 0), "Castor B": (36850, 1),
    "Choo": (85792, 0), "Deltotum": (10064, 0), "Denebakrab": (82514, 0), "El Rehla": (32768, 0),
    "Gatria": (74946, 0), "Gliese 1": (439, 0), "Graffias(Zeta)": (82671, 0), "Gruid": (112122, 0),
    "Hatsya": (26241, 0), "Head of Hydrus": (9236, 0), "Iritjinga(Cen)": (59196, 0),
    "Kakkab Su-gub Gud-Elim": (71860, 0), "Kekouan": (73273, 0), "Lacaille 9352": (114046, 0),
    "Marfikent": (71352, 0), "Mu Velorum": (52727, 0), "Palida": (59747, 0), "Rigel Kentaurus A": (71683, 0),
    "Rigel Kentaurus B": (71681, 0), "Rukh": (97165, 0), "Schedar": (3179, 0), "Thusia": (76297, 0),
    "Tien Kwan": (26451, 0), "Vasat-ul-cemre": (85258, 0), "Vathorz Posterior": (52419, 0),
    "Vrischika": (78265, 0), "Zeta Persei": (18246, 0),
}

# Extra deep-sky objects with an OpenNGC record (others have no size data).
EXTRA_OPEN_NGC = {0: "NGC6523", 2: "M 45", 13: "NGC4567", 14: "NGC4656", 15: "NGC2070", 16: "NGC2237", 18: "NGC4038"}

NO_MAGNITUDE = 25500
NO_SURFACE_BRIGHTNESS = 25550


def mas(degrees):
    return int(round(degrees * 3600000.0))


def western_names():
    out = {}
    path = "/usr/share/stellarium/skycultures/western/star_names.fab"
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if "|_(\"" not in line:
            continue
        hip, rest = line.split("|", 1)
        name = rest[3:rest.index('")')]
        out.setdefault(name, int(hip))
    return out


def star_record(stars, hip, component=0):
    recs = stars.get(hip)
    if not recs or component >= len(recs):
        sys.exit(f"HIP {hip} component {component} not in the star catalogue")
    return recs[component]


def open_ngc():
    db = sqlite3.connect(OPEN_NGC)
    rows = db.execute("select catalog_identifier, major_axis, minor_axis, magnitude from cat").fetchall()
    return {r[0]: r[1:] for r in rows}


def deep_sky_row(reference, record):
    """reference, major and minor size (0.01'), surface brightness (x1000 mag per square arcminute)."""
    if record is None:
        return [reference, 0, 0, NO_SURFACE_BRIGHTNESS]
    major, minor, magnitude = record
    major = major or 0.0
    minor = minor or major
    if magnitude is None or major <= 0:
        brightness = NO_SURFACE_BRIGHTNESS
    else:
        brightness = int(round((magnitude + 2.5 * math.log10(math.pi / 4.0 * major * minor)) * 1000))
    return [reference, int(round(major * 100)), int(round(minor * 100)), brightness]


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit_strings(out, name, items):
    out.append(f"const char* const {name}[{len(items)}] = {{")
    for i in range(0, len(items), 6):
        out.append("    " + ", ".join(c_string(x) for x in items[i:i + 6]) + ",")
    out.append("};")


def emit_ints(out, name, rows):
    width = len(rows[0]) if isinstance(rows[0], list) else 0
    if width:
        out.append(f"const std::int32_t {name}[{len(rows)}][{width}] = {{")
        for r in rows:
            out.append("    {" + ", ".join(str(v) for v in r) + "},")
    else:
        out.append(f"const std::int32_t {name}[{len(rows)}] = {{")
        for i in range(0, len(rows), 12):
            out.append("    " + ", ".join(str(v) for v in rows[i:i + 12]) + ",")
    out.append("};")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    stars = stellarium.read_all()
    motions = stellarium.read_proper_motions()
    # The few hundred stars Stellarium left near the Hipparcos epoch are brought to J2000.0 like the rest;
    # a first component that sits off that epoch along its track takes KStars' J2000.0 place.
    for hip, decision in stellarium.decide_epochs(stars, motions).items():
        if not decision.source_epoch_1991:
            continue
        for r in stars[hip]:
            r["ra"], r["dec"] = stellarium.move_along(r["ra"], r["dec"], *motions[hip], stellarium.YEARS_1991_TO_2000)
        if decision.replaced:
            stars[hip][0]["ra"], stars[hip][0]["dec"] = decision.replaced
    doubles = stellarium.read_double_stars()
    western = western_names()
    ngc = open_ngc()

    # Named stars: magnitude, RA, Dec (mas), proper motions (0.1 mas/yr), parallax (0.01 mas).
    named_rows = []
    for name in objects.NAMED_STARS:
        hip, component = NAMED_STAR_HIP.get(name, (western.get(name), 0))
        if hip is None:
            sys.exit(f"no Hipparcos number for {name}")
        r = star_record(stars, hip, component)
        pmra, pmdec = motions.get(hip, (0.0, 0.0))
        named_rows.append([int(round(r["mag"])), mas(r["ra"]), mas(r["dec"]), int(round(pmra * 10)),
                           int(round(pmdec * 10)), int(r["plx"])])

    chinese_names = [c for c, _ in objects.CHINESE_STARS]
    chinese_index = [objects.NAMED_STARS.index(n) + 1 for _, n in objects.CHINESE_STARS]

    # Numbered double stars: RA, Dec, proper motions, separation (0.1"), magnitudes of A and B.
    by_wds = {}
    for hip, (wds, _) in doubles.items():
        by_wds.setdefault(wds, []).append(hip)
    double_names, double_rows = [], []
    for entry in objects.DOUBLE_STARS:
        if isinstance(entry, str):
            double_names.append(entry)
            double_rows.append([0, 0, 0, 0, 0, NO_MAGNITUDE, NO_MAGNITUDE])
            continue
        double_names.append(f"HIP {entry}")
        recs = stars[entry]
        a = recs[0]
        pmra, pmdec = motions.get(entry, (0.0, 0.0))
        separation = 0
        magnitude_b = NO_MAGNITUDE
        if len(recs) > 1:
            magnitude_b = int(round(recs[1]["mag"]))
        if entry in doubles:
            wds, sep = doubles[entry]
            separation = int(round(sep * 10))
            partners = [h for h in by_wds[wds] if h != entry and h in stars]
            if magnitude_b == NO_MAGNITUDE and partners:
                magnitude_b = int(round(stars[partners[0]][0]["mag"]))
        double_rows.append([mas(a["ra"]), mas(a["dec"]), int(round(pmra * 10)), int(round(pmdec * 10)), separation,
                            int(round(a["mag"])), magnitude_b])

    # Deep-sky common names.
    deep_names, deep_rows = [], []
    for name, target in objects.DEEP_SKY_NAMES:
        kind, number = target.rsplit(" ", 1)
        number = int(number)
        if kind == "NGC":
            deep_rows.append(deep_sky_row(number, ngc.get(f"NGC{number:04d}")))
        elif kind == "IC":
            deep_rows.append(deep_sky_row(7840 + number, ngc.get(f"IC{number:04d}")))
        else:
            ident = EXTRA_OPEN_NGC.get(number)
            deep_rows.append(deep_sky_row(60000 + number, ngc.get(ident) if ident else None))
        deep_names.append(name)

    out = [
        "// Generated by tools/astronomy/generate_sky_tables.py. Do not edit: run the script again.",
        "// Star data: the Hipparcos stars of Stellarium's catalogue (stellarium-data), with its proper motions",
        "// and double-star separations; deep-sky sizes and magnitudes: OpenNGC (kstars-data, CC-BY-SA-4.0).",
        '#include "astronomy/SkyTables.h"',
        "",
        "namespace astrovane::Fundamentals {",
        "",
    ]
    emit_ints(out, "CatalogMaximumNumbers", objects.CATALOG_MAXIMUM_NUMBERS)
    emit_strings(out, "PlanetNames", objects.PLANET_NAMES)
    emit_strings(out, "PlanetChineseNames", objects.PLANET_CHINESE_NAMES)
    emit_strings(out, "PlanetMagnitudeTexts", objects.PLANET_MAGNITUDE_TEXTS)
    emit_strings(out, "NamedStarNames", objects.NAMED_STARS)
    emit_ints(out, "NamedStarData", named_rows)
    emit_strings(out, "ChineseStarNames", chinese_names)
    emit_ints(out, "ChineseStarIndex", chinese_index)
    emit_ints(out, "NamedDoubleStars", [list(r) for r in objects.NAMED_DOUBLE_STARS])
    emit_strings(out, "DoubleStarNames", double_names)
    emit_ints(out, "DoubleStarData", double_rows)
    emit_ints(out, "DeepSkyObjectData", [list(r) for r in objects.EXTRA_DEEP_SKY])
    emit_strings(out, "DeepSkyNames", deep_names)
    emit_ints(out, "DeepSkyNameData", deep_rows)
    emit_strings(out, "ConstellationNames", objects.CONSTELLATIONS)
    out += ["", "}  // namespace astrovane::Fundamentals", ""]
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
