#!/usr/bin/env python3
"""clang-tidy over the project's sources, many sources to one parse (./dev lint runs this).

Checked one by one, a source costs some 7 s of CPU, nearly all of it spent parsing and matching
the same library headers (the standard library, nlohmann/json, GoogleTest) again. Here the
sources that share compile flags are checked in batches: one generated file includes a batch of
them, so those headers are parsed and matched once per batch. When a batch does not compile as
one file (two sources defining the same local helper, say), the sources the errors are in go on
in a batch of their own, and a source left alone is checked as its own main file, as a one-by-one
run would. The check for included sources (bugprone-suspicious-include) is off in batches, which
include sources by design; a source alone gets it.

Findings are printed once each (a header's finding shows in every batch that includes it); the
exit status is 1 on any finding, 2 on a usage error.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import resource
import shlex
import subprocess
import sys
import threading
import time

PROJECT_DIRS = ("src", "tests", "tools", "bench", "fuzz")
FINDING = re.compile(r"^(.+?):(\d+):(\d+): (warning|error): (.*) \[([\w.,-]+)\]$")


def compile_flags(entry):
    """The entry's flags without the compiler, the output, the source, -Werror and the precompiled
    header (a GCC one means nothing to clang, and the batch includes what it needs itself)."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, i = [], 1
    while i < len(args):
        a = args[i]
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            i += 2 if a != "-c" else 1
            continue
        if a == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            i += 2
            continue
        # The compilers' own warnings fail their builds; here only tidy's checks are findings.
        if a.startswith("-Werror"):
            i += 1
            continue
        if a in ("-Winvalid-pch", "-MD", "-MMD") or os.path.basename(a) == os.path.basename(entry["file"]):
            i += 1
            continue
        out.append(a)
        i += 1
    return out


def load_entries(dbs, root):
    """Every project source of the compile databases (the first database to list a source wins)."""
    entries = {}
    for db in dbs:
        with open(db, encoding="utf-8") as f:
            for e in json.load(f):
                path = os.path.realpath(os.path.join(e["directory"], e["file"]))
                rel = os.path.relpath(path, root)
                if rel.split(os.sep)[0] in PROJECT_DIRS and path not in entries:
                    entries[path] = (e["directory"], tuple(compile_flags(e)))
    return entries


# Each program's entry point is renamed in a batch, so that benchmarks and fuzz targets (each
# with its own) can share a parse.
ENTRY_POINTS = ("main", "LLVMFuzzerTestOneInput")


def batch_include(index, path):
    renames = "".join("#define %s hr_lint_%s_%d\n" % (e, e, index) for e in ENTRY_POINTS)
    undo = "".join("#undef %s\n" % e for e in ENTRY_POINTS)
    return '%s#include "%s"\n%s' % (renames, path, undo)


def failing_sources(out, files):
    """The sources of files that a compile error is in (errors in headers name no source)."""
    found = set()
    for line in out.splitlines():
        m = FINDING.match(line)
        if m and m.group(6) == "clang-diagnostic-error":
            found.add(os.path.realpath(m.group(1)))
    return [f for f in files if f in found]


class Runner:
    def __init__(self, tidy, config, work_dir, jobs, verbose):
        self.tidy, self.config, self.work_dir, self.verbose = tidy, config, work_dir, verbose
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
        self.lock = threading.Lock()
        self.pending = 1  # held by the caller until every first batch is in (see finish)
        self.done = threading.Event()
        self.findings = {}
        self.runs = 0
        self.alone = 0

    def submit(self, directory, flags, files):
        with self.lock:
            self.pending += 1
        self.pool.submit(self._run, directory, flags, files)

    def finish(self):
        self._release()
        self.done.wait()
        self.pool.shutdown()

    def _release(self):
        with self.lock:
            self.pending -= 1
            if self.pending == 0:
                self.done.set()

    def _note(self, files, started, what):
        if self.verbose:
            with self.lock:
                print("lint: %3d sources %5.1f s %s  %s" % (len(files), time.monotonic() - started, what,
                                                          os.path.relpath(files[0])), flush=True)

    def _tidy(self, directory, flags, main, extra_checks):
        cmd = [self.tidy, "--quiet", "--config-file=" + self.config]
        if extra_checks:
            cmd.append("--checks=" + extra_checks)
        # Every error, so that one run names every source of a batch that clashes.
        cmd += [main, "--", *flags, "-Wno-unknown-warning-option", "-ferror-limit=0"]
        p = subprocess.run(cmd, cwd=directory, capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr

    def _run(self, directory, flags, files):
        started = time.monotonic()
        try:
            if len(files) == 1:
                code, out = self._tidy(directory, flags, files[0], None)
                with self.lock:
                    self.alone += 1
            else:
                text = "".join(batch_include(i, f) for i, f in enumerate(files))
                name = "batch-" + hashlib.sha1((directory + "\0".join(flags) + text).encode()).hexdigest()[:16]
                main = os.path.join(self.work_dir, name + ".cpp")
                with open(main, "w", encoding="utf-8") as f:
                    f.write(text)
                # The batch file includes sources by design.
                code, out = self._tidy(directory, flags, main, "-bugprone-suspicious-include")
                if "[clang-diagnostic-error]" in out:
                    # The sources an error is in clash with one before them (or do not compile at
                    # all): they go on in a batch of their own, the others in one without them.
                    failing = failing_sources(out, files)
                    if not failing or len(failing) == len(files):
                        failing = files[len(files) // 2 :]
                    rest = [f for f in files if f not in failing]
                    self._note(files, started, "%d of them apart" % len(failing))
                    self.submit(directory, flags, rest)
                    self.submit(directory, flags, failing)
                    return
            self._collect(code, out, files)
            self._note(files, started, "checked")
        except Exception as e:  # a run that could not be made must not pass as clean
            with self.lock:
                self.findings.setdefault(files[0], ["%s: lint run failed: %r" % (files[0], e)])
        finally:
            with self.lock:
                self.runs += 1
            self._release()

    def _collect(self, code, out, files):
        found = []
        block = None
        for line in out.splitlines():
            m = FINDING.match(line)
            if m:
                block = [line]
                found.append(block)
            elif block is not None and not re.match(r"^\d+ warnings? generated", line) and line.strip():
                block.append(line)
        if code != 0 and not found:
            found.append(["%s: clang-tidy exited with %d:" % (files[0], code), *out.splitlines()[-20:]])
        with self.lock:
            for b in found:
                self.findings.setdefault(b[0], b)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--db", action="append", required=True, help="a compile_commands.json (repeatable)")
    ap.add_argument("--root", required=True, help="the repository")
    ap.add_argument("--tidy", default="clang-tidy")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--batch", type=int, default=24, help="sources per parse at most")
    ap.add_argument("--work-dir", required=True, help="where the batch files go")
    ap.add_argument("--verbose", action="store_true", help="a line per clang-tidy run")
    ap.add_argument("files", nargs="*", help="sources to check (default: every project source)")
    a = ap.parse_args()

    root = os.path.realpath(a.root)
    entries = load_entries([d for d in a.db if os.path.exists(d)], root)
    if a.files:
        wanted = [os.path.realpath(f) for f in a.files]
        missing = [f for f in wanted if f not in entries]
        if missing:
            print("lint: not in the compile commands: " + ", ".join(os.path.relpath(f, root) for f in missing))
            return 2
    else:
        wanted = sorted(entries)
    if not wanted:
        print("lint: no sources to check")
        return 0

    groups = {}
    for f in sorted(set(wanted)):
        groups.setdefault(entries[f], []).append(f)
    a.work_dir = os.path.realpath(a.work_dir)
    os.makedirs(a.work_dir, exist_ok=True)
    runner = Runner(a.tidy, os.path.join(root, ".clang-tidy"), a.work_dir, max(1, a.jobs), a.verbose)
    start = time.monotonic()
    for (directory, flags), files in groups.items():
        for i in range(0, len(files), a.batch):
            runner.submit(directory, list(flags), files[i : i + a.batch])
    runner.finish()
    for block in sorted(runner.findings.values()):
        print("\n".join(block))
    cpu = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(
        "lint: %d sources, %d clang-tidy runs (%d sources alone), %.0f s, %.0f s of CPU, %d findings"
        % (len(set(wanted)), runner.runs, runner.alone, time.monotonic() - start, cpu.ru_utime + cpu.ru_stime,
           len(runner.findings))
    )
    return 1 if runner.findings else 0


if __name__ == "__main__":
    sys.exit(main())
