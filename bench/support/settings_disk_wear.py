#!/usr/bin/env python3
"""Helpers of bench/settings_disk_wear.sh (see there).

  poll PORT                        an imaging-style Alpaca client: connects the telescope, focuser, rotator
                                   and filter wheel, then reads every property of each once a second
  measure SECONDS LOOPDEV PID DIR...  over SECONDS: the settings files replaced in each DIR (one replace is one
                                   rewrite), the sectors written to LOOPDEV and the CPU time of PID; prints
                                   one line of JSON
  lockprobe PORT SIMLOG LOCKFILE   GET rightascension every 20 ms and the mount commands the simulator
                                   printed, 5 s before, during and after a 5 s hold of LOCKFILE by another
                                   process (flock); prints one line of JSON
"""
import ctypes
import http.client
import json
import os
import select
import struct
import subprocess
import sys
import time

TELESCOPE = [
    "alignmentmode", "altitude", "aperturearea", "aperturediameter", "athome", "atpark", "axisrates?Axis=0",
    "azimuth", "canfindhome", "canmoveaxis?Axis=0", "canpark", "canpulseguide", "cansetdeclinationrate",
    "cansetguiderates", "cansetpark", "cansetpierside", "cansetrightascensionrate", "cansettracking", "canslew",
    "canslewaltaz", "canslewaltazasync", "canslewasync", "cansync", "cansyncaltaz", "canunpark", "declination",
    "declinationrate", "doesrefraction", "equatorialsystem", "focallength", "guideratedeclination",
    "guideraterightascension", "ispulseguiding", "rightascension", "rightascensionrate", "sideofpier",
    "siderealtime", "siteelevation", "sitelatitude", "sitelongitude", "slewing", "slewsettletime",
    "targetdeclination", "targetrightascension", "tracking", "trackingrate", "trackingrates", "utcdate",
]
FOCUSER = ["absolute", "ismoving", "maxincrement", "maxstep", "position", "stepsize", "tempcomp",
           "tempcompavailable", "temperature"]
ROTATOR = ["canreverse", "ismoving", "mechanicalposition", "position", "reverse", "stepsize", "targetposition"]
FILTERWHEEL = ["focusoffsets", "names", "position"]
COMMON = ["connected", "connecting", "description", "driverinfo", "driverversion", "interfaceversion", "name",
          "supportedactions", "devicestate"]
DEVICES = [("telescope", TELESCOPE), ("focuser", FOCUSER), ("rotator", ROTATOR), ("filterwheel", FILTERWHEEL)]


class Client:
    def __init__(self, port):
        self.port = port
        self.conn = None
        self.transaction = 0

    def request(self, method, path, body=None):
        self.transaction += 1
        for attempt in range(2):
            try:
                if self.conn is None:
                    self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
                headers = {}
                if body is not None:
                    body = body + "&ClientID=41&ClientTransactionID=%d" % self.transaction
                    headers["Content-Type"] = "application/x-www-form-urlencoded"
                else:
                    path += ("&" if "?" in path else "?") + "ClientID=41&ClientTransactionID=%d" % self.transaction
                self.conn.request(method, path, body=body, headers=headers)
                response = self.conn.getresponse()
                return response.status, response.read()
            except (OSError, http.client.HTTPException):
                self.conn = None
                if attempt == 1:
                    raise
        return None


def poll(port):
    client = Client(port)
    for device, _ in DEVICES:
        client.request("PUT", "/api/v1/%s/0/connected" % device, "Connected=True")
    while True:
        start = time.monotonic()
        for device, properties in DEVICES:
            for prop in COMMON + properties:
                try:
                    client.request("GET", "/api/v1/%s/0/%s" % (device, prop))
                except (OSError, http.client.HTTPException):
                    time.sleep(0.1)
        time.sleep(max(0.0, 1.0 - (time.monotonic() - start)))


IN_MOVED_TO = 0x00000080
IN_CLOSE_WRITE = 0x00000008


def sectors_written(loopdev):
    with open("/sys/block/%s/stat" % loopdev) as f:
        return int(f.read().split()[6])


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def measure(seconds, loopdev, pid, folders):
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    if fd < 0:
        raise OSError(ctypes.get_errno(), "inotify_init1")
    watches = {}
    for folder in folders:
        wd = libc.inotify_add_watch(fd, folder.encode(), IN_MOVED_TO)
        if wd < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
        watches[wd] = folder
    rewrites = {}

    def syncfs():
        mount_fd = os.open(folders[0], os.O_RDONLY)
        libc.syncfs(mount_fd)
        os.close(mount_fd)

    # Writes the kernel holds back (dirty_expire_centisecs) are counted in the window that caused them.
    syncfs()
    sectors0, ticks0, t0 = sectors_written(loopdev), cpu_ticks(pid), time.monotonic()
    end = t0 + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        data = os.read(fd, 65536)
        offset = 0
        while offset < len(data):
            wd, mask, _cookie, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
            offset += 16 + length
            if name.endswith(".json"):
                rewrites[name] = rewrites.get(name, 0) + 1
    elapsed = time.monotonic() - t0
    syncfs()
    sectors1, ticks1 = sectors_written(loopdev), cpu_ticks(pid)
    os.close(fd)
    kib_per_s = (sectors1 - sectors0) * 512 / 1024 / elapsed
    hz = os.sysconf("SC_CLK_TCK")
    print(json.dumps({
        "seconds": round(elapsed, 1),
        "rewrites_per_s": {k: round(v / elapsed, 2) for k, v in sorted(rewrites.items())},
        "kib_per_s": round(kib_per_s, 2),
        "gib_per_night": round(kib_per_s * 36000 / 1024 / 1024, 3),
        "cpu_percent": round((ticks1 - ticks0) / hz / elapsed * 100, 2),
    }))


def lockprobe(port, simlog, lockfile):
    client = Client(port)

    def window(seconds):
        with open(simlog, "rb") as f:
            f.seek(0, 2)
            start_size = f.tell()
        latencies = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            t = time.monotonic()
            client.request("GET", "/api/v1/telescope/0/rightascension")
            latencies.append((time.monotonic() - t) * 1000)
            time.sleep(0.02)
        with open(simlog, "rb") as f:
            f.seek(start_size)
            commands = sum(1 for line in f.read().splitlines() if line.startswith(b"mount <- "))
        latencies.sort()
        return {"get_ms_median": round(latencies[len(latencies) // 2], 2), "get_ms_max": round(latencies[-1], 2),
                "gets": len(latencies), "mount_commands_per_s": round(commands / seconds, 2)}

    result = {"before": window(5)}
    holder = subprocess.Popen(["flock", lockfile, "sleep", "5"])
    time.sleep(0.05)  # the holder has the lock
    result["held"] = window(4.9)
    holder.wait()
    result["after"] = window(5)
    print(json.dumps(result))


def main():
    command = sys.argv[1]
    if command == "poll":
        poll(int(sys.argv[2]))
    elif command == "measure":
        measure(float(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5:])
    elif command == "lockprobe":
        lockprobe(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
