#!/usr/bin/env python3
"""Azimuth and elevation of GPS satellites from almanacs, written independently from the
published GPS orbit equations (IS-GPS-200, user algorithm for ephemeris determination) and
standard WGS-84 geodesy, to check the suite's visibility predictor.

Input (the file named as the first argument, else stdin), one item per line, blank-separated:
  station LAT_DEG LON_DEG HEIGHT_M
  alm PRN WEEK TOA SQRTA E I0_SC OMEGA0_SC OMEGA_SC M0_SC OMEGADOT_SCPS
  at PRN WEEK SECONDS
Output: one line per "at": PRN WEEK SECONDS AZ_DEG EL_DEG (or "none").
"""
import math
import sys

MU = 3.986005e14
OMEGA_E = 7.2921151467e-5
C = 299792458.0
A_WGS = 6378137.0
F_WGS = 1.0 / 298.257223563


def geodetic_to_ecef(lat, lon, h):
    phi, lam = math.radians(lat), math.radians(lon)
    e2 = F_WGS * (2.0 - F_WGS)
    n = A_WGS / math.sqrt(1.0 - e2 * math.sin(phi) ** 2)
    return ((n + h) * math.cos(phi) * math.cos(lam),
            (n + h) * math.cos(phi) * math.sin(lam),
            (n * (1.0 - e2) + h) * math.sin(phi))


def kepler(m, e):
    ecc = m
    for _ in range(50):
        nxt = ecc - (ecc - e * math.sin(ecc) - m) / (1.0 - e * math.cos(ecc))
        if abs(nxt - ecc) < 1e-15:
            return nxt
        ecc = nxt
    return ecc


def sat_ecef(alm, t_week, t_sec):
    """Earth-fixed position at transmission time (week, seconds)."""
    tk = (t_week - alm["week"]) * 604800.0 + (t_sec - alm["toa"])
    a = alm["sqrta"] ** 2
    n = math.sqrt(MU / a ** 3)
    m = alm["m0"] * math.pi + n * tk
    ecc = kepler(m, alm["e"])
    nu = math.atan2(math.sqrt(1 - alm["e"] ** 2) * math.sin(ecc), math.cos(ecc) - alm["e"])
    u = nu + alm["omega"] * math.pi
    r = a * (1 - alm["e"] * math.cos(ecc))
    inc = alm["i0"] * math.pi
    om = alm["omega0"] * math.pi + (alm["omegadot"] * math.pi - OMEGA_E) * tk - OMEGA_E * alm["toa"]
    xp, yp = r * math.cos(u), r * math.sin(u)
    return (xp * math.cos(om) - yp * math.cos(inc) * math.sin(om),
            xp * math.sin(om) + yp * math.cos(inc) * math.cos(om),
            yp * math.sin(inc))


def az_el(station, alm, week, sec):
    lat, lon, h = station
    rx = geodetic_to_ecef(lat, lon, h)
    tau = 0.07
    for _ in range(10):
        s = sat_ecef(alm, week, sec - tau)
        # The frame turns while the signal travels: rotate the satellite into the frame
        # of the reception time.
        th = OMEGA_E * tau
        sx = math.cos(th) * s[0] + math.sin(th) * s[1]
        sy = -math.sin(th) * s[0] + math.cos(th) * s[1]
        d = (sx - rx[0], sy - rx[1], s[2] - rx[2])
        rho = math.sqrt(sum(v * v for v in d))
        tau = rho / C
    phi, lam = math.radians(lat), math.radians(lon)
    east = -math.sin(lam) * d[0] + math.cos(lam) * d[1]
    north = (-math.sin(phi) * math.cos(lam) * d[0] - math.sin(phi) * math.sin(lam) * d[1]
             + math.cos(phi) * d[2])
    up = (math.cos(phi) * math.cos(lam) * d[0] + math.cos(phi) * math.sin(lam) * d[1]
          + math.sin(phi) * d[2])
    el = math.degrees(math.atan2(up, math.hypot(east, north)))
    az = math.degrees(math.atan2(east, north)) % 360.0
    return az, el


def main():
    station = None
    alms = {}
    src = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    for line in src:
        f = line.split()
        if not f:
            continue
        if f[0] == "station":
            station = tuple(float(v) for v in f[1:4])
        elif f[0] == "alm":
            prn = int(f[1])
            keys = ["week", "toa", "sqrta", "e", "i0", "omega0", "omega", "m0", "omegadot"]
            alms[prn] = {k: float(v) for k, v in zip(keys, f[2:11])}
        elif f[0] == "at":
            prn, week, sec = int(f[1]), int(f[2]), float(f[3])
            if prn not in alms:
                print(prn, week, sec, "none")
                continue
            az, el = az_el(station, alms[prn], week, sec)
            print(prn, week, "%.3f" % sec, "%.6f" % az, "%.6f" % el)


if __name__ == "__main__":
    main()
