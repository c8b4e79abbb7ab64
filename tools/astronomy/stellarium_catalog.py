"""Reads the Hipparcos stars of Stellarium's star catalogue (Debian package stellarium-data): the
binary zone files of star records with Hipparcos numbers, positions at J2000.0 on a geodesic grid of the
sphere, magnitudes and parallaxes."""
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
    """KStars' text star catalogue (derived from Hipparcos, places at epoch J2000.0): (ra, dec) in degrees."""
    out = []
    for line in open(KSTARS_STARS, encoding="latin-1"):
        if not line[:1].isdigit():
            continue
        ra = (int(line[0:2]) + int(line[2:4]) / 60.0 + float(line[4:9]) / 3600.0) * 15.0
        sign = -1 if line[10] == "-" else 1
        dec = sign * (int(line[11:13]) + int(line[13:15]) / 60.0 + float(line[15:19]) / 3600.0)
        out.append((ra, dec))
    return out


def places_at_catalogue_epoch(stars, motions):
    """Hipparcos numbers whose Stellarium place is still at J1991.25 rather than J2000.0.

    Stellarium's star files hold J2000.0 places, except for several hundred stars (Polaris and
    Tau Ceti among them) left at the catalogue epoch. A star is judged by KStars' J2000.0 place when its
    motion over the 8.75 years is large enough to tell the two apart (0.3"); for slower stars either
    answer is within that much.
    """
    grid = {}
    for ra, dec in read_kstars_stars():
        grid.setdefault(math.floor(dec * 4), []).append((ra, dec))
    at_catalogue_epoch = set()
    for hip, recs in stars.items():
        pm_ra, pm_dec = motions.get(hip, (0.0, 0.0))
        if YEARS_1991_TO_2000 * math.hypot(pm_ra, pm_dec) < 300:
            continue
        star = recs[0]
        cos_dec = math.cos(math.radians(star["dec"]))
        best = None
        for band in range(math.floor(star["dec"] * 4) - 1, math.floor(star["dec"] * 4) + 2):
            for ra, dec in grid.get(band, ()):
                d_dec = (star["dec"] - dec) * MAS_PER_DEGREE
                d_ra = ((star["ra"] - ra + 180.0) % 360.0 - 180.0) * MAS_PER_DEGREE * cos_dec
                if abs(d_dec) > 20000 or abs(d_ra) > 20000:
                    continue
                as_j2000 = math.hypot(d_ra, d_dec)
                as_1991 = math.hypot(d_ra + YEARS_1991_TO_2000 * pm_ra, d_dec + YEARS_1991_TO_2000 * pm_dec)
                if best is None or min(as_j2000, as_1991) < min(best):
                    best = (as_j2000, as_1991)
        if best and best[1] < best[0] and best[1] < 1000:
            at_catalogue_epoch.add(hip)
    return at_catalogue_epoch
