#!/usr/bin/env python3
"""Launch benchmark: from starting a viewer to its first page, against the store emulator and local-file viewers.

--kind screen (what `ninja bench_launch` runs) starts `folvane-viewer DOCUMENT_URL --page N` and Debian's
qpdfview and MuPDF's mupdf-x11 on the same PDF (theirs a local file, ours over HTTPS from a store
emulator) under one Xvfb, each window 1000 x 760 showing page N at 100 %, and times each from
starting the process to the first screen flush that shows the page: the screen is grabbed (MIT-SHM)
every few milliseconds and compared with that program's own settled screen of the same launch, so the
same rule times every program. Runs alternate between the programs; the ratio to qpdfview is the goal
(at most 1.0).

--kind client starts `folvane -uri <reading page>` and times it until page 1's picture has arrived in
the viewer (the log line "page 1 answered"); --kind viewer starts `folvane-viewer <document>` and times
it until it prints "page 1 shown". Give another build's program with --compare (for example one that
renders in process) to see what the rendering workers add to the launch; the target is at most 20 ms.
"""
import argparse
import ctypes
import os
import random
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

WINDOW_WIDTH, WINDOW_HEIGHT = 1000, 760
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
MUPDF = "/usr/lib/mupdf/mupdf-x11"


def start_store(store, root, data):
    process = subprocess.Popen([store, "--root", root, "--data", data, "--https-port", "0", "--http-port", "0"],
                               stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    words = dict(part.split("=") for part in line.split()[2:])
    return process, int(words["https"])


def launch_ms(command, until, env):
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    elapsed = None
    for line in process.stdout:
        if until in line:
            elapsed = (time.perf_counter() - started) * 1000
            break
    process.terminate()
    process.wait()
    return elapsed


def client_environment(work, port):
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, 0o700, exist_ok=True)
    env = dict(os.environ)
    env.update({"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
                "XDG_CACHE_HOME": os.path.join(work, "cache"), "XDG_DATA_HOME": os.path.join(work, "data"),
                "XDG_RUNTIME_DIR": runtime, "FOLVANE_CA_FILE": os.path.join(work, "store", "ca.pem"),
                "FOLVANE_STORE_URL": "https://localhost:%d/" % port})
    return env


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def print_table(rows, reference=None):
    """rows: (name, list of ms); a ratio column against the reference's median when given."""
    medians = {name: statistics.median(values) for name, values in rows if values}
    header = "| program | median ms | min ms | max ms | runs |"
    rule = "|---|---:|---:|---:|---:|"
    if reference:
        header += " ratio to %s |" % reference
        rule += "---:|"
    print(header)
    print(rule)
    for name, values in rows:
        if not values:
            print("| %s | - | - | - | 0 |%s" % (name, " - |" if reference else ""))
            continue
        line = "| %s | %.1f | %.1f | %.1f | %d |" % (name, medians[name], min(values), max(values), len(values))
        if reference:
            line += " %s |" % ("%.2f" % (medians[name] / medians[reference]) if reference in medians else "-")
        print(line)
    return medians


def log_kind(args):
    work = tempfile.mkdtemp(prefix="folvane-launch-")
    store, port = start_store(args.store, args.root, os.path.join(work, "store"))
    try:
        env = client_environment(work, port)
        env.update({"QT_QPA_PLATFORM": "offscreen", "QT_LOGGING_RULES": "folvane.viewer.pages.debug=true"})
        if args.kind == "client":
            arguments = ["-uri", "https://localhost:%d/read/%s" % (port, args.document)]
            until = "page 1 answered"
        else:
            arguments = ["https://localhost:%d/documents/%s" % (port, args.document)]
            until = "page 1 shown"
        viewers = [args.program] + args.compare
        times = {viewer: [] for viewer in viewers}
        for viewer in viewers:  # once each, not timed: disk caches
            launch_ms([viewer] + arguments, until, env)
        load_before = load_average()
        for _ in range(args.runs):
            for viewer in viewers:
                elapsed = launch_ms([viewer] + arguments, until, env)
                if elapsed is not None:
                    times[viewer].append(elapsed)
        load_after = load_average()
    finally:
        store.terminate()
        store.wait()
        shutil.rmtree(work, ignore_errors=True)

    print("Launch of the %s to page 1, %d runs each, load average %s before and %s after, %d CPUs" %
          (args.kind, args.runs, load_before, load_after, os.cpu_count()))
    print()
    medians = print_table([(viewer, times[viewer]) for viewer in viewers])
    for other in args.compare:
        if args.program in medians and other in medians:
            print()
            print("%s takes %+.1f ms against %s (target: at most +20 ms)" %
                  (args.program, medians[args.program] - medians[other], other))


# --- The screen: grabs of an X display through MIT-SHM, over libX11 and libXext with ctypes (python-xlib
# --- needs a second or more to decode one full-screen image, far too slow to poll with).

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class _ShmInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


class Screen:
    """Grabs the whole root window of a display as BGRX bytes, 4 bytes a pixel, rows without padding."""

    def __init__(self, name):
        x11 = ctypes.CDLL("libX11.so.6")
        xext = ctypes.CDLL("libXext.so.6")
        libc = ctypes.CDLL(None, use_errno=True)
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        for function in (x11.XDisplayWidth, x11.XDisplayHeight, x11.XDefaultDepth):
            function.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XRootWindow.restype = ctypes.c_ulong
        x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDefaultVisual.restype = ctypes.c_void_p
        x11.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xext.XShmCreateImage.restype = ctypes.POINTER(_XImage)
        xext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                         ctypes.c_void_p, ctypes.POINTER(_ShmInfo), ctypes.c_uint, ctypes.c_uint]
        xext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ShmInfo)]
        xext.XShmDetach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ShmInfo)]
        xext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XImage), ctypes.c_int,
                                      ctypes.c_int, ctypes.c_ulong]
        libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
        libc.shmat.restype = ctypes.c_void_p
        libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        libc.shmdt.argtypes = [ctypes.c_void_p]
        libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        self._x11, self._xext, self._libc = x11, xext, libc

        self.display = x11.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + name)
        screen = x11.XDefaultScreen(self.display)
        self.root = x11.XRootWindow(self.display, screen)
        self.width = x11.XDisplayWidth(self.display, screen)
        self.height = x11.XDisplayHeight(self.display, screen)
        self.info = _ShmInfo()
        self.image = xext.XShmCreateImage(self.display, x11.XDefaultVisual(self.display, screen),
                                          x11.XDefaultDepth(self.display, screen), 2, None,
                                          ctypes.byref(self.info), self.width, self.height)
        if not self.image or self.image.contents.bits_per_pixel != 32 or \
                self.image.contents.bytes_per_line != self.width * 4:
            raise RuntimeError("the display has no 32-bit MIT-SHM images")
        self.size = self.width * self.height * 4
        self.info.shmid = libc.shmget(0, self.size, 0o1000 | 0o600)  # IPC_PRIVATE, IPC_CREAT
        self.info.shmaddr = libc.shmat(self.info.shmid, None, 0)
        self.image.contents.data = self.info.shmaddr
        xext.XShmAttach(self.display, ctypes.byref(self.info))
        x11.XSync(self.display, 0)
        libc.shmctl(self.info.shmid, 0, None)  # IPC_RMID: gone once both sides detach

    def grab(self):
        if not self._xext.XShmGetImage(self.display, self.root, self.image, 0, 0, 0xffffffff):
            raise RuntimeError("XShmGetImage failed")
        return ctypes.string_at(self.info.shmaddr, self.size)

    def close(self):
        self._xext.XShmDetach(self.display, ctypes.byref(self.info))
        self._x11.XSync(self.display, 0)
        self._libc.shmdt(self.info.shmaddr)
        self._x11.XCloseDisplay(self.display)


def write_png(path, frame, width, height):
    raw = bytearray()
    for y in range(height):
        row = frame[y * width * 4:(y + 1) * width * 4]
        line = bytearray(width * 3)
        line[0::3], line[1::3], line[2::3] = row[2::4], row[1::4], row[0::4]
        raw += b"\0" + line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 3)) + chunk(b"IEND", b""))


# --- What "the page is on the screen" means, the same for every program: the page's ink (the pixels of
# --- the page that differ from its paper) as the program's own settled screen shows it.

STEP = 2           # the page is looked for on every STEP-th pixel and row
SAMPLES = 4000     # ink pixels compared on each poll
CLOSE = 40         # per channel: a pixel "matches" the settled screen within this
SHOWN = 0.9        # share of the sampled ink pixels that must match


def _pixel(frame, width, x, y):
    offset = (y * width + x) * 4
    return frame[offset:offset + 3]


def _close(a, b):
    return abs(a[0] - b[0]) <= CLOSE and abs(a[1] - b[1]) <= CLOSE and abs(a[2] - b[2]) <= CLOSE


def page_signature(empty, settled, width, height):
    """The page's rectangle and a sample of its ink pixels (offsets and settled values), from a settled
    screen and the screen before the program started.

    The paper is the commonest colour the program drew; the page is the bounding box of the largest
    connected area of paper (text and drawings are holes in it, the window's chrome lies outside it);
    its ink is every pixel in that box that is not paper."""
    counts = {}
    cols, rows = width // STEP, height // STEP
    drawn = bytearray(cols * rows)
    for row in range(rows):
        for col in range(cols):
            offset = (row * STEP * width + col * STEP) * 4
            value = settled[offset:offset + 3]
            if value != empty[offset:offset + 3]:
                drawn[row * cols + col] = 1
                counts[value] = counts.get(value, 0) + 1
    if not counts:
        return None
    paper = max(counts, key=counts.get)
    seen = bytearray(cols * rows)
    best = None
    for start in range(cols * rows):
        if seen[start] or not drawn[start]:
            continue
        offset = ((start // cols) * STEP * width + (start % cols) * STEP) * 4
        if settled[offset:offset + 3] != paper:
            continue
        seen[start] = 1
        stack, size = [start], 0
        left, top, right, bottom = cols, rows, -1, -1
        while stack:
            cell = stack.pop()
            size += 1
            row, col = divmod(cell, cols)
            left, right, top, bottom = min(left, col), max(right, col), min(top, row), max(bottom, row)
            for neighbour in ((cell - 1) if col > 0 else -1, (cell + 1) if col + 1 < cols else -1,
                              cell - cols, cell + cols):
                if 0 <= neighbour < cols * rows and not seen[neighbour] and drawn[neighbour]:
                    noffset = ((neighbour // cols) * STEP * width + (neighbour % cols) * STEP) * 4
                    if settled[noffset:noffset + 3] == paper:
                        seen[neighbour] = 1
                        stack.append(neighbour)
        if best is None or size > best[0]:
            best = (size, left * STEP, top * STEP, right * STEP, bottom * STEP)
    _, left, top, right, bottom = best
    ink = []
    for y in range(top + 1, bottom):
        for x in range(left + 1, right):
            value = _pixel(settled, width, x, y)
            if not _close(value, paper):
                ink.append(((y * width + x) * 4, value))
    if not ink:
        return None
    random.Random(1).shuffle(ink)
    return {"rect": (left, top, right, bottom), "paper": paper, "ink": ink[:SAMPLES], "ink_pixels": len(ink)}


def shows_page(frame, signature):
    ink = signature["ink"]
    needed = int(len(ink) * SHOWN)
    missing = len(ink) - needed
    matched = 0
    for offset, value in ink:
        if _close(frame[offset:offset + 3], value):
            matched += 1
            if matched >= needed:
                return True
        else:
            missing -= 1
            if missing < 0:
                return False
    return matched >= needed


class Poller:
    """Grabs the screen every `interval` seconds (the grab itself included) and keeps the gaps."""

    def __init__(self, screen, interval):
        self.screen = screen
        self.interval = interval
        self.gaps = []
        self._last = None

    def frame(self):
        if self._last is not None:
            wait = self.interval - (time.perf_counter() - self._last)
            if wait > 0:
                time.sleep(wait)
        now = time.perf_counter()
        if self._last is not None:
            self.gaps.append((now - self._last) * 1000)
        self._last = now
        return now, self.screen.grab()

    def reset(self):
        self._last = None


class Program:
    def __init__(self, name, command, env, log=None):
        self.name, self.command, self.env, self.log = name, command, env, log
        self.signature = None
        self.times = []
        self.own = []  # folvane-viewer: its own "page N shown" line, ms after start

    def start(self):
        process = subprocess.Popen(self.command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   env=self.env, start_new_session=True)
        lines = []

        def read():
            for line in process.stdout:
                lines.append((time.perf_counter(), line.decode(errors="replace").rstrip()))

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        return process, lines, reader


def stop(process, reader):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    reader.join(5)


def wait_for_screen(poller, empty, timeout=10):
    """Until the screen is back to the empty root (the last window gone)."""
    deadline = time.perf_counter() + timeout
    while time.perf_counter() < deadline:
        if poller.frame()[1] == empty:
            return True
    return False


def settle(program, poller, empty, work, settle_s, timeout_s):
    """An untimed launch (it also warms the disk caches): the screen once nothing has changed for
    settle_s, and the page's signature found in it."""
    poller.reset()
    process, lines, reader = program.start()
    started = time.perf_counter()
    last, changed = empty, started
    while True:
        now, frame = poller.frame()
        if frame != last:
            last, changed = frame, now
        if last != empty and now - changed >= settle_s:
            break
        if now - started > timeout_s or process.poll() is not None:
            stop(process, reader)
            print("%s: no settled window within %d s (exit %s); its row is skipped. Output:\n%s" %
                  (program.name, timeout_s, process.returncode, "\n".join(l for _, l in lines[-20:])),
                  file=sys.stderr)
            return False
    stop(process, reader)
    wait_for_screen(poller, empty)
    write_png(os.path.join(work, "settled-%s.png" % program.name), last, poller.screen.width, poller.screen.height)
    program.signature = page_signature(empty, last, poller.screen.width, poller.screen.height)
    if not program.signature:
        print("%s: no page found on its settled screen; its row is skipped" % program.name, file=sys.stderr)
        return False
    return True


def timed_launch(program, poller, empty, timeout_s, shown_line):
    poller.reset()
    started = time.perf_counter()
    process, lines, reader = program.start()
    elapsed = None
    while time.perf_counter() - started < timeout_s:
        now, frame = poller.frame()
        if shows_page(frame, program.signature):
            elapsed = (now - started) * 1000
            break
        if process.poll() is not None:
            break
    stop(process, reader)
    if elapsed is not None:
        program.times.append(elapsed)
        for when, line in lines:
            if shown_line and shown_line in line:
                program.own.append((when - started) * 1000)
                break
    elif program.log is not None:
        program.log.append("\n".join(l for _, l in lines[-20:]))
    wait_for_screen(poller, empty)


def make_document(make_pdfs, work, pages):
    pages_dir, root = os.path.join(work, "pages"), os.path.join(work, "root")
    os.makedirs(pages_dir)
    os.makedirs(root)
    subprocess.run([make_pdfs, pages_dir], check=True, stdout=subprocess.DEVNULL)
    kinds = ["text", "vector", "photo"]
    files = [os.path.join(pages_dir, kinds[i % 3] + ".pdf") for i in range(pages)]
    document = os.path.join(root, "bench.pdf")
    subprocess.run(["qpdf", "--empty", "--pages"] + files + ["--", document], check=True)
    with open(os.path.join(root, "catalogue.json"), "w") as f:
        f.write('{"documents": [{"id": "bench", "file": "bench.pdf", "title": "Launch benchmark (%d pages)"}]}\n'
                % pages)
    return root, document


def start_xvfb():
    read, write = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                "%dx%dx24" % (SCREEN_WIDTH, SCREEN_HEIGHT), "-nolisten", "tcp"],
                               pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return process, ":" + number


def screen_kind(args):
    missing = [tool for tool in ("Xvfb", "qpdf") if not shutil.which(tool)]
    if missing:
        raise SystemExit("missing %s: run scripts/setup.sh" % ", ".join(missing))
    try:
        ctypes.CDLL("libXext.so.6")
    except OSError:
        raise SystemExit("missing libXext.so.6 (Debian package libxext6): run scripts/setup-bench.sh")

    work = args.work or tempfile.mkdtemp(prefix="folvane-launch-")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    root, document = make_document(args.make_pdfs, work, args.pages)
    store, port = start_store(args.store, root, os.path.join(work, "store"))
    xvfb, display = start_xvfb()
    screen = None
    try:
        env = client_environment(work, port)
        env.pop("QT_QPA_PLATFORM", None)
        env["DISPLAY"] = display
        # The reference viewers show the page at 100 %, as ours opens it (96 dpi on this screen).
        config = os.path.join(work, "config", "qpdfview")
        os.makedirs(config)
        with open(os.path.join(config, "qpdfview.conf"), "w") as f:
            f.write("[documentView]\nscaleMode=0\nscaleFactor=1\n"
                    "[mainWindow]\nrestoreTabs=false\nrestorePerFileSettings=false\n")
        # mupdf-x11 has no window size: its window takes the page's size at that resolution (at most
        # the screen's).
        dpi = 96

        url = "https://localhost:%d/documents/bench" % port
        env_ours = dict(env, QT_LOGGING_RULES="folvane.viewer.*.debug=true")
        programs = []
        failures = []
        for index, program in enumerate([args.program] + args.compare):
            name = "folvane-viewer" if index == 0 else "folvane-viewer (%d)" % index
            programs.append(Program(name, [program, url, "--page", str(args.page), "--pages-count", str(args.pages)],
                                    env_ours, failures))
        absent = []
        if shutil.which("qpdfview"):
            programs.append(Program("qpdfview", ["qpdfview", "-geometry", "%dx%d+0+0" % (WINDOW_WIDTH, WINDOW_HEIGHT),
                                                 "%s#%d" % (document, args.page)], env, failures))
        else:
            absent.append("qpdfview (Debian package qpdfview)")
        if os.access(MUPDF, os.X_OK):
            programs.append(Program("mupdf-x11", [MUPDF, "-r", "%.1f" % dpi, document, str(args.page)], env, failures))
        else:
            absent.append("mupdf-x11 (Debian package mupdf)")
        for name in absent:
            print("Skipped, not installed (scripts/setup-bench.sh installs it): %s" % name)

        screen = Screen(display)
        poller = Poller(screen, args.interval / 1000)
        time.sleep(0.2)
        empty = screen.grab()
        programs = [p for p in programs if settle(p, poller, empty, work, args.settle, args.timeout)]
        poller.gaps.clear()
        load_before = load_average()
        for _ in range(args.runs):
            for program in programs:
                timed_launch(program, poller, empty, args.timeout, "page %d shown" % args.page)
        load_after = load_average()
        gaps = list(poller.gaps)
    finally:
        if screen:
            screen.close()
        xvfb.terminate()
        xvfb.wait()
        store.terminate()
        store.wait()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)

    kinds = ["text", "vector", "photo"]
    print("Launch to page %d (a %s page) of a %d-page PDF on screen, %d runs each, alternating; "
          "load average %s before and %s after, %d CPUs" %
          (args.page, kinds[(args.page - 1) % 3], args.pages, args.runs, load_before, load_after, os.cpu_count()))
    print()
    for p in programs:
        left, top, right, bottom = p.signature["rect"]
        print("- %s: page found at %d,%d-%d,%d on its settled screen, %d ink pixels" %
              (p.name, left, top, right, bottom, p.signature["ink_pixels"]))
    print()
    print("folvane-viewer reads the document over HTTPS from the store emulator; the others read the local "
          "file. Each is timed from starting its process to the first screen grab in which %d%% of %d sampled "
          "pixels of the page's ink match its own settled screen. The screen was grabbed every %.1f ms "
          "(median gap; max %.1f ms). All at 100 %% zoom; mupdf-x11 at %d dpi (its window takes the page's size)." %
          (SHOWN * 100, SAMPLES, statistics.median(gaps) if gaps else 0, max(gaps) if gaps else 0, dpi))
    print()
    reference = "qpdfview" if any(p.name == "qpdfview" and p.times for p in programs) else None
    medians = print_table([(p.name, p.times) for p in programs], reference)
    for p in programs:
        if p.own:
            print()
            print("%s's own line \"page %d shown\": median %.1f ms after its start (the screen showed the page "
                  "%.1f ms later)" % (p.name, args.page, statistics.median(p.own),
                                      medians[p.name] - statistics.median(p.own)))
    if reference and "folvane-viewer" in medians:
        ratio = medians["folvane-viewer"] / medians[reference]
        print()
        print("Target %s: folvane-viewer / qpdfview = %.2f (at most 1.0)" % ("met" if ratio <= 1.0 else "missed", ratio))
    if failures:
        print()
        print("%d launches did not show the page in %d s; the last output of one:\n%s" %
              (len(failures), args.timeout, failures[-1]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kind", choices=["screen", "client", "viewer"], default="client")
    parser.add_argument("--program", required=True, help="folvane, or folvane-viewer for the kinds viewer and screen")
    parser.add_argument("--compare", action="append", default=[], help="the same program of another build")
    parser.add_argument("--store", required=True, help="folvane-store")
    parser.add_argument("--root", help="documents folder for the store (kinds client and viewer)")
    parser.add_argument("--document", default="long", help="document id (kinds client and viewer)")
    parser.add_argument("--runs", type=int, help="runs of each program (default: 15, screen: 9)")
    parser.add_argument("--make-pdfs", help="folvane-bench-pdfs (kind screen)")
    parser.add_argument("--work", help="kind screen: work folder, kept (settled screenshots settled-*.png)")
    parser.add_argument("--pages", type=int, default=30, help="kind screen: pages of the document")
    parser.add_argument("--page", type=int, default=13, help="kind screen: the page opened (13: a text page)")
    parser.add_argument("--interval", type=float, default=4, help="kind screen: ms from one screen grab to the next")
    parser.add_argument("--settle", type=float, default=2, help="kind screen: s without change that count as settled")
    parser.add_argument("--timeout", type=float, default=30, help="kind screen: s to wait for a page")
    args = parser.parse_args()
    if args.kind == "screen":
        if not args.make_pdfs:
            parser.error("--kind screen needs --make-pdfs")
        args.runs = args.runs or 9
        screen_kind(args)
    else:
        if not args.root:
            parser.error("--kind %s needs --root" % args.kind)
        args.runs = args.runs or 15
        log_kind(args)


if __name__ == "__main__":
    sys.exit(main())
