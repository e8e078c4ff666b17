#!/usr/bin/env python3
"""The README's two commands, run with stand-in build tools that record what they are asked:

- scripts/run.sh builds only what it runs (the plug-in and the host program), not the tests;
- scripts/test.sh runs ctest under an X display and asks the interface tests to fail, not skip,
  when they cannot get one;
- the build's job count is the cores, at most one per 2 GB of available memory, unless JOBS
  names it;
- scripts/test.sh builds the second (clang, fuzz) folder and runs its fuzz tests on a machine of
  8 or more cores, skips it with the reason on a smaller one, and QUOR_FUZZ_BUILD=1 or 0 forces
  either way;
- a failure in the fuzz folder does not stop the main suite: both run, the end says which part
  failed and the status fails.

The stand-ins (cmake, ctest, nproc and the built host program) are shell scripts in a temporary
folder put first on PATH; nothing is built and the real build folder is never touched.
"""

import os
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

FAKE_CMAKE = r"""#!/usr/bin/env bash
# Records each call; a build creates the bundle folder and the host program the scripts look for.
# A build of the folder QUOR_FAKE_FAIL_BUILD fails with status 3.
printf '%s\n' "$*" >> "$QUOR_FAKE_LOG"
if [ "${1:-}" = "--build" ] && [ "$2" = "${QUOR_FAKE_FAIL_BUILD:-}" ]; then exit 3; fi
if [ "${1:-}" = "--build" ]; then
  build="$2"
  mkdir -p "$build/plugin/Fake_artefacts/Release/VST3/KLV ORVO VIVA.vst3" "$build/host"
  cat > "$build/host/quor-host" <<'HOST'
#!/usr/bin/env bash
printf 'host %s\n' "$*" >> "$QUOR_FAKE_LOG"
if [ "$1" = "info" ]; then echo '<parameter name="Clipper 1 Drive"/>'; fi
HOST
  chmod +x "$build/host/quor-host"
fi
"""

FAKE_CTEST = r"""#!/usr/bin/env bash
# Records each run; a run in the folder QUOR_FAKE_FAIL_CTEST fails with status 8, as ctest does
# when a test fails; a run in QUOR_FAKE_WRITE_SETTINGS passes after writing into the settings
# folder of its home, as a test that writes the user's own settings does.
printf 'ctest DISPLAY=%s QUOR_REQUIRE_DISPLAY=%s CWD=%s\n' "${DISPLAY:-}" "${QUOR_REQUIRE_DISPLAY:-}" "$PWD" >> "$QUOR_FAKE_LOG"
if [ "$PWD" = "${QUOR_FAKE_FAIL_CTEST:-}" ]; then exit 8; fi
if [ "$PWD" = "${QUOR_FAKE_WRITE_SETTINGS:-}" ]; then mkdir -p "$HOME/.config/QUOR" && echo x > "$HOME/.config/QUOR/Written.xml"; fi
"""

FAKE_NPROC = r"""#!/usr/bin/env bash
echo "$QUOR_FAKE_CORES"
"""


def write_tool(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def run_script(script, args, env):
    done = subprocess.run(["bash", os.path.join(ROOT, "scripts", script)] + args, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    return done.returncode, done.stdout


def read_log(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="quor-scripts-") as work:
        tools = os.path.join(work, "bin")
        os.makedirs(tools)
        write_tool(tools, "cmake", FAKE_CMAKE)
        write_tool(tools, "ctest", FAKE_CTEST)
        log = os.path.join(work, "calls.log")
        fuzz_dir = os.path.join(work, "build-fuzz")
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], QUOR_FAKE_LOG=log,
                   BUILD_DIR=os.path.join(work, "build"), FUZZ_BUILD_DIR=fuzz_dir, JOBS="2",
                   QUOR_FUZZ_BUILD="0")
        env.pop("QUOR_REQUIRE_DISPLAY", None)

        # 1. The main command builds the plug-in and the host program, and nothing else.
        code, output = run_script("run.sh", [os.path.join(work, "in.wav"), os.path.join(work, "out.wav")], env)
        calls = read_log(log)
        builds = [c for c in calls if c.startswith("--build")]
        print("run.sh build calls:", builds)
        if code != 0:
            failures.append(f"run.sh failed (exit code {code}):\n{output}")
        if not builds:
            failures.append("run.sh built nothing")
        for c in builds:
            words = shlex.split(c)
            if "--target" not in words:
                failures.append(f"run.sh builds every target (tests and benchmarks included): cmake {c}")
                continue
            targets = set(words[words.index("--target") + 1:])
            if targets != {"KlvOrvoViva_VST3", "quor-host"}:
                failures.append(f"run.sh builds {sorted(targets)}, expected the plug-in and quor-host only")
        if not any(c.startswith("host render") for c in calls):
            failures.append("run.sh did not render through the host program")

        # 2. The test command: under a virtual display when none is set, and always with the
        # interface tests told to fail without one.
        for label, display in (("no display set", None), ("a display set", ":77")):
            os.remove(log)
            case_env = dict(env)
            case_env.pop("DISPLAY", None)
            if display:
                case_env["DISPLAY"] = display
            code, output = run_script("test.sh", ["-R", "Nothing"], case_env)
            runs = [c for c in read_log(log) if c.startswith("ctest ")]
            print(f"test.sh with {label}:", runs)
            if code != 0 or len(runs) != 1:
                failures.append(f"test.sh with {label} did not run ctest once (exit code {code}):\n{output}")
                continue
            fields = dict(f.split("=", 1) for f in runs[0].split()[1:])
            if not fields.get("DISPLAY"):
                failures.append(f"test.sh with {label} ran ctest without a display")
            if display and fields.get("DISPLAY") != display:
                failures.append(f"test.sh with {label} replaced the display {display} by {fields.get('DISPLAY')}")
            if fields.get("QUOR_REQUIRE_DISPLAY") != "1":
                failures.append(f"test.sh with {label} lets the interface tests skip without a display")

        # 3. The job count of a build: the cores, but at most one job per 2 GB of available memory.
        # The cores are what nproc says, as the scripts take them: an affinity mask (taskset) or a
        # container's CPU set gives fewer than the machine has.
        cores = int(subprocess.run(["nproc"], env=env, check=True, stdout=subprocess.PIPE, text=True).stdout)
        meminfo = os.path.join(work, "meminfo")
        for label, available_gb, jobs, expected in (
                ("little memory", 5, None, min(cores, 2)),
                ("less than 2 GB", 1, None, 1),
                ("plenty of memory", 4096, None, cores),
                ("JOBS set", 5, "7", 7)):
            with open(meminfo, "w") as f:
                f.write("MemTotal:       %d kB\nMemAvailable:   %d kB\n" % (available_gb * 2 << 20, available_gb << 20))
            if os.path.exists(log):
                os.remove(log)
            case_env = dict(env, QUOR_MEMINFO=meminfo)
            case_env.pop("JOBS", None)
            if jobs:
                case_env["JOBS"] = jobs
            code, output = run_script("build.sh", [], case_env)
            builds = [shlex.split(c) for c in read_log(log) if c.startswith("--build")]
            got = [int(w[w.index("--parallel") + 1]) for w in builds if "--parallel" in w]
            print(f"build.sh with {label}: --parallel {got}")
            if code != 0 or got != [expected]:
                failures.append(f"build.sh with {label} ran {got} jobs, expected [{expected}] (exit code {code}):\n{output}")

        # 4. The fuzz folder: built (with its fuzz tests run there) on 8 or more cores, skipped
        # with the reason on fewer, and QUOR_FUZZ_BUILD forcing either way.
        cores_tools = os.path.join(work, "cores-bin")
        os.makedirs(cores_tools)
        write_tool(cores_tools, "nproc", FAKE_NPROC)
        for label, cores, forced, builds_it, reason in (
                ("2 cores", 2, None, False, "2 cores, fewer than 8"),
                ("7 cores", 7, None, False, "7 cores, fewer than 8"),
                ("8 cores", 8, None, True, None),
                ("2 cores, QUOR_FUZZ_BUILD=1", 2, "1", True, None),
                ("16 cores, QUOR_FUZZ_BUILD=0", 16, "0", False, "QUOR_FUZZ_BUILD=0")):
            if os.path.exists(log):
                os.remove(log)
            case_env = dict(env, PATH=cores_tools + os.pathsep + env["PATH"], QUOR_FAKE_CORES=str(cores))
            case_env.pop("QUOR_FUZZ_BUILD", None)
            if forced:
                case_env["QUOR_FUZZ_BUILD"] = forced
            code, output = run_script("test.sh", ["-R", "Nothing"], case_env)
            calls = read_log(log)
            fuzz_builds = [c for c in calls if c.startswith("--build " + fuzz_dir)
                           and "quor_fuzzers_and_areas" in c.split()]
            fuzz_configures = [c for c in calls if "-B " + fuzz_dir in c and "-DQUOR_BUILD_FUZZERS=ON" in c.split()]
            fuzz_tests = [c for c in calls if c.startswith("ctest ") and c.endswith("CWD=" + fuzz_dir)]
            print(f"test.sh with {label}: {len(fuzz_builds)} fuzz build(s), {len(fuzz_tests)} fuzz ctest run(s)")
            if code != 0:
                failures.append(f"test.sh with {label} failed (exit code {code}):\n{output}")
            built = bool(fuzz_configures and fuzz_builds and fuzz_tests)
            if built != builds_it or (not builds_it and (fuzz_configures or fuzz_builds or fuzz_tests)):
                failures.append(f"test.sh with {label} {'skipped' if builds_it else 'built'} the fuzz folder:\n{output}")
            if reason and ("skipped" not in output or reason not in output or "QUOR_FUZZ_BUILD=1" not in output):
                failures.append(f"test.sh with {label} does not say it skips the fuzz folder and why ({reason}):\n{output}")

        # 5. A failing part stops neither: the fuzz folder's build or tests and the main suite all
        # run, the end says which part failed, and the status fails (the main suite's ctest status
        # when it failed).
        build_dir = env["BUILD_DIR"]
        for label, failing, expected_code, said in (
                ("the fuzz tests fail", {"QUOR_FAKE_FAIL_CTEST": fuzz_dir}, 8, ["the fuzz folder", "its fuzz tests"]),
                ("the fuzz build fails", {"QUOR_FAKE_FAIL_BUILD": fuzz_dir}, 3, ["the fuzz folder", "its build"]),
                ("the main suite fails", {"QUOR_FAKE_FAIL_CTEST": build_dir}, 8, ["the main suite"]),
                ("a test writes into the settings folder", {"QUOR_FAKE_WRITE_SETTINGS": build_dir}, 9, ["the main suite"]),
                ("a fuzz test writes into the settings folder", {"QUOR_FAKE_WRITE_SETTINGS": fuzz_dir}, 9,
                 ["the fuzz folder", "its fuzz tests wrote into the user's settings folder"]),
                ("both pass", {}, 0, [])):
            if os.path.exists(log):
                os.remove(log)
            case_env = dict(env, QUOR_FUZZ_BUILD="1", **failing)
            case_env.pop("DISPLAY", None)
            code, output = run_script("test.sh", ["-R", "Nothing"], case_env)
            runs = [c for c in read_log(log) if c.startswith("ctest ")]
            main_runs = [c for c in runs if c.endswith("CWD=" + build_dir)]
            print(f"test.sh when {label}: exit code {code}, ctest runs {runs}")
            if code != expected_code:
                failures.append(f"test.sh when {label} exited with {code}, expected {expected_code}:\n{output}")
            if len(main_runs) != 1 or not main_runs[0].split()[1].startswith("DISPLAY=:"):
                failures.append(f"test.sh when {label} did not run the main suite once on a display:\n{output}")
            failed_lines = [line for line in output.splitlines() if "FAILED" in line]
            for words in said:
                if not any(words in line for line in failed_lines):
                    failures.append(f"test.sh when {label} does not say that {words} failed:\n{output}")
            if not said and failed_lines:
                failures.append(f"test.sh when {label} says a part failed:\n{output}")
            if "QUOR_FAKE_WRITE_SETTINGS" in failing and ".config/QUOR/Written.xml" not in output:
                failures.append(f"test.sh when {label} does not name what was written:\n{output}")
            if os.path.exists(os.path.join(os.path.expanduser("~"), ".config", "QUOR", "Written.xml")):
                failures.append(f"test.sh when {label}: the suite wrote into this user's own settings folder")

        if os.path.exists(log):
            os.remove(log)
        code, output = run_script("test.sh", [], dict(env, QUOR_FUZZ_BUILD="yes"))
        if code == 0 or read_log(log) or "QUOR_FUZZ_BUILD must be 1" not in output:
            failures.append(f"test.sh accepted QUOR_FUZZ_BUILD=yes (exit code {code}):\n{output}")

    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
