#!/usr/bin/env python3
"""Checks Tovrask's desktop integration and its installed layout.

  check_install.py validate SOURCE_DIR
      desktop-file-validate and appstreamcli validate on the entry and metainfo in res/desktop.
  check_install.py install BUILD_DIR SCRATCH PROGRAM...
      DESTDIR=SCRATCH cmake --install BUILD_DIR --prefix /usr, then checks the tree.
  check_install.py package BUILD_DIR SCRATCH PROGRAM...
      cpack (which packages what the build made, it compiles nothing) into SCRATCH, reads the
      package's control fields, runs lintian on it (no error, no warning), unpacks it with
      dpkg -x and checks the tree.

PROGRAM... are the programs this build made (Tovrask, tovrask-cli, tovrask-sim). The tree
check runs SCRATCH/usr/bin/tovrask-cli --help inside tests/lan/run.
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
from pathlib import Path

APP_ID = "org.tovrask.Tovrask"
DESKTOP = "tovrask.desktop"
ICON_SIZES = (16, 32, 48, 256)
SOURCE_DIR = Path(__file__).resolve().parents[2]
LAN_RUN = SOURCE_DIR / "tests" / "lan" / "run"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=240, **kw)


def validate_desktop_entry(path):
    # desktop-file-validate exits 0 on hints; ours must not even draw one.
    r = run(["desktop-file-validate", str(path)])
    if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
        fail(f"desktop-file-validate {path}: exit {r.returncode}: {r.stdout}{r.stderr}")


def validate_metainfo(path):
    r = run(["appstreamcli", "validate", "--no-net", "--explain", str(path)])
    if r.returncode != 0:
        fail(f"appstreamcli validate {path}: exit {r.returncode}: {r.stdout}{r.stderr}")


def desktop_entry(path):
    """Key/value pairs of the [Desktop Entry] group."""
    entry, group = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key.strip()] = value.strip()
    return entry


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def check_sources(source):
    desktop = source / "res" / "desktop" / DESKTOP
    metainfo = source / "res" / "desktop" / f"{APP_ID}.metainfo.xml"
    validate_desktop_entry(desktop)
    validate_metainfo(metainfo)
    entry = desktop_entry(desktop)
    # The menu shows the main window's caption to Chinese users.
    expected = {"Name": "Tovrask", "Name[zh_CN]": "设备扫描工具", "Exec": "Tovrask", "Icon": "tovrask"}
    for key, value in expected.items():
        if entry.get(key) != value:
            fail(f"{DESKTOP}: {key} is {entry.get(key)!r}, expected {value!r}")
    if "Network" not in entry.get("Categories", "").split(";"):
        fail(f"{DESKTOP}: Categories {entry.get('Categories')!r} lacks Network")
    text = metainfo.read_text(encoding="utf-8")
    if f"<launchable type=\"desktop-id\">{DESKTOP}</launchable>" not in text:
        fail(f"{metainfo.name}: does not launch {DESKTOP}")
    if f"<id>{APP_ID}</id>" not in text:
        fail(f"{metainfo.name}: component id is not {APP_ID}")


def check_tree(root, programs):
    """The installed tree under root/usr, as a desktop and a shell expect it."""
    usr = root / "usr"
    for program in programs:
        path = usr / "bin" / program
        if not (path.is_file() and os.access(path, os.X_OK)):
            fail(f"program {path} missing or not executable")

    if "tovrask-cli" not in programs:
        fail("tovrask-cli was not built, so its installed --help cannot be checked")
    else:
        # It opens no socket for --help, but a program of ours runs only in the isolated LAN.
        r = run([str(LAN_RUN), str(usr / "bin" / "tovrask-cli"), "--help"])
        if r.returncode != 0:
            fail(f"installed tovrask-cli --help: exit {r.returncode}: {r.stderr}")
        elif "tovrask-cli" not in r.stdout:
            fail(f"installed tovrask-cli --help printed no usage: {r.stdout!r}")

    for program in programs:
        man = usr / "share" / "man" / "man1" / f"{program}.1.gz"
        if not man.is_file():
            fail(f"man page {man} missing")
            continue
        page = gzip.decompress(man.read_bytes()).decode("utf-8", "replace")
        if not re.search(rf"^\.TH\s+\"?{re.escape(program)}\b", page, re.MULTILINE | re.IGNORECASE):
            fail(f"{man} is not the {program} man page")
    doc = usr / "share" / "doc" / "tovrask"
    copyright = doc / "copyright"
    if not copyright.is_file() or "Copyright:" not in copyright.read_text("utf-8"):
        fail(f"copyright file {copyright} missing")
    changelog = doc / "changelog.Debian.gz"
    if not changelog.is_file() or not gzip.decompress(changelog.read_bytes()).startswith(b"tovrask ("):
        fail(f"change log {changelog} missing")

    share = usr / "share"
    desktop = share / "applications" / DESKTOP
    metainfo = share / "metainfo" / f"{APP_ID}.metainfo.xml"
    if "Tovrask" not in programs:
        for path in (desktop, metainfo):
            if path.exists():
                fail(f"{path} installed without the desktop program")
        return
    if not desktop.is_file():
        fail(f"desktop entry {desktop} missing")
        return
    validate_desktop_entry(desktop)
    entry = desktop_entry(desktop)
    exec_program = entry.get("Exec", "").split()[0] if entry.get("Exec") else ""
    if not (usr / "bin" / exec_program).is_file():
        fail(f"desktop entry runs {exec_program!r}, which is not in {usr / 'bin'}")
    icon = entry.get("Icon", "")
    for size in ICON_SIZES:
        path = share / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{icon}.png"
        if not path.is_file():
            fail(f"theme icon {path} missing")
        elif png_size(path) != (size, size):
            fail(f"theme icon {path} is {png_size(path)}, not {size}x{size}")
    scalable = share / "icons" / "hicolor" / "scalable" / "apps" / f"{icon}.svg"
    if not scalable.is_file() or b"<svg" not in scalable.read_bytes():
        fail(f"scalable theme icon {scalable} missing")
    if not metainfo.is_file():
        fail(f"AppStream metainfo {metainfo} missing")
    else:
        validate_metainfo(metainfo)


def scratch_dir(path):
    path = Path(path)
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def check_install(build, scratch, programs):
    root = scratch_dir(scratch) / "root"
    env = dict(os.environ, DESTDIR=str(root))
    r = run(["cmake", "--install", str(build), "--prefix", "/usr"], env=env)
    if r.returncode != 0:
        fail(f"cmake --install: exit {r.returncode}: {r.stdout}{r.stderr}")
        return
    check_tree(root, programs)


def control_field(deb, field):
    r = run(["dpkg-deb", "--field", str(deb), field])
    return r.stdout.strip()


def check_package(build, scratch, programs):
    scratch = scratch_dir(scratch)
    r = run(["cpack", "-G", "DEB", "--config", str(Path(build) / "CPackConfig.cmake"), "-B", str(scratch / "out")])
    debs = sorted((scratch / "out").glob("*.deb"))
    if r.returncode != 0 or len(debs) != 1:
        fail(f"cpack: exit {r.returncode}, packages {debs}: {r.stdout}{r.stderr}")
        return
    deb = debs[0]
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    for field, value in (("Package", "tovrask"), ("Version", "1.0.0.1-1"), ("Architecture", arch)):
        if control_field(deb, field) != value:
            fail(f"{deb.name}: {field} is {control_field(deb, field)!r}, expected {value!r}")
    if deb.name != f"tovrask_1.0.0.1-1_{arch}.deb":
        fail(f"package file is named {deb.name}")
    depends = [d.split()[0] for d in control_field(deb, "Depends").split(", ") if d]
    needed = ["libc6", "libstdc++6"]
    if "Tovrask" in programs:
        needed += ["libqt6core6", "libqt6widgets6"]
    for package in needed:
        if package not in depends:
            fail(f"{deb.name}: Depends {depends} lacks {package}")
    contents = run(["dpkg-deb", "--contents", str(deb)]).stdout.splitlines()
    for line in contents:
        path = line.split()[-1]
        if not (path == "./" or path.startswith("./usr/")) or "/local/" in path:
            fail(f"{deb.name}: {path} lies outside /usr")
    root = scratch / "root"
    r = run(["dpkg", "-x", str(deb), str(root)])
    if r.returncode != 0:
        fail(f"dpkg -x: exit {r.returncode}: {r.stderr}")
        return
    check_tree(root, programs)
    check_lintian(deb)
    # The package ships stripped programs; the build keeps its debug information.
    for program in programs:
        r = run(["file", "-b", str(root / "usr" / "bin" / program)])
        if "not stripped" in r.stdout:
            fail(f"{program} in the package is not stripped")


def check_lintian(deb):
    """lintian finds no error and no warning in the package (its own notices about running
    as root are no finding)."""
    if not shutil.which("lintian"):
        fail("lintian is missing (scripts/install-deps installs it)")
        return
    r = run(["lintian", "--no-cfg", "--fail-on", "error,warning", str(deb)])
    findings = [line for line in (r.stdout + r.stderr).splitlines() if re.match(r"^[EW]: ", line)]
    if r.returncode != 0 or findings:
        fail(f"lintian {deb.name}: exit {r.returncode}:\n" + "\n".join(findings or [r.stdout + r.stderr]))


def main(argv):
    if len(argv) >= 2 and argv[0] == "validate":
        check_sources(Path(argv[1]))
    elif len(argv) >= 3 and argv[0] in ("install", "package"):
        check = check_install if argv[0] == "install" else check_package
        check(Path(argv[1]), Path(argv[2]), argv[3:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
