#!/usr/bin/env python3
"""The desktop program end to end, on a real X server, driven only from outside.

  desktop_e2e.py BUILD_DIR SCREENSHOT_DIR

Runs inside the isolated LAN (tests/lan/run): starts Xvfb, tovrask-sim with three devices
and Tovrask, then works the program the way a user does, with real input events (XTEST,
through xdotool): Scan, the devices' replies, a double-click on the first row, a new IP
address typed into the settings dialog, OK, another Scan that shows the device's new
address, the About box from the system menu, and Esc, which ends the program with exit
status 0. What crossed the wire is read from the simulator's --events lines. Screenshots of
the main window with rows, the settings dialog and the About box go to SCREENSHOT_DIR.

There is no window manager: windows have no frame, so a window's geometry is its client
area, and the keyboard follows the pointer (the X server's default focus), so the pointer
rests on the window that is meant to get the keys.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
MAIN_CAPTION = "设备扫描工具"
SETTINGS_CAPTION = "设备Internet协议(TCP/IP)属性"
ABOUT_CAPTION = "关于 Tovrask"

# Dialog templates, in dialog units: (width, height) and controls as (x, y, width, height).
MAIN_SIZE = (300, 215)
MAIN_SCAN = (221, 14, 50, 14)
MAIN_LIST = (15, 33, 270, 169)
SETTINGS_SIZE = (163, 142)
SETTINGS_OK = (61, 111, 38, 14)
SETTINGS_IP = (70, 33, 72, 14)
ABOUT_SIZE = (235, 55)

NEW_IP = "10.77.1.42"  # differs from the simulated devices' addresses in two fields
TIMEOUT = 20.0


class Failure(Exception):
    pass


START = time.monotonic()


def step(what):
    print(f"[{time.monotonic() - START:6.1f}s] {what}", flush=True)


def check(condition, message):
    if not condition:
        raise Failure(message)


def xdotool(*args, env):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True, env=env, timeout=30)
    if r.returncode != 0:
        raise Failure(f"xdotool {' '.join(args)}: exit {r.returncode}: {r.stderr.strip()}")
    return r.stdout


class Display:
    """Xvfb on a display number of its own (tests/e2e/xvfb), local connections only."""

    def __init__(self, workdir):
        read_fd, write_fd = os.pipe()
        self.log = open(workdir / "xvfb.log", "w")
        self.proc = subprocess.Popen(
            [str(Path(__file__).resolve().parent / "xvfb"), "-displayfd", str(write_fd),
             "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"],
            pass_fds=(write_fd,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        check(number.isdigit(), f"Xvfb did not start (see {workdir / 'xvfb.log'})")
        runtime = workdir / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=str(runtime), LANG="C.UTF-8")
        self.env.pop("WAYLAND_DISPLAY", None)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


class Simulator:
    """tovrask-sim --events: one JSON object per line on stdout, read by a thread."""

    def __init__(self, program, workdir):
        self.log = open(workdir / "sim.stderr", "w")
        self.proc = subprocess.Popen([str(program), "--devices", "3", "--events"],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.events = []
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        self.wait_for(lambda e: e.get("event") == "ready", "the simulator's ready line")

    def _read(self):
        for line in self.proc.stdout:
            line = line.strip()
            if not line:
                continue
            try:
                event = json.loads(line)
            except json.JSONDecodeError:
                event = {"event": "unparsable", "line": line}
            with self.cond:
                self.events.append(event)
                self.cond.notify_all()

    def mark(self):
        with self.cond:
            return len(self.events)

    def since(self, mark):
        with self.cond:
            return list(self.events[mark:])

    def wait_for(self, predicate, what, since=0, count=1, timeout=TIMEOUT):
        """The first `count` events after `since` that satisfy predicate."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                found = [e for e in self.events[since:] if predicate(e)]
                if len(found) >= count:
                    return found[:count]
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise Failure(f"waited in vain for {what}; simulator events: {self.events[since:]}")
                self.cond.wait(left)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


class Window:
    def __init__(self, wid, env):
        self.wid, self.env = wid, env
        geometry = {}
        for line in xdotool("getwindowgeometry", "--shell", wid, env=env).splitlines():
            key, _, value = line.partition("=")
            geometry[key] = int(value)
        self.x, self.y = geometry["X"], geometry["Y"]
        self.width, self.height = geometry["WIDTH"], geometry["HEIGHT"]

    def units(self, size):
        """Pixels per dialog unit, horizontally and vertically, from the client size."""
        return self.width / size[0], self.height / size[1]

    def point(self, size, rect, fx=0.5, fy=0.5):
        """Screen position inside a control of the template, by default its centre."""
        ux, uy = self.units(size)
        x, y, w, h = rect
        return round(self.x + (x + w * fx) * ux), round(self.y + (y + h * fy) * uy)


def find_window(caption, env, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(caption)}$"],
                           capture_output=True, text=True, env=env, timeout=30)
        ids = r.stdout.split()
        if ids:
            check(len(ids) == 1, f"{len(ids)} windows are named {caption!r}")
            return Window(ids[0], env)
        time.sleep(0.1)
    raise Failure(f"no window named {caption!r} appeared")


def window_gone(caption, env, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(caption)}$"],
                           capture_output=True, text=True, env=env, timeout=30)
        if not r.stdout.split():
            return
        time.sleep(0.1)
    raise Failure(f"window {caption!r} is still open")


def click(env, pos, repeat=1):
    xdotool("mousemove", "--sync", str(pos[0]), str(pos[1]), env=env)
    time.sleep(0.1)
    xdotool("click", "--repeat", str(repeat), "--delay", "80", "1", env=env)


def hover(env, window):
    xdotool("mousemove", "--sync", str(window.x + window.width // 2),
            str(window.y + window.height // 2), env=env)
    time.sleep(0.1)


def grab(env, window, path=None):
    """The window's pixels as rows of RGB bytes; also saved as PNG when path is given."""
    png = subprocess.run(["import", "-window", "root", "-crop",
                          f"{window.width}x{window.height}+{window.x}+{window.y}", "+repage", "png:-"],
                         capture_output=True, env=env, timeout=30, check=True).stdout
    if path:
        Path(path).write_bytes(png)
    rgb = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png,
                         capture_output=True, timeout=30, check=True).stdout
    stride = window.width * 3
    return [rgb[i * stride:(i + 1) * stride] for i in range(window.height)]


def changed_rows(before, after, left, right):
    return [y for y in range(len(after)) if before[y][left * 3:right * 3] != after[y][left * 3:right * 3]]


def settle(env, window, previous, region, timeout=TIMEOUT):
    """Waits until the region shows something else than `previous` and stops changing."""
    top, bottom, left, right = region
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        shot = grab(env, window)
        if changed_rows(previous[top:bottom], shot[top:bottom], left, right):
            if last is not None and not changed_rows(last[top:bottom], shot[top:bottom], left, right):
                return shot
            last = shot
        time.sleep(0.3)
    raise Failure("the window did not change as expected")


def first_row_centre(before, after, list_rect_px, rows):
    """The vertical centre of the list's first row, from what the rows added to the list."""
    left, top, right, bottom = list_rect_px
    ys = [y for y in changed_rows(before, after, left + 2, right - 2) if top < y < bottom]
    check(ys, "the device list shows no rows after the replies")
    # Runs of changed lines: one per row when the rows are apart, one for all when grid
    # lines join them.
    runs = [[ys[0], ys[0]]]
    for y in ys[1:]:
        if y == runs[-1][1] + 1:
            runs[-1][1] = y
        else:
            runs.append([y, y])
    if len(runs) >= rows:
        return (runs[0][0] + runs[0][1]) // 2
    return ys[0] + (ys[-1] - ys[0]) // (2 * rows)


def run_e2e(build, shots, workdir):
    sim_program = build / "sim" / "tovrask-sim"
    app_program = build / "app" / "Tovrask"
    for program in (sim_program, app_program):
        check(program.is_file(), f"{program} is not built")
    # The program shows "宋体" in the CJK Song face; without it Chinese text turns to boxes.
    family = subprocess.run(["fc-match", "-f", "%{family}", "Noto Serif CJK SC:lang=zh-cn"],
                            capture_output=True, text=True).stdout
    check("Noto Serif CJK SC" in family, f"the CJK Song face is not installed (fontconfig gives {family!r})")

    display = Display(workdir)
    env = display.env
    sim = app = app_log = None
    try:
        step("starting the simulator")
        sim = Simulator(sim_program, workdir)
        app_log = open(workdir / "app.log", "w")
        app = subprocess.Popen([str(app_program)], env=env, stdout=app_log, stderr=subprocess.STDOUT)
        step("starting Tovrask")
        main = find_window(MAIN_CAPTION, env)
        ux, uy = main.units(MAIN_SIZE)
        check(1.0 <= ux <= 4.0 and 1.0 <= uy <= 4.0,
              f"main window {main.width}x{main.height} px is not 300x215 dialog units")
        # The desktop entry ties the window to itself through its class.
        wm_class = subprocess.run(["xprop", "-id", main.wid, "WM_CLASS"], capture_output=True,
                                  text=True, env=env, timeout=30).stdout
        entry = (SOURCE_DIR / "res" / "desktop" / "tovrask.desktop").read_text("utf-8")
        startup_class = re.search(r"^StartupWMClass=(.*)$", entry, re.MULTILINE)
        check(startup_class and f'"{startup_class.group(1)}"' in wm_class,
              f"the main window's {wm_class.strip()} does not match the desktop entry's StartupWMClass")
        time.sleep(0.5)
        hover(env, main)
        empty = grab(env, main)

        step("Scan")
        # Scan: one probe from the tool, three replies.
        mark = sim.mark()
        click(env, main.point(MAIN_SIZE, MAIN_SCAN))
        probe = sim.wait_for(is_probe, "the probe", since=mark)[0]
        check(wire_bytes(probe) == b"hello gateway all", f"the probe carried {wire_bytes(probe)!r}")
        check(probe.get("port") == 9876, f"the probe came from port {probe.get('port')}, not 9876")
        replies = sim.wait_for(is_reply, "three replies", since=mark, count=3)
        devices = [parse_reply(e) for e in replies]
        lx0, ly0 = main.point(MAIN_SIZE, MAIN_LIST, 0, 0)
        lx1, ly1 = main.point(MAIN_SIZE, MAIN_LIST, 1, 1)
        list_px = (lx0 - main.x, ly0 - main.y, lx1 - main.x, ly1 - main.y)
        list_region = (list_px[1], list_px[3], list_px[0], list_px[2])
        rows = settle(env, main, empty, list_region)
        time.sleep(0.5)
        grab(env, main, shots / "main-window.png")

        step("double-click on the first row")
        # Double-click the first row: the settings dialog of the first device that answered.
        # Enter in an address field chooses the default button, Cancel: nothing is sent.
        row_y = main.y + first_row_centre(empty, rows, list_px, 3)
        click(env, (lx0 + 20, row_y), repeat=2)
        settings = find_window(SETTINGS_CAPTION, env)
        check_units(settings.units(SETTINGS_SIZE), (ux, uy), "settings dialog")
        time.sleep(0.5)
        mark = sim.mark()
        click(env, settings.point(SETTINGS_SIZE, SETTINGS_IP, 0.08, 0.5))
        xdotool("key", "ctrl+a", env=env)
        xdotool("type", "--delay", "60", "10.77.0.7", env=env)
        xdotool("key", "Return", env=env)
        window_gone(SETTINGS_CAPTION, env)
        time.sleep(1.0)
        sent = [e for e in sim.since(mark) if e.get("event") == "received"]
        check(not sent, f"Enter in the address field sent {sent}; it chooses Cancel")

        step("double-click on the first row again, OK")
        hover(env, main)
        click(env, (lx0 + 20, row_y), repeat=2)
        settings = find_window(SETTINGS_CAPTION, env)
        time.sleep(0.5)
        # Into the first field of the IP address, and the address typed as a user types it:
        # a field that takes no further digit moves on by itself, and the dot typed after it
        # does not skip the next.
        click(env, settings.point(SETTINGS_SIZE, SETTINGS_IP, 0.08, 0.5))
        xdotool("key", "ctrl+a", env=env)
        xdotool("type", "--delay", "60", NEW_IP, env=env)
        time.sleep(0.5)
        grab(env, settings, shots / "settings-dialog.png")
        step("OK")
        mark = sim.mark()
        click(env, settings.point(SETTINGS_SIZE, SETTINGS_OK))  # Enter would choose Cancel
        window_gone(SETTINGS_CAPTION, env)
        first = devices[0]
        expected = ":".join([first["serial"], NEW_IP, first["mask"], first["gateway"], first["dns"]])
        sim.wait_for(is_received_other_than_probe, "the set-address command", since=mark)
        time.sleep(1.0)  # anything sent after it would show by now
        commands = [e for e in sim.since(mark) if e.get("event") == "received"]
        check(len(commands) == 1, f"the simulator received {len(commands)} datagrams: {commands}")
        got = wire_bytes(commands[0])
        check(got == expected.encode(), f"set-address command {got!r}, expected {expected.encode()!r}")
        check(commands[0].get("kind") == "command" and commands[0].get("applied") is True,
              f"the simulator did not apply the command: {commands[0]}")

        step("Scan again")
        # Scan again: the device now reports its new address.
        hover(env, main)
        mark = sim.mark()
        click(env, main.point(MAIN_SIZE, MAIN_SCAN))
        sim.wait_for(is_probe, "the second probe", since=mark)
        again = [parse_reply(e) for e in sim.wait_for(is_reply, "three replies", since=mark, count=3)]
        now = [d for d in again if d["serial"] == first["serial"]]
        check(len(now) == 1 and now[0]["ip"] == NEW_IP,
              f"after the command device {first['serial']} reports {now}, expected IP {NEW_IP}")

        step("About box")
        # The About box from the system menu; the list keeps its rows meanwhile.
        hover(env, main)
        listed = settle(env, main, empty, list_region)
        xdotool("key", "alt+space", env=env)
        time.sleep(0.5)
        xdotool("key", "a", env=env)
        about = find_window(ABOUT_CAPTION, env)
        check_units(about.units(ABOUT_SIZE), (ux, uy), "About box")
        time.sleep(0.5)
        grab(env, about, shots / "about-box.png")
        hover(env, about)
        xdotool("key", "Escape", env=env)
        window_gone(ABOUT_CAPTION, env)
        hover(env, main)
        time.sleep(0.5)
        top, bottom, left, right = list_region
        check(not changed_rows(listed[top:bottom], grab(env, main)[top:bottom], left, right),
              "the device list changed while the About box was open")

        step("Esc")
        # Esc ends the program.
        hover(env, main)
        xdotool("key", "Escape", env=env)
        try:
            status = app.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("Esc did not end the program")
        check(status == 0, f"the program ended with exit status {status}")
        app = None
    finally:
        if app is not None:
            app.kill()
            app.wait()
        if app_log is not None:
            app_log.close()
        if sim is not None:
            sim.stop()
        display.stop()


def check_units(units, main_units, what):
    # The templates are laid out in the same dialog units, so every window converts them
    # alike (within the rounding of a pixel).
    for got, want, axis in zip(units, main_units, "xy"):
        check(abs(got - want) <= 0.1 * want,
              f"{what}: {got:.2f} px per dialog unit in {axis}, main window {want:.2f}")


# What the simulator reports on --events (sim/Events.h): every datagram it received, with
# its kind, and every reply it sent, the bytes as hex.
def is_probe(event):
    return event.get("event") == "received" and event.get("kind") == "probe"


def is_received_other_than_probe(event):
    return event.get("event") == "received" and event.get("kind") != "probe"


def is_reply(event):
    return event.get("event") == "reply" and "error" not in event


def wire_bytes(event):
    return bytes.fromhex(event["hex"])


def parse_reply(event):
    fields = wire_bytes(event).split(b"\0")[0].decode("latin-1").split(":")
    return dict(zip(("serial", "ip", "mask", "gateway", "dns"), fields[:5]))


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get("TOVRASK_LAN") != "1":
        print("desktop_e2e.py: run it inside tests/lan/run", file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xdotool", "xprop", "import", "convert", "fc-match"):
        if not shutil.which(tool):
            print(f"desktop_e2e.py: {tool} is missing (scripts/install-deps installs it)", file=sys.stderr)
            return 1
    build, shots = Path(argv[0]), Path(argv[1])
    shots.mkdir(parents=True, exist_ok=True)
    workdir = Path(tempfile.mkdtemp(prefix="tovrask-e2e-"))
    try:
        run_e2e(build, shots, workdir)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        for log in sorted(workdir.glob("*.log")) + sorted(workdir.glob("*.stderr")):
            print(f"--- {log.name}\n{log.read_text(errors='replace')[-4000:]}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"end-to-end run passed; screenshots in {shots}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
