#!/usr/bin/env python3
"""The Windows program end to end, under Wine, driven only from outside.

  windows_e2e.py BUILD_DIR SIMULATOR SCREENSHOT_DIR

Runs inside the isolated LAN (tests/lan/run): starts tovrask-sim (SIMULATOR: tovrask-sim.exe,
which runs under the same Wine, or a Linux build's tovrask-sim) with three devices, the
first with a GBK serial number, and Tovrask.exe under Wine on an Xvfb display of its own
(tests/wine/run). Then it works the program the way a user does, with real input events
from the X server (XTEST, through xdotool), and reads the windows the way a screen reader
does, through tovrask-window-driver.exe in the same Wine (the list's cells and the address
controls from the program's own memory): Scan, the devices' replies in the list, a
double-click on the first row, a new IP address typed into the settings dialog, OK (the
command's exact bytes on the simulator's --events), another Scan that lists the device's
new address, a double-click on empty space (its message box), the About box from the
system menu (Alt+Space), and Esc, which ends the program with exit status 0. Screenshots
of the main window, the settings dialog and the About box go to SCREENSHOT_DIR.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[3]
MAIN = "设备扫描工具"
SETTINGS = "设备Internet协议(TCP/IP)属性"
ABOUT = "关于 Tovrask"
MESSAGE_BOX = "Tovrask"
GBK_SERIAL = bytes.fromhex("c9e8b1b830303031")  # "设备0001" in GBK
NEW_IP = "10.77.1.42"  # differs from the first device's address in its last two fields
TIMEOUT = 20.0
START = time.monotonic()


class Failure(Exception):
    pass


def step(what):
    print(f"[{time.monotonic() - START:6.1f}s] {what}", flush=True)


def check(condition, message):
    if not condition:
        raise Failure(message)


class Simulator:
    """tovrask-sim --events: one JSON object per line, read from a file by a thread."""

    def __init__(self, command, workdir, env):
        self.out_path = workdir / "sim.events"
        self.out = open(self.out_path, "w")
        self.err = open(workdir / "sim.stderr", "w")
        args = command + ["--devices", "3", "--serial-hex", GBK_SERIAL.hex(), "--events"]
        self.proc = subprocess.Popen(args, stdout=self.out, stderr=self.err, stdin=subprocess.DEVNULL, env=env)
        self.events = []
        self.wait_for(lambda e: e.get("event") == "ready", "the simulator's ready line", timeout=60)

    def _poll(self):
        with open(self.out_path) as f:
            lines = f.read().splitlines()
        # A line still being written has no newline yet; the next poll reads it whole.
        complete = [l for l in lines[: len(lines)] if l.strip()]
        self.events = []
        for line in complete:
            try:
                self.events.append(json.loads(line))
            except json.JSONDecodeError:
                pass

    def mark(self):
        self._poll()
        return len(self.events)

    def wait_for(self, predicate, what, since=0, count=1, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            self._poll()
            found = [e for e in self.events[since:] if predicate(e)]
            if len(found) >= count:
                return found[:count]
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise Failure(f"waited in vain for {what}; simulator events: {self.events[since:]}")
            time.sleep(0.05)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.out.close()
        self.err.close()


class Wine:
    """Tovrask.exe under tests/wine/run, and programs started in the same Wine beside it."""

    def __init__(self, build, workdir):
        self.workdir = workdir
        self.driver_exe = build / "tests" / "e2e" / "windows" / "tovrask-window-driver.exe"
        env_file = workdir / "wine.env"
        env = dict(os.environ, TOVRASK_WINE_ENV_FILE=str(env_file))
        self.out = open(workdir / "tovrask.out", "w")
        self.proc = subprocess.Popen(
            [str(SOURCE_DIR / "tests" / "wine" / "run"), "--root", str(build / "wine"), str(build / "app" / "Tovrask.exe")],
            stdout=self.out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + 120
        while not env_file.exists() or not env_file.read_text().strip():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise Failure(f"Wine did not start: {(workdir / 'tovrask.out').read_text()}")
            time.sleep(0.1)
        self.env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8",
                        LC_ALL="C.UTF-8")
        for line in env_file.read_text().splitlines():
            key, _, value = line.partition("=")
            self.env[key] = value.strip("'\"")

    def run(self, *args, check_status=True):
        """A Windows program in this Wine; its output through files (Wine's services keep
        pipes open)."""
        out_path = self.workdir / "driver.out"
        err_path = self.workdir / "driver.err"
        with open(out_path, "w") as out, open(err_path, "w") as err:
            status = subprocess.run(["wine", *map(str, args)], stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                    env=self.env, timeout=120).returncode
        output = out_path.read_text(encoding="utf-8", errors="replace")
        if check_status and status != 0:
            raise Failure(f"{' '.join(map(str, args))}: exit {status}: {err_path.read_text().strip()}")
        return output

    def driver(self, *args, check_status=True):
        return self.run(self.driver_exe, *args, check_status=check_status)

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *args], capture_output=True, text=True, env=self.env, timeout=30)
        if r.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)}: {r.stderr.strip()}")

    def click(self, caption, control, row=None, repeat=1):
        where = self.driver("where", caption, control, *([row] if row is not None else [])).split()
        self.xdotool("mousemove", "--sync", where[0], where[1])
        self.xdotool("click", "--repeat", str(repeat), "--delay", "80", "1")

    def keys(self, *keys):
        for key in keys:
            self.xdotool("key", key)
            time.sleep(0.1)

    def wait(self, caption):
        self.driver("wait", caption, TIMEOUT)

    def gone(self, caption):
        self.driver("gone", caption, TIMEOUT)

    def rows(self):
        text = self.driver("rows", MAIN, 1002)
        return [line.split("\t") for line in text.splitlines() if line]

    def wait_rows(self, count, what):
        deadline = time.monotonic() + TIMEOUT
        while True:
            rows = self.rows()
            if len(rows) >= count:
                return rows
            if time.monotonic() > deadline:
                raise Failure(f"waited in vain for {what}; the list holds {rows}")
            time.sleep(0.2)

    def screenshot(self, caption, path):
        x, y, w, h = self.driver("rect", caption).split()
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(path)],
                       check=True, env=self.env, timeout=60)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.out.close()


def expected_version_strings():
    """The strings of res/VersionInfo.h, where the version record is written once."""
    text = (SOURCE_DIR / "res" / "VersionInfo.h").read_text(encoding="utf-8")
    return dict(re.findall(r'^\s*\{"([A-Za-z]+)", "([^"]*)"\},?$', text, re.M))


def check_resources(wine, exe):
    found = {}
    for line in wine.driver("resources", exe).splitlines():
        name, _, value = line.partition("=")
        found[name] = value
    check(found.get("FileVersion#") == "1.0.0.1", f"file version {found.get('FileVersion#')}")
    check(found.get("ProductVersion#") == "1.0.0.1", f"product version {found.get('ProductVersion#')}")
    check(found.get("Translation") == "0804/04b0", f"translation {found.get('Translation')}")
    strings = expected_version_strings()
    check(strings.get("ProductName") == "Tovrask 应用程序", f"res/VersionInfo.h reads {strings}")
    for name, value in strings.items():
        check(found.get(name) == value, f"version string {name} is {found.get(name)!r}, not {value!r}")
    check(found.get("String101") == "关于 Tovrask(&A)...", f"string 101 is {found.get('String101')!r}")
    lines = [l for l in wine.driver("resources", exe).splitlines() if l.startswith("Icon128=")]
    check(lines == ["Icon128=32x32", "Icon128=16x16"], f"icon 128: {lines}")
    check(found.get("Manifest") == "yes", "no application manifest")


def wire(event):
    return bytes.fromhex(event["hex"])


def run_e2e(build, simulator, shots, workdir):
    step("starting tovrask-sim and Tovrask.exe under Wine")
    wine = Wine(build, workdir)
    sim = None
    try:
        if simulator.suffix.lower() == ".exe":
            sim = Simulator(["wine", str(simulator)], workdir, wine.env)
        else:
            sim = Simulator([str(simulator)], workdir, os.environ)
        step("the program's resources as the system reads them")
        check_resources(wine, build / "app" / "Tovrask.exe")

        wine.wait(MAIN)
        check(wine.driver("text", MAIN, 1004).strip() == "9876", "the port field does not show 9876")
        check(re.fullmatch(r"\d+\.\d+\.\d+\.\d+", wine.driver("text", MAIN, 1003).strip()) is not None,
              "the local address field shows no address")
        check(wine.rows() == [], "the list is not empty at start")

        step("Scan")
        mark = sim.mark()
        wine.click(MAIN, 1000)
        probe = sim.wait_for(lambda e: e.get("kind") == "probe", "the probe", since=mark)[0]
        check(wire(probe) == b"hello gateway all", f"the probe is {wire(probe)!r}")
        rows = wine.wait_rows(3, "three rows")
        check([r[0] for r in rows] == ["1", "2", "3"], f"row numbers {rows}")
        check([r[1] for r in rows] == ["10.77.0.101", "10.77.0.102", "10.77.0.103"], f"addresses {rows}")
        check([r[2] for r in rows] == ["设备0001", "SN0002", "SN0003"], f"serial numbers {rows}")
        check(all(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", r[3]) for r in rows), f"times {rows}")
        wine.screenshot(MAIN, shots / "windows-main.png")

        step("double-click on the first row: the settings dialog")
        wine.click(MAIN, 1002, row=0, repeat=2)
        wine.wait(SETTINGS)
        check(wine.driver("text", SETTINGS, 1010).strip() == "设备0001", "the dialog shows another serial")
        shown = [wine.driver("ip", SETTINGS, i).strip() for i in (1006, 1007, 1008, 1009)]
        check(shown == ["10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"], f"the dialog shows {shown}")
        wine.screenshot(SETTINGS, shots / "windows-settings.png")

        step(f"a new address {NEW_IP}, then OK")
        x, y, w, h = map(int, wine.driver("rect", SETTINGS, 1006).split())
        # Field by field from the first, its text selected and typed over as a user does; '.' moves on.
        wine.xdotool("mousemove", "--sync", str(x + w // 8), str(y + h // 2))
        wine.xdotool("click", "1")
        for i, part in enumerate(NEW_IP.split(".")):
            wine.keys("End", "shift+Home", *part)
            if i < 3:
                wine.keys("period")
        typed = wine.driver("ip", SETTINGS, 1006).strip()
        check(typed == NEW_IP, f"the address control holds {typed} after typing")
        mark = sim.mark()
        wine.click(SETTINGS, 1)
        wine.gone(SETTINGS)
        command = sim.wait_for(lambda e: e.get("kind") == "command", "the set-address command", since=mark)[0]
        expected = GBK_SERIAL + f":{NEW_IP}:255.255.255.0:10.77.0.1:10.77.0.1".encode()
        check(wire(command) == expected, f"the command is {wire(command)!r}, not {expected!r}")

        step("Scan again: the device answers from its new address")
        wine.click(MAIN, 1000)
        deadline = time.monotonic() + TIMEOUT
        while True:
            rows = wine.rows()
            if len(rows) == 3 and rows[0][1] == NEW_IP:
                break
            check(time.monotonic() < deadline, f"the list after the second scan: {rows}")
            time.sleep(0.2)

        step("double-click on empty space: the message box")
        x, y, w, h = map(int, wine.driver("rect", MAIN, 1002).split())
        wine.xdotool("mousemove", "--sync", str(x + w // 2), str(y + h - 12))
        wine.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        wine.wait(MESSAGE_BOX)
        text = wine.driver("text", MESSAGE_BOX, 0xFFFF).strip()
        check(text == "你没有点击任何项目", f"the message box says {text!r}")
        wine.keys("Return")
        wine.gone(MESSAGE_BOX)

        step("the About box from the system menu")
        x, y, w, h = map(int, wine.driver("rect", MAIN, 1002).split())
        wine.xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
        # The program's entry is the menu's last: Alt+Space, then Up from the first entry.
        wine.keys("alt+space", "Up", "Return")
        wine.wait(ABOUT)
        wine.screenshot(ABOUT, shots / "windows-about.png")
        wine.keys("Escape")
        wine.gone(ABOUT)
        check(len(wine.rows()) == 3, "the list lost rows while the About box was open")

        step("Esc ends the program")
        wine.keys("Escape")
        try:
            status = wine.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end on Esc")
        check(status == 0, f"the program ended with status {status}")
        step("passed")
    finally:
        if sim is not None:
            sim.stop()
        wine.stop()


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get("TOVRASK_LAN") != "1":
        print("windows_e2e.py: run it inside the isolated LAN (tests/lan/run)", file=sys.stderr)
        return 2
    build, simulator, shots = Path(argv[1]).resolve(), Path(argv[2]).resolve(), Path(argv[3]).resolve()
    shots.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tovrask-windows-e2e.") as tmp:
        workdir = Path(tmp)
        try:
            run_e2e(build, simulator, shots, workdir)
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            for name in ("tovrask.out", "sim.stderr"):
                path = workdir / name
                if path.exists():
                    print(f"--- {name}:\n{path.read_text(errors='replace')}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
