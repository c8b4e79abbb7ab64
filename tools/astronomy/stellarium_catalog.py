"""Reads the Hipparcos stars of Stellarium's star catalogue (Debian package stellarium-data): the
binary zone files of star records with Hipparcos numbers, positions at J2000.0 on a geodesic grid of the
sphere, magnitudes and parallaxes; and judges, against KStars' J2000.0 star list (kstars-data), at which
epoch each of those places is."""
import struct, math
D='/usr/share/stellarium/stars/default/'
G=0.5*(1+math.sqrt(5)); b=1/math.sqrt(1+G*G); a=b*G
CORNERS=[(a,-b,0),(a,b,0),(-a,b,0),(-a,-b,0),(0,a,-b),(0,a,b),(0,-a,b),(0,-a,-b),(-b,0,a),(b,0,a),(b,0,-a),(-b,0,-a)]
TRI=[(1,0,10),(0,1,9),(0,9,6),(9,8,6),(0,7,10),(6,7,0),(7,6,3),(6,8,3),(11,10,7),(7,3,11),(3,2,11),(2,3,8),(10,11,4),(2,4,11),(5,4,2),(2,8,5),(4,1,10),(4,5,1),(5,9,1),(8,9,5)]
def add(*v): return tuple(sum(x) for x in zip(*v))
def sub(p,q): return tuple(x-y for x,y in zip(p,q))
def dot(p,q): return sum(x*y for x,y in zip(p,q))
def cross(p,q): return (p[1]*q[2]-p[2]*q[1], p[2]*q[0]-p[0]*q[2], p[0]*q[1]-p[1]*q[0])
def norm(p): l=math.sqrt(dot(p,p)); return tuple(x/l for x in p)
def zones(level):
    out={}
    def visit(lev,idx,c0,c1,c2):
        if lev==level: out[idx]=(c0,c1,c2); return
        e0=norm(add(c1,c2)); e1=norm(add(c2,c0)); e2=norm(add(c0,c1))
        visit(lev+1,idx*4+0,c0,e2,e1); visit(lev+1,idx*4+1,e2,c1,e0); visit(lev+1,idx*4+2,e1,e0,c2); visit(lev+1,idx*4+3,e0,e1,e2)
    for i,t in enumerate(TRI): visit(0,i,*[CORNERS[k] for k in t])
    return [out[i] for i in range(len(out))]
def read(fname):
    d=open(D+fname,'rb').read()
    magic,typ,major,minor,level,magmin,magrange,magsteps=struct.unpack('<8i',d[:32])
    assert typ==0
    zs=zones(level); n=len(zs)
    counts=struct.unpack('<%dI'%n,d[32:32+4*n]); off=32+4*n
    zd=[];scale=0.0
    for c0,c1,c2 in zs:
        cen=norm(add(c0,c1,c2)); ax0=norm(cross((0,0,1),cen)); ax1=cross(cen,ax0)
        for c in (c0,c1,c2):
            mu0=dot(sub(c,cen),ax0); mu1=dot(sub(c,cen),ax1); f=1/math.sqrt(1-mu0*mu0-mu1*mu1)
            scale=max(scale,abs(mu0)*f,abs(mu1)*f)
        zd.append((cen,ax0,ax1))
    scale/=0x7FFFFFFF
    stars={}
    for z,cnt in enumerate(counts):
        cen,ax0,ax1=zd[z]
        for k in range(cnt):
            r=d[off:off+28]; off+=28
            hip=r[0]|(r[1]<<8)|(r[2]<<16); cid=r[3]
            x0,x1=struct.unpack('<2i',r[4:12]); bv,mag=r[12],r[13]; sp=struct.unpack('<H',r[14:16])[0]
            dx0,dx1,plx=struct.unpack('<3i',r[16:28])
            p=norm(add(cen,tuple(v*x0*scale for v in ax0),tuple(v*x1*scale for v in ax1)))
            ra=math.degrees(math.atan2(p[1],p[0]))%360; dec=math.degrees(math.asin(p[2]))
            m=(magmin+mag*magrange/magsteps)
            stars.setdefault(hip,[]).append(dict(ra=ra,dec=dec,mag=m,plx=plx,cid=cid,zone=(fname,z)))
    return stars


def read_all():
    """Hipparcos number -> list of records (components in order), from the three Hipparcos zone files."""
    out = {}
    for f in ('stars_0_0v0_8.cat', 'stars_1_0v0_8.cat', 'stars_2_0v0_8.cat'):
        for hip, recs in read(f).items():
            out.setdefault(hip, []).extend(recs)
    for recs in out.values():
        recs.sort(key=lambda r: r['cid'])
    return out


def read_proper_motions():
    """Hipparcos number -> (mu_alpha cos delta, mu_delta) in mas/yr (hip_pm.dat)."""
    out = {}
    for line in open(D + 'hip_pm.dat'):
        if line.startswith('#') or not line.strip():
            continue
        hip, pmra, pmdec = line.split()[:3]
        out[int(hip)] = (float(pmra), float(pmdec))
    return out


def read_double_stars():
    """Hipparcos number -> (WDS designation, separation in arcseconds) (wds_hip_part.dat)."""
    out = {}
    for line in open(D + 'wds_hip_part.dat'):
        if line.startswith('#') or not line.strip():
            continue
        parts = line.split()
        out[int(parts[0])] = (parts[1], float(parts[4]))
    return out


# KStars' text star catalogue (kstars-data): the Hipparcos stars at epoch J2000.0, to 0.01s and 0.1".
KSTARS_STARS = '/usr/share/kstars/stars.dat'
MAS_PER_DEGREE = 3600000.0
YEARS_1991_TO_2000 = 8.75


def move_along(ra, dec, pm_ra_cos_dec, pm_dec, years):
    """A place (degrees) moved by its proper motion (great-circle rates, mas/yr) for some years, on the
    sphere: the step is taken in the tangent plane and projected back."""
    a, d = math.radians(ra), math.radians(dec)
    p = (math.cos(d) * math.cos(a), math.cos(d) * math.sin(a), math.sin(d))
    east = (-math.sin(a), math.cos(a), 0.0)
    north = (-math.sin(d) * math.cos(a), -math.sin(d) * math.sin(a), math.cos(d))
    k = math.radians(years / MAS_PER_DEGREE)
    q = [p[i] + east[i] * pm_ra_cos_dec * k + north[i] * pm_dec * k for i in range(3)]
    n = math.sqrt(sum(x * x for x in q))
    return math.degrees(math.atan2(q[1], q[0])) % 360.0, math.degrees(math.asin(q[2] / n))


def read_kstars_stars():
    """KStars' text star catalogue (derived from Hipparcos, places at epoch J2000.0): one dict per star with
    ra, dec (degrees), pm_ra (mu_alpha cos delta), pm_dec (mas/yr), mag and the line number."""
    out = []
    for number, line in enumerate(open(KSTARS_STARS, encoding="latin-1"), 1):
        if not line[:1].isdigit():
            continue
        ra = (int(line[0:2]) + int(line[2:4]) / 60.0 + float(line[4:9]) / 3600.0) * 15.0
        sign = -1 if line[10] == "-" else 1
        dec = sign * (int(line[11:13]) + int(line[13:15]) / 60.0 + float(line[15:19]) / 3600.0)
        out.append(dict(ra=ra, dec=dec, pm_ra=float(line[20:29]), pm_dec=float(line[29:38]),
                        mag=float(line[45:51]), line=number, text=line[:56]))
    return out


# Stars that move less than this over the 8.75 years are within it whichever epoch the source used.
SLOW_STAR_MAS = 300.0
# A catalogue-epoch place within this of KStars' place carried back (KStars gives 0.01s and 0.1") is kept.
PLACE_TOLERANCE_MAS = 500.0
# KStars and Stellarium name the same star when their magnitudes and proper motions agree this well
# (the two reductions of Hipparcos differ by up to a fifth of the motion for some binaries).
MAGNITUDE_TOLERANCE = 1.0
MOTION_TOLERANCE_MAS = 30.0
MOTION_TOLERANCE_PART = 0.25


def usable_reference(k):
    """Whether a KStars entry can serve as a place at all: KStars also lists some stars a second time
    without motion and at another epoch (Kapteyn's Star among them)."""
    return k["pm_ra"] != 0.0 or k["pm_dec"] != 0.0


def precise_reference(k):
    """Whether a KStars entry is precise to its 0.1": about 2000 entries have the declination seconds
    "00.0" (ten times as often as chance) and are off by up to 1.5". They still tell an epoch apart, but
    never give a place."""
    return k["text"][15:19] != "00.0"


# The three ways a source place and its KStars place can relate, one 8.75-year step apart along the
# star's track: the source at J1991.25 and KStars at J2000.0; both at J2000.0; KStars at J1991.25 and the
# source at J2000.0 (a few slow stars; the source's place is kept).
SOURCE_AT_1991 = "source at J1991.25"
BOTH_AT_2000 = "both at J2000.0"
LIST_AT_1991 = "KStars at J1991.25"


def separation_mas(ra1, dec1, ra2, dec2):
    a1, d1, a2, d2 = map(math.radians, (ra1, dec1, ra2, dec2))
    x = math.sin((d2 - d1) / 2) ** 2 + math.cos(d1) * math.cos(d2) * math.sin((a2 - a1) / 2) ** 2
    return math.degrees(2 * math.asin(math.sqrt(min(1.0, x)))) * MAS_PER_DEGREE


class EpochDecision:
    """How one star's source place relates to KStars' J2000.0 place.

    hypothesis: one of the three above, or None when none fits by the margin.
    residuals: hypothesis -> distance (mas) of the source place from where that hypothesis puts it.
    kstars: the KStars entry compared with.
    replaced: the source kept the star near the catalogue epoch, but more than PLACE_TOLERANCE_MAS along its
    track from it (its fastest stars of that kind sit 0.4 to 0.55 years of motion past J1991.25: 4" for
    Groombridge 1830), so KStars' J2000.0 place (ra, dec) is taken instead. A J2000.0 place of the source
    is its own stated epoch and stays."""

    def __init__(self, hypothesis, residuals, kstars, motion_mas):
        self.hypothesis = hypothesis
        self.residuals = residuals
        self.kstars = kstars
        self.motion_mas = motion_mas
        self.replaced = None
        if (hypothesis == SOURCE_AT_1991 and residuals[hypothesis] > PLACE_TOLERANCE_MAS
                and precise_reference(kstars)):
            self.replaced = (kstars["ra"], kstars["dec"])

    @property
    def source_epoch_1991(self):
        return self.hypothesis == SOURCE_AT_1991


def decide_epochs(stars, motions, kstars=None):
    """Hipparcos number -> EpochDecision for every star that moves at least SLOW_STAR_MAS over the 8.75
    years and has a KStars entry of like magnitude near its track.

    Stellarium's star files hold J2000.0 places, except for several hundred stars (Polaris and Tau Ceti
    among them) left near the catalogue epoch. The three hypotheses are one 8.75-year step apart along the
    star's track, so the best must beat the next by half of that step; a closer call fits neither, and the
    star keeps the source's own epoch J2000.0. The hypothesis is
    judged by the motion, not by a fixed window, as the fastest stars of the source's catalogue-epoch group
    sit a few arcseconds along their track from the catalogue epoch.
    """
    if kstars is None:
        kstars = read_kstars_stars()
    grid = {}
    for k in filter(usable_reference, kstars):
        grid.setdefault(math.floor(k["dec"]), []).append(k)
    out = {}
    for hip, recs in stars.items():
        pm_ra, pm_dec = motions.get(hip, (0.0, 0.0))
        motion = YEARS_1991_TO_2000 * math.hypot(pm_ra, pm_dec)
        if motion < SLOW_STAR_MAS:
            continue
        star = recs[0]
        ahead = move_along(star["ra"], star["dec"], pm_ra, pm_dec, YEARS_1991_TO_2000)
        behind = move_along(star["ra"], star["dec"], pm_ra, pm_dec, -YEARS_1991_TO_2000)
        reach = (motion + 5000.0) / MAS_PER_DEGREE
        best = None
        for band in range(math.floor(star["dec"] - reach), math.floor(star["dec"] + reach) + 1):
            for k in grid.get(band, ()):
                if abs(k["mag"] - star["mag"] / 1000.0) > MAGNITUDE_TOLERANCE:
                    continue
                if math.hypot(k["pm_ra"] - pm_ra, k["pm_dec"] - pm_dec) > max(
                        MOTION_TOLERANCE_MAS, MOTION_TOLERANCE_PART * math.hypot(pm_ra, pm_dec)):
                    continue
                if abs(k["dec"] - star["dec"]) > reach:
                    continue
                residuals = {
                    SOURCE_AT_1991: separation_mas(ahead[0], ahead[1], k["ra"], k["dec"]),
                    BOTH_AT_2000: separation_mas(star["ra"], star["dec"], k["ra"], k["dec"]),
                    LIST_AT_1991: separation_mas(behind[0], behind[1], k["ra"], k["dec"]),
                }
                if min(residuals.values()) > motion / 2:
                    continue
                if best is None or min(residuals.values()) < min(best[0].values()):
                    best = (residuals, k)
        if best is None:
            continue
        residuals, k = best
        ranked = sorted(residuals, key=residuals.get)
        fits = residuals[ranked[1]] - residuals[ranked[0]] >= motion / 2
        out[hip] = EpochDecision(ranked[0] if fits else None, residuals, k, motion)
    return out


def places_at_j1991(stars, motions, decisions):
    """Hipparcos number -> (ra, dec) at J1991.25 of each star's first component."""
    out = {}
    for hip, recs in stars.items():
        pm_ra, pm_dec = motions.get(hip, (0.0, 0.0))
        d = decisions.get(hip)
        if d and d.replaced:
            out[hip] = move_along(*d.replaced, pm_ra, pm_dec, -YEARS_1991_TO_2000)
        elif d and d.source_epoch_1991:
            out[hip] = (recs[0]["ra"], recs[0]["dec"])
        else:
            out[hip] = move_along(recs[0]["ra"], recs[0]["dec"], pm_ra, pm_dec, -YEARS_1991_TO_2000)
    return out
