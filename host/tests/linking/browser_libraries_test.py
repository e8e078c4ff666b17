#!/usr/bin/env python3
"""The web view's browser libraries, libcurl and rlottie are loaded on first use, never linked.

1. No program or plug-in that links the components names GTK, GDK, WebKitGTK, JavaScriptCore,
   libsoup, GLib, libcurl or rlottie among its NEEDED libraries, nor leaves one of their functions
   undefined for the loader to find in the process (the browser, the HTTP transfer and the Lottie
   animations look them up themselves, with dlsym).
2. The plug-in and the host name no OpenGL library (libGL, libGLX, libOpenGL, libEGL) and leave
   no GL or GLX function for the loader: OpenGL drawing lives in a library of its own that only
   the programs drawing through it link (the studio, the tests of the OpenGL context and the
   script shaders).
3. Where WebKitGTK, libcurl or rlottie cannot be loaded (its libraries hidden in a mount namespace
   by scripts/without_webkit.sh, scripts/without_curl.sh or scripts/without_rlottie.sh), quor-host
   still loads the plug-in: it prints what a host sees, renders audio through it and, under an X
   display, screenshots its editor.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "test_support", "python"))
from own_app_data import use_own_app_data  # noqa: E402

BROWSER_LIBRARY = re.compile(r"^lib(gtk|gdk|webkit|javascriptcore|soup|glib|gobject|gio|gmodule)[-_.0-9]", re.I)
BROWSER_FUNCTION = re.compile(r"^(gtk|gdk|webkit|jsc|soup)_|^g_[a-z]")
CURL_LIBRARY = re.compile(r"^libcurl[-_.]", re.I)
CURL_FUNCTION = re.compile(r"^curl_")
RLOTTIE_LIBRARY = re.compile(r"^librlottie[-_.]", re.I)
RLOTTIE_FUNCTION = re.compile(r"^lottie_")
GL_LIBRARY = re.compile(r"^lib(GL|GLX|OpenGL|EGL)[-_.]", re.I)
GL_FUNCTION = re.compile(r"^(gl|glX|egl)[A-Z]")

failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)


def readelf(args, path):
    return subprocess.run(["readelf", "-W"] + args + [path], check=True, capture_output=True, text=True).stdout


def needed(path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf(["-d"], path))


def undefined_functions(path):
    names = []
    for line in readelf(["--dyn-syms"], path).splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[6] == "UND":
            names.append(fields[7].split("@")[0])
    return names


def check_dynamic_section(path, without_gl):
    name = os.path.basename(path)
    libraries = needed(path)
    check(len(libraries) > 0, f"{name}: its dynamic section lists its libraries ({len(libraries)})")
    browser = [l for l in libraries if BROWSER_LIBRARY.match(l)]
    check(not browser, f"{name}: no browser library among NEEDED {browser}")
    functions = [f for f in undefined_functions(path) if BROWSER_FUNCTION.match(f)]
    check(not functions, f"{name}: no browser function left for the loader {functions[:8]}")
    kept_out = [("libcurl", CURL_LIBRARY, CURL_FUNCTION), ("rlottie", RLOTTIE_LIBRARY, RLOTTIE_FUNCTION)]
    if without_gl:
        kept_out.append(("OpenGL", GL_LIBRARY, GL_FUNCTION))
    for library, library_pattern, function_pattern in kept_out:
        named = [l for l in libraries if library_pattern.match(l)]
        check(not named, f"{name}: no {library} among NEEDED {named}")
        functions = [f for f in undefined_functions(path) if function_pattern.match(f)]
        check(not functions, f"{name}: no {library} function left for the loader {functions[:8]}")


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, timeout=240, **kw)


def peak_of(wav_path):
    with wave.open(wav_path, "rb") as w:
        frames = w.readframes(w.getnframes())
        width = w.getsampwidth()
    check(width == 2, "the render is 16-bit")
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    return max(abs(s) for s in samples) / 32768.0 if samples else 0.0


def check_host_without(library, hider, host, bundle):
    hidden = lambda *args: ["sh", hider, host] + list(args)

    info = run(hidden("info", bundle))
    check(info.returncode == 0, f"quor-host info loads the plug-in without {library} (status {info.returncode}: {info.stderr.strip()[:300]})")
    check("name: KLV ORVO VIVA" in info.stdout, "info prints the plug-in's name")
    check(re.search(r"^parameters: [1-9]", info.stdout, re.M) is not None, "info lists its parameters")

    with tempfile.TemporaryDirectory(prefix="quor-without-" + library.lower() + "-") as folder:
        out = os.path.join(folder, "sine.wav")
        render = run(hidden("render", bundle, "--output", out, "--sine", "440", "--seconds", "0.5", "--bits", "16"))
        check(render.returncode == 0, f"quor-host render runs audio through it (status {render.returncode}: {render.stderr.strip()[:300]})")
        if render.returncode == 0:
            peak = peak_of(out)
            check(0.05 < peak <= 1.0, f"the rendered sine is there (peak {peak:.3f})")

        if os.environ.get("DISPLAY"):
            shot = os.path.join(folder, "editor.png")
            screenshot = run(hidden("screenshot", bundle, "--output", shot))
            check(screenshot.returncode == 0 and os.path.getsize(shot) > 1000,
                  f"quor-host screenshot opens its editor (status {screenshot.returncode}: {screenshot.stderr.strip()[:300]})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--without-webkit", required=True, help="scripts/without_webkit.sh")
    parser.add_argument("--without-curl", required=True, help="scripts/without_curl.sh")
    parser.add_argument("--without-rlottie", required=True, help="scripts/without_rlottie.sh")
    parser.add_argument("--program", action="append", default=[],
                        help="another program that links the components (it may draw through OpenGL)")
    a = parser.parse_args()
    use_own_app_data("quor-without-libraries-appdata-")

    bundle = os.path.realpath(a.bundle)
    plugin = os.path.join(bundle, "Contents", "x86_64-linux", os.path.basename(bundle)[: -len(".vst3")] + ".so")
    for path in [plugin, a.host]:
        check_dynamic_section(path, without_gl=True)
    for path in a.program:
        check_dynamic_section(path, without_gl=False)

    check_host_without("WebKitGTK", a.without_webkit, a.host, a.bundle)
    check_host_without("libcurl", a.without_curl, a.host, a.bundle)
    check_host_without("rlottie", a.without_rlottie, a.host, a.bundle)

    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
