#!/usr/bin/env python3
"""The browser build in Debian's headless Chromium, on loopback only.

Serves build/web on 127.0.0.1, opens an autoplayed arena round, and checks the screenshot (the
town, three team colours, the HUD's text) and that the profile was stored in IndexedDB; then loads
the page again, played by touch: it must find that profile, a tap must start the round and a drag
must show the joystick under the finger. The console of both loads must show no error.
Usage: tools/web-browser-test.py [BUILD_DIR] (default build/web). Exit code 0 when all hold.
"""
import base64
import fcntl
import functools
import json
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

WIDTH, HEIGHT = 540, 960  # a portrait phone's screen, in CSS pixels
PAGE = "hordetown.html?mode=arena&autoplay=1&seed=3&round-seconds=8"
TOUCH_PAGE = "hordetown.html?mode=arena&seed=3"  # the player's fingers instead of the bot
PLAY_AT = (270, 635)  # the arena menu's play control in a 540 x 960 portrait page
DRAG_FROM = (200, 500)  # open street below the leader in the round that follows
SECONDS = 25  # per load once the game runs; software WebGL is slow
START_TIMEOUT = 120  # for the page to compile and start, on the smallest machine


def read_png(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG, not interlaced."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise ValueError("unsupported PNG layout")
            bpp = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def hue_class(rgb):
    """A strong colour's name (red, green, blue, yellow, ...), or None for greys and dark."""
    r, g, b = rgb
    hi, lo = max(rgb), min(rgb)
    if hi < 90 or hi - lo < 80:
        return None
    if r == hi and g < 0.6 * r and b < 0.6 * r:
        return "red"
    if g == hi and r < 0.7 * g and b < 0.7 * g:
        return "green"
    if b == hi and r < 0.7 * b and g < 0.85 * b:
        return "blue"
    if r > 0.7 * hi and g > 0.7 * hi and b < 0.5 * hi:
        return "yellow"
    if r > 0.7 * hi and b > 0.7 * hi and g < 0.5 * hi:
        return "magenta"
    if g > 0.7 * hi and b > 0.7 * hi and r < 0.5 * hi:
        return "cyan"
    return None


def check_picture(path):
    """Problems with the screenshot (empty list: it shows a game in play)."""
    w, h, rows = read_png(path)
    counts, bright, distinct = {}, 0, set()
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            px = rows[y][x]
            distinct.add((px[0] >> 4, px[1] >> 4, px[2] >> 4))
            if min(px) > 215:
                bright += 1
            c = hue_class(px)
            if c:
                counts[c] = counts.get(c, 0) + 1
    samples = (w // 2) * (h // 2)
    problems = []
    if len(distinct) < 40:
        problems.append(f"only {len(distinct)} colours: no town drawn")
    teams = [c for c, n in counts.items() if n >= 15]
    if len(teams) < 3:
        problems.append(f"team colours seen: {counts}, want three")
    # The HUD's timer and score rows are white text on the scene.
    if bright < samples // 5000:
        problems.append(f"{bright} white pixels: no HUD text")
    return problems


class Chromium:
    """Headless Chromium driven over its DevTools pipe (file descriptors 3 and 4): no network
    port is opened for it, and nothing beyond Python's standard library is needed."""

    def __init__(self, profile):
        chromium = shutil.which("chromium")
        if not chromium:
            raise SystemExit("web-browser-test: Debian's chromium is not installed")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [chromium, "--headless=new", "--no-sandbox", "--no-first-run",
                "--no-default-browser-check", "--enable-unsafe-swiftshader",
                "--use-angle=swiftshader", "--remote-debugging-pipe", f"--user-data-dir={profile}",
                f"--window-size={WIDTH},{HEIGHT}", "--autoplay-policy=no-user-gesture-required",
                "about:blank"]

        def fds():
            # Through fds above 9 first, so neither end is closed by the other's move.
            r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.proc = subprocess.Popen(args, preexec_fn=fds, pass_fds=(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buf = b""
        self.next_id = 0
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]
        for domain in ("Runtime", "Page", "Log"):
            self.call(f"{domain}.enable", session=True)

    def _read(self, timeout):
        import select
        while b"\0" not in self.buf:
            ready, _, _ = select.select([self.from_browser], [], [], timeout)
            if not ready:
                return None
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium closed its DevTools pipe")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, session=False, **params):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params}
        if session:
            msg["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(msg).encode() + b"\0")
        deadline = time.time() + 60
        while time.time() < deadline:
            m = self._read(deadline - time.time())
            if m is None:
                break
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            self.events.append(m)
        raise RuntimeError(f"{method}: no answer")

    def pump(self, seconds):
        """Collects events for `seconds`."""
        deadline = time.time() + seconds
        while True:
            left = deadline - time.time()
            if left <= 0:
                return
            m = self._read(left)
            if m is not None:
                self.events.append(m)

    def wait_for_console(self, needle, timeout):
        """Collects events until a console line holds `needle`, or `timeout` seconds pass: a slow
        machine takes longer to compile and start the page."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if any(needle in text for _, text in self.console()):
                return True
            self.pump(0.25)
        return False

    def console(self):
        """(level, text) of every console line and uncaught exception so far."""
        out = []
        for e in self.events:
            p = e.get("params", {})
            if e.get("method") == "Runtime.consoleAPICalled":
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in p["args"])
                out.append((p["type"], text))
            elif e.get("method") == "Runtime.exceptionThrown":
                d = p["exceptionDetails"]
                out.append(("error", d.get("exception", {}).get("description", d.get("text", ""))))
            elif e.get("method") == "Log.entryAdded":
                entry = p["entry"]
                where = f" ({entry['url']})" if entry.get("url") else ""
                out.append((entry["level"], entry["text"] + where))
        return out

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def screenshot(browser, path):
    png = browser.call("Page.captureScreenshot", session=True, format="png")["data"]
    with open(path, "wb") as f:
        f.write(base64.b64decode(png))


def load(url, profile, shot):
    """Opens the page, lets it play, saves a screenshot; returns the console lines."""
    browser = Chromium(profile)
    try:
        browser.call("Page.navigate", session=True, url=url)
        browser.wait_for_console("hordetown: running", START_TIMEOUT)
        browser.pump(SECONDS)
        screenshot(browser, shot)
        return browser.console()
    finally:
        browser.close()


def white_share(path, cx, cy, r):
    """Share of near-white pixels in the square of half-side r around (cx, cy)."""
    _, _, rows = read_png(path)
    box = [rows[y][x] for y in range(cy - r, cy + r) for x in range(cx - r, cx + r)]
    return sum(1 for px in box if min(px) >= 180) / len(box)


def touch_load(url, profile, work):
    """A player's fingers: a tap on the menu's play control, then a drag. Returns the console
    lines and the problems seen (empty: the tap started the round, the drag showed the joystick
    where the finger went down, its knob where the finger is)."""
    browser = Chromium(profile)
    problems = []
    try:
        browser.call("Emulation.setTouchEmulationEnabled", session=True, enabled=True,
                     maxTouchPoints=1)
        browser.call("Page.navigate", session=True, url=url)
        browser.wait_for_console("hordetown: running", START_TIMEOUT)
        browser.pump(8)  # the arena and its menu built
        finger = lambda x, y: [{"x": x, "y": y}]
        touch = lambda kind, points: browser.call("Input.dispatchTouchEvent", session=True,
                                                  type=kind, touchPoints=points)
        touch("touchStart", finger(*PLAY_AT))
        browser.pump(0.3)
        touch("touchEnd", [])
        browser.pump(4)
        before = os.path.join(work, "touch-before.png")
        screenshot(browser, before)
        ox, oy = DRAG_FROM
        touch("touchStart", finger(ox, oy))
        for step in range(1, 6):
            touch("touchMove", finger(ox + 9 * step, oy))
            browser.pump(0.2)
        browser.pump(1)
        during = os.path.join(work, "touch-drag.png")
        screenshot(browser, during)
        touch("touchEnd", [])
        browser.pump(0.5)
        knob = (ox + 45, oy)
        if white_share(during, *knob, 8) < 0.6:
            problems.append("no joystick knob under the dragging finger")
        if white_share(before, *knob, 8) >= 0.6:
            problems.append("the knob's place was white before the drag: the check proves nothing")
        return browser.console(), problems
    finally:
        browser.close()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/web"
    if not os.path.exists(os.path.join(build, "hordetown.html")):
        raise SystemExit(f"web-browser-test: no {build}/hordetown.html (cmake --build --preset web)")
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=build)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    url = base + PAGE
    work = tempfile.mkdtemp(prefix="hordetown-web-")
    failures = []
    try:
        profile = os.path.join(work, "profile")
        for n in (1, 2):
            shot = os.path.join(work, f"load{n}.png")
            if n == 1:
                lines = load(url, profile, shot)
            else:
                # The reload is played by touch: it also finds the profile the first one stored.
                lines, problems = touch_load(base + TOUCH_PAGE, profile, work)
                failures += [f"load 2 touch: {p}" for p in problems]
            with open(os.path.join(work, f"load{n}.log"), "w") as f:
                f.writelines(f"{level}: {text}\n" for level, text in lines)
            for level, text in lines:
                print(f"  load {n} console {level}: {text[:200]}")
            errors = [t for level, t in lines if level in ("error", "assert")]
            if errors:
                failures.append(f"load {n}: errors in the console: {errors[:3]}")
            texts = [t for _, t in lines]
            if not any("hordetown: running" in t for t in texts):
                failures.append(f"load {n}: the game did not start")
            if n == 1 and not any("hordetown: profile stored" in t for t in texts):
                failures.append("load 1: the profile was never stored in IndexedDB")
            if n == 2 and not any("hordetown: profile found" in t for t in texts):
                failures.append("load 2: the profile stored by load 1 was not found")
            if n == 1:
                failures += [f"load 1 screenshot: {p}" for p in check_picture(shot)]
                shutil.copy(shot, os.path.join(build, "browser-test.png"))
    finally:
        server.shutdown()
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    if failures:
        print(f"(logs and screenshots kept in {work})")
        return 1
    print("web-browser-test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
