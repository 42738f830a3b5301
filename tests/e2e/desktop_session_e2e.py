#!/usr/bin/env python3
"""The desktop program on a real desktop session, driven only from outside.

  desktop_session_e2e.py openbox|weston BUILD_DIR SCREENSHOT_DIR

Runs inside the isolated LAN (tests/lan/run), with tovrask-sim serving three devices.

openbox: Xvfb with the openbox window manager, at scale 1, 1.5 and 2 (QT_SCALE_FACTOR).
  Every window (main window, settings dialog, About box) carries the program's icon, asks
  the manager for no minimise and no maximise box and cannot be maximised (openbox draws
  a minimise box on every window whatever it is asked: a settings dialog minimised with
  it comes back, with the main window); the settings
  dialog and the About box open within 2 px of the centre of the main window's frame; the
  Menu key opens the system menu, whose About entry opens the About box. Screenshots of
  each window with its frame.

weston: the Weston compositor (its X11 back end on Xvfb, so that input can come from
  XTEST) with Tovrask on Wayland (qt6-wayland). There the program cannot list or place
  windows, so it reports each window it opens (QT_LOGGING_RULES tovrask.window): every
  window (the message box too) draws its own caption with a close box and no other, the
  dialogs are transient for the main window, the Menu key opens the system menu and its
  About entry the About box, a double-click on a row opens the settings dialog. Screenshots of the session.

Both end with Esc in the main window, and the program exits with status 0.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop_e2e as base  # noqa: E402
from desktop_e2e import Failure, check, step, xdotool  # noqa: E402

MAIN, SETTINGS, ABOUT = base.MAIN_CAPTION, base.SETTINGS_CAPTION, base.ABOUT_CAPTION
# The Highlight colour of Qt's Fusion style: the active caption the program draws itself.
CAPTION_BLUE = bytes((0x30, 0x8C, 0xC6))


def xprop(wid, *props, env):
    r = subprocess.run(["xprop", "-id", wid, *props], capture_output=True, text=True, env=env, timeout=30)
    return r.stdout


class FramedWindow(base.Window):
    """A client window inside a window manager's frame. xdotool adds the client's offset in
    its frame twice; xwininfo gives the client's true place on the screen."""

    def __init__(self, wid, env):
        self.wid, self.env = wid, env
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True, env=env, timeout=30).stdout
        values = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            m = re.search(rf"{key}:\s+(-?\d+)", info)
            check(m, f"xwininfo gives no {key} for window {wid}")
            values[key] = int(m.group(1))
        self.x, self.y = values["Absolute upper-left X"], values["Absolute upper-left Y"]
        self.width, self.height = values["Width"], values["Height"]


def framed(caption, env):
    window = base.find_window(caption, env)
    time.sleep(1.0)  # until the manager has framed and placed it
    return FramedWindow(window.wid, env)


def frame_extents(wid, env):
    """left, right, top, bottom of the window manager's frame."""
    m = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)", xprop(wid, "_NET_FRAME_EXTENTS", env=env))
    check(m, f"window {wid} has no frame from the window manager")
    return tuple(int(v) for v in m.groups())


def frame_rect(window, env):
    left, right, top, bottom = frame_extents(window.wid, env)
    return (window.x - left, window.y - top, window.width + left + right, window.height + top + bottom)


def centre(rect):
    x, y, w, h = rect
    return (x + w / 2, y + h / 2)


def check_decorations(window, what, env):
    """No minimise and no maximise box asked for, none granted where the manager honours
    the request, never maximisable, and the program's icon."""
    props = xprop(window.wid, "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ICON", "WM_NORMAL_HINTS", env=env)
    m = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)", props)
    check(m, f"{what}: no Motif hints: {props}")
    flags, functions, decorations = (int(v, 16) for v in m.groups())
    # Functions: 0x8 minimise, 0x10 maximise; decorations: 0x20 minimise, 0x40 maximise.
    check(flags & 1 and not functions & 0x19, f"{what} asks for minimise or maximise: functions {functions:#x}")
    check(flags & 2 and not decorations & 0x61, f"{what} asks for a minimise or maximise box: {decorations:#x}")
    allowed = re.search(r"_NET_WM_ALLOWED_ACTIONS\(ATOM\) = (.*)", props)
    check(allowed, f"{what}: the window manager gives no allowed actions")
    for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"):
        check(action not in allowed.group(1), f"{what} can be maximised or resized: {allowed.group(1)}")
    sizes = re.findall(r"program specified (minimum|maximum) size: (\d+) by (\d+)", props)
    check(len(sizes) == 2 and sizes[0][1:] == sizes[1][1:], f"{what} is not of fixed size: {props}")
    icons = re.findall(r"Icon \((\d+) x (\d+)\)", props)
    check(len(icons) >= 2, f"{what} carries no icon of its own: {icons}")
    return allowed.group(1)


def check_window_kind(window, what, env, dialog):
    """A dialog says so, modal, so that a manager that honours it drops its minimise box
    (openbox offers one on every window of these kinds all the same: it takes no hint for
    it); the main window stays minimisable from outside."""
    props = xprop(window.wid, "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_ALLOWED_ACTIONS", env=env)
    if dialog:
        check("_NET_WM_WINDOW_TYPE_DIALOG" in props, f"{what} is not of the dialog type: {props}")
        check("_NET_WM_STATE_MODAL" in props, f"{what} is not modal for the window manager: {props}")
    else:
        check("_NET_WM_WINDOW_TYPE_NORMAL" in props, f"{what} is not a normal window: {props}")
        check("_NET_WM_ACTION_MINIMIZE" in props, f"{what} cannot be minimised from outside: {props}")


def check_list_frame(shot, list_px, what):
    """Each side of the list's frame shows a line darker than the pixels either side of it,
    looked for a few pixels around where the template puts it, away from rows and columns."""
    left, top, right, bottom = list_px
    height, width = len(shot), len(shot[0]) // 3

    def shade(x, y):
        return min(shot[y][3 * x:3 * x + 3]) if 0 <= x < width and 0 <= y < height else 255

    def darkest(points):
        return min(shade(x, y) for x, y in points)

    reach = range(-4, 5)
    y, x = bottom - 12, right - 12  # below the three rows, right of the columns
    sides = {
        "left": darkest((left + d, y) for d in reach),
        "right": darkest((right + d, y) for d in reach),
        "top": darkest((x, top + d) for d in reach),
        "bottom": darkest((x, bottom + d) for d in reach),
    }
    background = min(shade(left - 8, y), shade(right + 8, y))
    for side, value in sides.items():
        check(value < background - 20, f"{what}: the list's frame has no {side} line ({value} beside {background})")


class Openbox:
    def __init__(self, env, workdir):
        self.log = open(workdir / "openbox.log", "w")
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + base.TIMEOUT
        while time.monotonic() < deadline:
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
                                  env=env, timeout=30).stdout
            if "window id" in root:
                return
            time.sleep(0.1)
        raise Failure("openbox did not start")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


def run_openbox(build, shots, workdir, scale):
    display = base.Display(workdir)
    home = workdir / "home"
    home.mkdir()
    env = dict(display.env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), QT_SCALE_FACTOR=str(scale))
    wm = sim = app = app_log = None
    suffix = "" if scale == 1 else f"-{scale}x"
    try:
        wm = Openbox(env, workdir)
        step(f"openbox at scale {scale}: starting the simulator and Tovrask")
        sim = base.Simulator(build / "sim" / "tovrask-sim", workdir)
        app_log = open(workdir / f"app-openbox-{scale}.log", "w")
        app = subprocess.Popen([str(build / "app" / "Tovrask")], env=env, stdout=app_log, stderr=subprocess.STDOUT)
        main = framed(MAIN, env)
        actions = check_decorations(main, "main window", env)
        step(f"main window: allowed actions {actions}")
        check_window_kind(main, "main window", env, dialog=False)
        main_frame = frame_rect(main, env)

        step("Scan")
        base.hover(env, main)
        empty = base.grab(env, main)
        mark = sim.mark()
        base.click(env, main.point(base.MAIN_SIZE, base.MAIN_SCAN))
        sim.wait_for(base.is_reply, "three replies", since=mark, count=3)
        lx0, ly0 = main.point(base.MAIN_SIZE, base.MAIN_LIST, 0, 0)
        lx1, ly1 = main.point(base.MAIN_SIZE, base.MAIN_LIST, 1, 1)
        list_px = (lx0 - main.x, ly0 - main.y, lx1 - main.x, ly1 - main.y)
        rows = base.settle(env, main, empty, (list_px[1], list_px[3], list_px[0], list_px[2]))
        time.sleep(0.5)
        check_list_frame(base.grab(env, main), list_px, f"main window at scale {scale}")
        shot_frame(env, main_frame, shots / f"openbox-main-window{suffix}.png")

        step("settings dialog")
        row_y = main.y + base.first_row_centre(empty, rows, list_px, 3)
        base.click(env, (lx0 + 20 * scale, row_y), repeat=2)
        settings = framed(SETTINGS, env)
        check_decorations(settings, "settings dialog", env)
        check_window_kind(settings, "settings dialog", env, dialog=True)
        check_centred(frame_rect(settings, env), main_frame, "settings dialog")
        transient = xprop(settings.wid, "WM_TRANSIENT_FOR", env=env)
        check(main.wid.lower() in transient.lower() or hex(int(main.wid)) in transient,
              f"the settings dialog is not transient for the main window: {transient}")
        shot_frame(env, frame_rect(settings, env), shots / f"openbox-settings-dialog{suffix}.png")
        # openbox offers a minimise box on every window, and minimising a dialog takes its
        # owner along: the dialog, which has none in its template, comes back with its owner.
        xdotool("windowminimize", settings.wid, env=env)
        time.sleep(1.5)
        for window, what in ((settings, "settings dialog"), (main, "main window")):
            state = subprocess.run(["xwininfo", "-id", window.wid], capture_output=True, text=True, env=env,
                                   timeout=30).stdout
            check("IsViewable" in state, f"the {what} stayed hidden after the settings dialog was minimised")
        base.hover(env, settings)
        xdotool("key", "Escape", env=env)
        base.window_gone(SETTINGS, env)

        step("About box by the Menu key")
        focus(env, main)
        xdotool("key", "Menu", env=env)
        time.sleep(0.7)
        shot = shots / f"openbox-system-menu{suffix}.png"
        shot_frame(env, main_frame, shot)
        xdotool("key", "a", env=env)
        about = framed(ABOUT, env)
        check_decorations(about, "About box", env)
        check_window_kind(about, "About box", env, dialog=True)
        check_centred(frame_rect(about, env), main_frame, "About box")
        shot_frame(env, frame_rect(about, env), shots / f"openbox-about-box{suffix}.png")
        base.hover(env, about)
        xdotool("key", "Escape", env=env)
        base.window_gone(ABOUT, env)

        step("Esc")
        focus(env, main)
        xdotool("key", "Escape", env=env)
        status = wait_exit(app)
        app = None
        check(status == 0, f"the program ended with exit status {status}")
    finally:
        if app is not None:
            app.kill()
            app.wait()
        if app_log is not None:
            app_log.close()
        if sim is not None:
            sim.stop()
        if wm is not None:
            wm.stop()
        display.stop()


def focus(env, window):
    """A click on the window's background (its corner, where no control lies): the window
    manager gives it the focus, and its focused control keeps it."""
    base.click(env, (window.x + 3, window.y + 3))
    time.sleep(0.3)


def check_centred(inner, outer, what):
    (ix, iy), (ox, oy) = centre(inner), centre(outer)
    check(abs(ix - ox) <= 2 and abs(iy - oy) <= 2,
          f"{what}: frame centre {ix:.1f},{iy:.1f}, main window's {ox:.1f},{oy:.1f} (frames {inner}, {outer})")
    step(f"{what} centred: {ix - ox:+.1f},{iy - oy:+.1f} px")


def shot_frame(env, rect, path):
    x, y, w, h = rect
    png = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "png:-"],
                         capture_output=True, env=env, timeout=30, check=True).stdout
    Path(path).write_bytes(png)


def wait_exit(app):
    try:
        return app.wait(timeout=base.TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end")


# ---- Wayland ------------------------------------------------------------------------------

WINDOW_LINE = re.compile(r'tovrask\.window: (opened|closed) "([^"]*)" size=(\d+)x(\d+) client=\+0\+(\d+) '
                         r'caption=(\w+) boxes=(\S*) owner="([^"]*)" transient=(\w+)')


class WindowReport:
    """The program's own report of the windows it opens, read from its log file."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        text = self.path.read_text("utf-8", errors="replace") if self.path.exists() else ""
        return [m.groups() for m in WINDOW_LINE.finditer(text)]

    def menus(self):
        text = self.path.read_text("utf-8", errors="replace") if self.path.exists() else ""
        return re.findall(r'tovrask\.window: menu "([^"]*)"', text)

    def wait_menu(self, caption, before, timeout):
        """Whether the system menu of `caption` opened after the `before` ones."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.menus()[len(before):].count(caption) > 0:
                return True
            time.sleep(0.1)
        return False

    def wait(self, what, caption, since=0, timeout=base.TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [line for line in self.lines()[since:] if line[0] == what and line[1] == caption]
            if found:
                return found[0]
            time.sleep(0.1)
        raise Failure(f"the program did not report {what} {caption!r}; it reported {self.lines()}")


class Weston:
    def __init__(self, env, workdir):
        self.socket = "tovrask-e2e"
        self.log = open(workdir / "weston.log", "w")
        self.proc = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--width=1200", "--height=960", f"--socket={self.socket}",
             "--idle-time=0", "--no-config"],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        path = Path(env["XDG_RUNTIME_DIR"]) / self.socket
        deadline = time.monotonic() + base.TIMEOUT
        while time.monotonic() < deadline and not path.exists():
            if self.proc.poll() is not None:
                raise Failure(f"weston ended with status {self.proc.returncode}")
            time.sleep(0.1)
        check(path.exists(), "weston did not open its socket")
        time.sleep(1.0)
        # Weston follows the X pointer once it has entered its window: out and in again.
        xdotool("mousemove", "--sync", "1270", "1010", env=env)
        time.sleep(0.2)
        xdotool("mousemove", "--sync", "600", "480", env=env)
        time.sleep(0.2)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


def screen_rgb(env):
    png = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, env=env, timeout=30,
                         check=True).stdout
    rgb = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png, capture_output=True, timeout=30,
                         check=True).stdout
    return png, rgb


def find_caption(env, width):
    """The top left corner of the window whose own active caption shows: its first caption
    pixel lies just inside the one-pixel border."""
    deadline = time.monotonic() + base.TIMEOUT
    while time.monotonic() < deadline:
        _, rgb = screen_rgb(env)
        at = rgb.find(CAPTION_BLUE * 8)
        while at >= 0 and at % 3 != 0:
            at = rgb.find(CAPTION_BLUE * 8, at + 1)
        if at >= 0:
            pixel = at // 3
            return pixel % width - 1, pixel // width - 1
        time.sleep(0.2)
    raise Failure("no window with the program's own caption on the screen")


class ScreenWindow:
    """A window on the screen as the e2e helpers of desktop_e2e.py take it: its client area."""

    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    units = base.Window.units
    point = base.Window.point


def check_reported(line, what, owner):
    _, caption, _, _, _, drawn, boxes, reported_owner, transient = line
    check(drawn == "own" and boxes == "close", f"{what} {caption!r}: caption {drawn}, boxes {boxes}")
    if owner:
        check(reported_owner == owner and transient == "yes",
              f"{what} is not transient for the main window: owner {reported_owner!r}, transient {transient}")


def run_weston(build, shots, workdir):
    display = base.Display(workdir)
    env = dict(display.env)
    screen_width = 1280
    weston = sim = app = app_log = None
    try:
        weston = Weston(env, workdir)
        step("weston: starting the simulator and Tovrask on Wayland")
        sim = base.Simulator(build / "sim" / "tovrask-sim", workdir)
        log_path = workdir / "app-weston.log"
        app_log = open(log_path, "w")
        app_env = dict(env, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=weston.socket,
                       QT_LOGGING_RULES="tovrask.window.debug=true")
        app = subprocess.Popen([str(build / "app" / "Tovrask")], env=app_env, stdout=app_log, stderr=subprocess.STDOUT)
        report = WindowReport(log_path)
        opened = report.wait("opened", MAIN)
        check_reported(opened, "main window", None)
        width, height, client_top = int(opened[2]), int(opened[3]), int(opened[4])
        time.sleep(1.0)
        x, y = find_caption(env, screen_width)
        main = ScreenWindow(x, y + client_top, width, height - client_top)
        step(f"main window at {x},{y}, {width}x{height}")

        step("Scan")
        base.click(env, (main.x + 4, main.y + 4))  # the background: activates without pressing anything
        empty = base.grab(env, main)
        mark = sim.mark()
        base.click(env, main.point(base.MAIN_SIZE, base.MAIN_SCAN))
        sim.wait_for(base.is_reply, "three replies", since=mark, count=3)
        lx0, ly0 = main.point(base.MAIN_SIZE, base.MAIN_LIST, 0, 0)
        lx1, ly1 = main.point(base.MAIN_SIZE, base.MAIN_LIST, 1, 1)
        list_px = (lx0 - main.x, ly0 - main.y, lx1 - main.x, ly1 - main.y)
        rows = base.settle(env, main, empty, (list_px[1], list_px[3], list_px[0], list_px[2]))

        step("a double-click below the rows: the message box")
        since = len(report.lines())
        base.click(env, main.point(base.MAIN_SIZE, base.MAIN_LIST, 0.5, 0.9), repeat=2)
        check_reported(report.wait("opened", "Tovrask", since), "message box", MAIN)
        time.sleep(0.7)
        Path(shots / "weston-message-box.png").write_bytes(screen_rgb(env)[0])
        xdotool("key", "Return", env=env)
        report.wait("closed", "Tovrask", since)

        step("settings dialog")
        since = len(report.lines())
        row_y = main.y + base.first_row_centre(empty, rows, list_px, 3)
        base.click(env, (lx0 + 20, row_y), repeat=2)
        check_reported(report.wait("opened", SETTINGS, since), "settings dialog", MAIN)
        time.sleep(1.0)
        Path(shots / "weston-settings-dialog.png").write_bytes(screen_rgb(env)[0])
        xdotool("key", "Escape", env=env)
        report.wait("closed", SETTINGS, since)

        step("About box by the Menu key")
        since = len(report.lines())
        menus = report.menus()
        for attempt in range(3):
            time.sleep(0.5)
            focus(env, main)
            xdotool("key", "Menu", env=env)
            if report.wait_menu(MAIN, menus, timeout=5.0):
                break
            step("the Menu key reached no window yet (a busy machine): again")
        else:
            raise Failure("the Menu key did not open the system menu")
        time.sleep(1.0)
        Path(shots / "weston-system-menu.png").write_bytes(screen_rgb(env)[0])
        xdotool("key", "a", env=env)
        check_reported(report.wait("opened", ABOUT, since), "About box", MAIN)
        time.sleep(1.0)
        Path(shots / "weston-about-box.png").write_bytes(screen_rgb(env)[0])
        xdotool("key", "Escape", env=env)
        report.wait("closed", ABOUT, since)

        step("Esc")
        time.sleep(0.5)
        focus(env, main)
        xdotool("key", "Escape", env=env)
        status = wait_exit(app)
        app = None
        check(status == 0, f"the program ended with exit status {status}")
    finally:
        if app is not None:
            app.kill()
            app.wait()
        if app_log is not None:
            app_log.close()
        if sim is not None:
            sim.stop()
        if weston is not None:
            weston.stop()
        display.stop()


def main(argv):
    if len(argv) != 3 or argv[0] not in ("openbox", "weston"):
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get("TOVRASK_LAN") != "1":
        print("desktop_session_e2e.py: run it inside tests/lan/run", file=sys.stderr)
        return 2
    tools = ["Xvfb", "xdotool", "xprop", "xwininfo", "import", "convert", argv[0]]
    for tool in tools:
        if not shutil.which(tool):
            print(f"desktop_session_e2e.py: {tool} is missing (scripts/install-deps installs it)", file=sys.stderr)
            return 1
    build, shots = Path(argv[1]), Path(argv[2])
    shots.mkdir(parents=True, exist_ok=True)
    workdir = Path(tempfile.mkdtemp(prefix=f"tovrask-{argv[0]}-"))
    try:
        if argv[0] == "openbox":
            for scale in (1, 1.5, 2):
                (workdir / f"scale-{scale}").mkdir()
                run_openbox(build, shots, workdir / f"scale-{scale}", scale)
        else:
            run_weston(build, shots, workdir)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        for log in sorted(workdir.rglob("*.log")) + sorted(workdir.rglob("*.stderr")):
            print(f"--- {log.name}\n{log.read_text(errors='replace')[-4000:]}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{argv[0]} session run passed; screenshots in {shots}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
