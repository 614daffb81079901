#!/usr/bin/env python3
"""The browser build's speed next to the native game's (informative, nothing is asserted).

  frame time: the default autoplayed arena in headless Chromium (software WebGL 2), measured as
              the mean time between animation frames, next to the native window's fixed-step
              frames under xvfb (no vsync, so each is pure work)
  round speed: the reference arena round and campaign level, headless, in wasm under node next to
              the native release build (the determinism test's own timings)
Usage: bench/web_bench.py [WEB_BUILD] [NATIVE_BUILD]   (defaults build/web, build/release)
"""
import os
import re
import runpy
import subprocess
import sys
import tempfile
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
# The browser test's Chromium driver, shared rather than written again.
web_test = types.SimpleNamespace(
    **runpy.run_path(os.path.join(HERE, "..", "tools", "web-browser-test.py")))

MEASURE_MS = 10000
FRAME_PROBE = """new Promise(done => {
  let n = 0; const t0 = performance.now();
  const tick = () => { ++n; if (performance.now() - t0 < %d) requestAnimationFrame(tick);
                       else done((performance.now() - t0) / n); };
  requestAnimationFrame(tick);
})""" % MEASURE_MS


def browser_frame_ms(web):
    import functools
    import http.server
    import threading

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=web))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with tempfile.TemporaryDirectory() as profile:
            b = web_test.Chromium(profile)
            try:
                b.call("Page.navigate", session=True,
                       url=f"http://127.0.0.1:{server.server_address[1]}/hordetown.html?mode=arena&autoplay=1")
                b.pump(8)  # loading, the scene's build, the menu
                r = b.call("Runtime.evaluate", session=True, expression=FRAME_PROBE,
                           awaitPromise=True, returnByValue=True)
                return r["result"]["value"]
            finally:
                b.close()
    finally:
        server.shutdown()


def native_frame_ms(native, frames=600):
    with tempfile.TemporaryDirectory() as data:
        t0 = time.time()
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24",
                        os.path.join(native, "hordetown"), "arena", "--autoplay", "--frames",
                        str(frames), "--data-dir", data], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, ALSOFT_DRIVERS="null"))
        return (time.time() - t0) * 1000 / frames  # includes start-up: an upper bound


def round_ms(cmd):
    out = subprocess.run(cmd + ["--gtest_filter=DeterminismTest/OneGameEverywhere*",
                                "--gtest_repeat=3"], capture_output=True, text=True).stdout
    times = {}
    for mode, ms in re.findall(r"OK \] .*/(arena|campaign) \((\d+) ms\)", out):
        times.setdefault(mode, []).append(int(ms))
    return {m: min(v) for m, v in times.items()}


def main():
    web = sys.argv[1] if len(sys.argv) > 1 else "build/web"
    native = sys.argv[2] if len(sys.argv) > 2 else "build/release"
    wasm = round_ms(["node", "--no-experimental-fetch", os.path.join(web, "hordetown_tests.js")])
    nat = round_ms([os.path.join(native, "hordetown_tests")])
    for mode in ("arena", "campaign"):
        print(f"{mode:8s} reference game, headless: wasm/node {wasm.get(mode)} ms, "
              f"native {nat.get(mode)} ms (best of 3)")
    print(f"arena frame, headless Chromium (SwiftShader WebGL 2): {browser_frame_ms(web):.1f} ms "
          "between animation frames")
    print(f"arena frame, native window under xvfb (fixed steps, no vsync): "
          f"{native_frame_ms(native):.1f} ms per frame, start-up included")


if __name__ == "__main__":
    main()
