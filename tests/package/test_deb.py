"""The Debian package: built from the program as `make package` builds it, then looked at with
Debian's own tools (dpkg-deb, man, lintian) and run from where it was unpacked. It is never
installed on the machine.

Usage: test_deb.py SOURCE_DIR PROGRAM MANUAL VERSION"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
source_dir, program, manual, version = sys.argv[1:5]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def run(*command, **kw):
    return subprocess.run(list(command), capture_output=True, **kw)


if shutil.which("dpkg-deb") is None:
    print("SKIP: dpkg-deb is not installed")
    sys.exit(SKIP)

work = tempfile.mkdtemp(prefix="dalven-deb-test.")
try:
    built = run("bash", os.path.join(source_dir, "packaging", "build-deb.sh"), source_dir, program, manual,
                version, work)
    if built.returncode != 0:
        print("FAIL: build-deb.sh: " + built.stderr.decode())
        sys.exit(1)
    deb = built.stdout.decode().strip().splitlines()[-1]
    arch = run("dpkg", "--print-architecture").stdout.decode().strip()
    check(os.path.basename(deb) == "dalven_%s-1_%s.deb" % (version, arch), "package file name " + deb)
    print("package %s, %d bytes" % (os.path.basename(deb), os.path.getsize(deb)))

    # The control fields.
    info = run("dpkg-deb", "-I", deb).stdout.decode()
    fields = dict(re.findall(r"^ ([A-Za-z-]+): (.*)$", info, re.M))
    check(fields.get("Package") == "dalven", "Package field: %r" % fields.get("Package"))
    check(fields.get("Version") == version + "-1", "Version field: %r" % fields.get("Version"))
    check(fields.get("Architecture") == arch, "Architecture field: %r" % fields.get("Architecture"))
    check(re.search(r"\blibstdc\+\+6 \(>= [0-9.]+\)", fields.get("Depends", "")) is not None,
          "no versioned dependency on the C++ runtime: Depends %r" % fields.get("Depends"))
    check(fields.get("Section") == "games" and fields.get("Priority") == "optional",
          "section and priority: %r, %r" % (fields.get("Section"), fields.get("Priority")))
    for name, language in (("Description", "English"), ("Description-ru", "Russian")):
        body = re.search(r"^ %s: .*\n((?:  .*\n)+)" % name, info, re.M)
        check(body is not None and len(body.group(1).splitlines()) >= 5, "no long %s description" % language)

    # The files, owned by root.
    listing = run("dpkg-deb", "-c", deb).stdout.decode().splitlines()
    files = sorted(line.split()[-1] for line in listing if line.startswith("-"))
    check(files == ["./usr/bin/dalven", "./usr/share/doc/dalven/changelog.Debian.gz",
                    "./usr/share/doc/dalven/copyright", "./usr/share/lintian/overrides/dalven",
                    "./usr/share/man/man1/dalven.1.gz"], "files of the package: %r" % files)
    check(all(" root/root " in line for line in listing), "files not owned by root")

    root = os.path.join(work, "unpacked")
    check(run("dpkg-deb", "-x", deb, root).returncode == 0, "dpkg-deb -x failed")
    unpacked = os.path.join(root, "usr", "bin", "dalven")
    if shutil.which("file"):
        kind = run("file", unpacked).stdout.decode()
        check("stripped" in kind and "not stripped" not in kind and "BuildID" in kind,
              "the program is not stripped with its build id: " + kind)

    # The unpacked program runs a whole scripted run over plain streams to the reports.
    keys = b" " + b"x1" * 52 + b"abcde\r"
    done = run(unpacked, "/NOW", input=keys, timeout=60)
    out = done.stdout.decode("cp866")
    check(done.returncode == 0, "status of the scripted run: %d" % done.returncode)
    at = -1
    for heading in ("Ваша национальная структура", "Ваша профессиональная структура",
                    "Укрупненная статистика по расе", "Национальная структура", "Профессиональная структура",
                    "Записать log в файл?"):
        found = out.find(heading, at + 1)
        check(found > at, "the scripted run did not show %r after the one before" % heading)
        at = max(at, found)
    shown = run(unpacked, "--version")
    check(shown.stdout.decode() == "dalven %s\n" % version, "--version printed %r" % shown.stdout)

    # The manual page inside renders without a warning and names the version.
    page = os.path.join(root, "usr", "share", "man", "man1", "dalven.1.gz")
    if shutil.which("man"):
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        rendered = run("man", "--warnings", "-l", page, env=env)
        check(rendered.returncode == 0 and rendered.stderr == b"", "man --warnings: " + rendered.stderr.decode())
        check(("dalven " + version) in rendered.stdout.decode(), "the manual page does not name the version")
    else:
        print("SKIP part: man is not installed")

    # The licence in the copyright file is the project's own.
    copyright_text = open(os.path.join(root, "usr", "share", "doc", "dalven", "copyright")).read()
    check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
          "the copyright file is not machine-readable")
    licence = open(os.path.join(source_dir, "LICENSE")).read().split("\n\n", 2)[2]
    words = lambda text: " ".join(w for w in text.split() if w != ".")
    check(words(licence) in words(copyright_text), "the copyright file's licence text differs from LICENSE")

    # Debian's checker: no error and no warning that the project does not override with a reason.
    if shutil.which("lintian"):
        checked = run("lintian", "--fail-on", "error,warning", deb)
        report = checked.stdout.decode()
        print("lintian:\n" + report)
        check(checked.returncode == 0 and not re.search(r"^[EW]: ", report, re.M), "lintian: " + report)
    else:
        print("SKIP part: lintian is not installed")
finally:
    shutil.rmtree(work, ignore_errors=True)

print("FAIL" if failures else "PASS")
sys.exit(1 if failures else 0)
