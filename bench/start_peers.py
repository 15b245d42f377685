#!/usr/bin/python3
"""How soon the program shows its window and how much memory it holds once idle, beside
KeePassXC (Debian's keepassxc, a Qt desktop security tool that users like) on the same
machine, in one call.

Every program is started as a user starts it, with a fresh home folder each run, on one
Xvfb screen that the script starts (no window manager), and the programs take turns run by
run (A B C, then B C A, ...), so that whatever else the machine does falls on all of them
alike. For each run it takes:
  start   from the spawn to the first painted window: the first top-level window of the
          process (_NET_WM_PID) that is mapped and no longer of one colour
  PSS     the proportional set size of the process and all its children (Chromium's
          helpers), summed from /proc/PID/smaps_rollup 10 s after the spawn
and prints the medians and each program's ratio to KeePassXC's (below 1: less than
KeePassXC's). The first round warms the page cache and is not counted.

A program is given as NAME=WHAT, where WHAT is
  a .deb, or several joined by commas   unpacked (dpkg-deb -x), and its
                                        usr/lib/lanxiu/lanxiu run as installed
  a program file, and files to go        laid out as the packages lay them out (stripped,
  beside it, joined by commas           beside the installed marker, the page and the
                                        settings file of a new installation)
--serve-home-page PORT serves the home page at http://127.0.0.1:PORT/home.html for a build
whose HomePageAddress is there (a remote home page without the network's delays). A
trailing ":engine" adds the user's request for the web engine to the settings file
([HomePage] View=engine). As root, Chromium's sandbox is off for every run
(QTWEBENGINE_DISABLE_SANDBOX=1), or the engine would not start at all.

  /usr/bin/python3 bench/start_peers.py --program before=/work/main/build/lanxiu \\
      --program after=build/packages/lanxiu_1.0_amd64.deb \\
      --program "after+engine=build/packages/lanxiu_1.0_amd64.deb,build/packages/lanxiu-web-engine_1.0_amd64.deb:engine" \\
      --program "remote=build-remote/lanxiu,build-remote/lanxiu-web-engine.so" --serve-home-page 8765 \\
      [--runs 7] [--idle 10]

Needs Xvfb, python3-xlib and keepassxc (apt-get install xvfb python3-xlib keepassxc).
"""
import argparse
import atexit
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The settings file of a new installation, as the package installs it: [密码] 状态=A1234567 in GBK.
SEED_SETTINGS = b"[\xc3\xdc\xc2\xeb]\r\n\xd7\xb4\xcc\xac=A1234567\r\n"


def lay_out(name, what, work):
    """The command that starts the program NAME as installed from WHAT."""
    engine = what.endswith(":engine")
    if engine:
        what = what[: -len(":engine")]
    root = os.path.join(work, "programs", name)
    folder = os.path.join(root, "usr", "lib", "lanxiu")
    files = what.split(",")
    if all(f.endswith(".deb") for f in files):
        for deb in files:
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    else:
        os.makedirs(folder)
        shutil.copy(files[0], os.path.join(folder, "lanxiu"))
        for extra in files[1:]:  # the engine plugin, beside the program
            shutil.copy(extra, folder)
        for binary in [files[0]] + files[1:]:
            subprocess.run(["strip", os.path.join(folder, "lanxiu" if binary == files[0]
                                                  else os.path.basename(binary))], check=True)
        shutil.copy(os.path.join(SOURCE, "packaging", "installed"), folder)
        shutil.copy(os.path.join(SOURCE, "assets", "home.html"), folder)
        with open(os.path.join(folder, "vorna.DAT"), "wb") as f:
            f.write(SEED_SETTINGS)
    if engine:
        with open(os.path.join(folder, "vorna.DAT"), "ab") as f:
            f.write(b"[HomePage]\r\nView=engine\r\n")
    return [os.path.join(folder, "lanxiu")]


def children_of(pid):
    """pid and every process below it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(parents.get(p, []))
    return found


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Screen:
    """One Xvfb screen, watched for new top-level windows."""

    def __init__(self):
        self.number = 90 + os.getpid() % 500
        self.server = subprocess.Popen(["Xvfb", f":{self.number}", "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        atexit.register(self.server.kill)
        for _ in range(100):
            try:
                self.display = xdisplay.Display(f":{self.number}")
                break
            except Exception:
                time.sleep(0.05)
        else:
            sys.exit("Xvfb did not start")
        self.root = self.display.screen().root
        self.pid_atom = self.display.intern_atom("_NET_WM_PID")

    def window_pid(self, window):
        try:
            prop = window.get_full_property(self.pid_atom, X.AnyPropertyType)
            return prop.value[0] if prop else None
        except Exception:
            return None

    def painted(self, window):
        """Whether the window shows anything but one colour."""
        try:
            geometry = window.get_geometry()
            if geometry.width < 100 or geometry.height < 100:
                return False
            image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data
        except Exception:
            return False
        return image != image[:4] * (len(image) // 4)

    def first_painted_window(self, pid, start, timeout=60):
        """Seconds from start until a mapped top-level window of pid is painted."""
        while time.perf_counter() - start < timeout:
            for window in self.root.query_tree().children:
                try:
                    if window.get_attributes().map_state != X.IsViewable:
                        continue
                except Exception:
                    continue
                if self.window_pid(window) == pid and self.painted(window):
                    return time.perf_counter() - start
            time.sleep(0.003)
        raise RuntimeError(f"no painted window of process {pid} within {timeout} s")


def run_once(screen, argv, idle, work):
    home = tempfile.mkdtemp(dir=work)
    runtime = tempfile.mkdtemp(dir=work)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8",
           "DISPLAY": f":{screen.number}", "USER": "root", "LOGNAME": "root"}
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        seconds = screen.first_painted_window(proc.pid, start)
        time.sleep(max(0.0, idle - (time.perf_counter() - start)))
        pids = children_of(proc.pid)
        memory = pss_kib(pids)
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)
    return seconds, memory, len(pids)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", action="append", required=True, metavar="NAME=WHAT")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=10.0, help="seconds after the spawn for PSS")
    parser.add_argument("--keepassxc", default="/usr/bin/keepassxc")
    parser.add_argument("--serve-home-page", type=int, metavar="PORT")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="lanxiu-start-")
    atexit.register(shutil.rmtree, work, True)
    programs = []
    for given in args.program:
        name, what = given.split("=", 1)
        programs.append((name, lay_out(name, what, work)))
    programs.append(("KeePassXC", [args.keepassxc]))
    if args.serve_home_page:
        server = subprocess.Popen([sys.executable, "-m", "http.server", str(args.serve_home_page),
                                   "--bind", "127.0.0.1", "--directory", os.path.join(SOURCE, "assets")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        atexit.register(server.kill)
    screen = Screen()
    results = {name: [] for name, _ in programs}
    for round_ in range(args.runs + 1):
        shift = round_ % len(programs)
        for name, argv in programs[shift:] + programs[:shift]:
            seconds, memory, count = run_once(screen, argv, args.idle, work)
            if round_ > 0:
                results[name].append((seconds, memory, count))
            print(f"round {round_}{' (warm-up)' if round_ == 0 else ''}: {name}: "
                  f"{seconds * 1000:.0f} ms, {memory / 1024:.1f} MiB PSS, {count} processes",
                  file=sys.stderr, flush=True)
    peer_start = statistics.median(r[0] for r in results["KeePassXC"])
    peer_pss = statistics.median(r[1] for r in results["KeePassXC"])
    print(f"\n{args.runs} runs each, medians; idle PSS {args.idle:.0f} s after the spawn")
    print(f"{'program':<24} {'start ms':>9} {'× KeePassXC':>12} {'idle PSS MiB':>13} {'× KeePassXC':>12} {'processes':>10}")
    for name, _ in programs:
        start = statistics.median(r[0] for r in results[name])
        pss = statistics.median(r[1] for r in results[name])
        count = max(r[2] for r in results[name])
        print(f"{name:<24} {start * 1000:>9.0f} {start / peer_start:>12.2f} {pss / 1024:>13.1f} "
              f"{pss / peer_pss:>12.2f} {count:>10}")


if __name__ == "__main__":
    main()
