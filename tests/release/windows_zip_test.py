#!/usr/bin/env python3
"""Builds the plug-in DLL for both of the host's builds into a temporary folder
(release/build-plugins), makes the Windows zip from them twice (release/zip-windows) and checks:
- both zips are the same bytes, and named flimmers-VERSION-windows.zip;
- the zip's members, exactly, each dated SOURCE_DATE_EPOCH, of mode 644, with no extra fields;
- the text files have Windows line ends only, LICENSE.txt is LICENSE, README.txt holds the
  plug-in's sections of README.md and the example script loads the 64-bit plug-in and calls it;
- each .vdf is its DLL stripped: the same code, no symbols, no time in the header, and the image
  that the DLL tests check (tests/windows/check_dll.cmake: the host's width, the two entry points,
  imports from Windows' own DLLs only).
Exit status 77 (skipped, saying why) when the MinGW cross compilers are missing.
Usage: windows_zip_test.py SOURCE_DIR CMAKE VERSION"""
import os
import subprocess
import sys
import tempfile
import time
import zipfile

source_dir, cmake, version = sys.argv[1:]
missing = subprocess.run([os.path.join(source_dir, "release", "check-cross-compilers")],
                         capture_output=True, text=True)
if missing.returncode != 0:
    print("skipped: " + missing.stdout.strip())
    sys.exit(77)

# Any fixed time will do; an even second, since a zip dates its members to two seconds.
epoch = 1700000000
environment = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), TZ="UTC")
faults = []


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, env=environment).stdout


def check(condition, fault):
    if not condition:
        faults.append(fault)


def text_member(name):
    data = members[name]
    check(data.count(b"\n") > 0 and data.count(b"\r\n") == data.count(b"\n")
          and data.count(b"\r") == data.count(b"\n") and data.endswith(b"\r\n"),
          f"{name} does not end every line with CR LF")
    return data.decode("utf-8").replace("\r\n", "\n")


# Each .vdf: its DLL in the build, the objdump of its width, its image format and architecture.
plugins = {
    "plugins32/flimmers.vdf": ("win32", "i686-w64-mingw32-objdump", "pei-i386", "i386"),
    "plugins64/flimmers.vdf": ("win64", "x86_64-w64-mingw32-objdump", "pei-x86-64", "i386:x86-64"),
}
expected_names = sorted(["LICENSE.txt", "README.txt", "flimmers-example.avs", *plugins])

with tempfile.TemporaryDirectory() as work:
    build_root = os.path.join(work, "build")
    run(os.path.join(source_dir, "release", "build-plugins"), build_root)
    zip_windows = os.path.join(source_dir, "release", "zip-windows")
    first = run(zip_windows, build_root).strip()
    with open(first, "rb") as file:
        first_bytes = file.read()
    time.sleep(2)
    second = run(zip_windows, build_root).strip()
    with open(second, "rb") as file:
        check(file.read() == first_bytes, "two zips of the same build differ")
    check(os.path.basename(second) == f"flimmers-{version}-windows.zip", f"the zip is named {second}")

    with zipfile.ZipFile(second) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        check(names == expected_names, f"the zip holds {names}, expected {expected_names}")
        expected_time = time.gmtime(epoch)[:6]
        for info in infos:
            check(info.date_time == expected_time, f"{info.filename} is dated {info.date_time}")
            check(info.external_attr >> 16 == 0o100644, f"{info.filename} has mode {info.external_attr >> 16:o}")
            check(info.extra == b"", f"{info.filename} has extra fields {info.extra!r}")
        members = {name: archive.read(name) for name in names}

    with open(os.path.join(source_dir, "LICENSE"), encoding="utf-8") as file:
        check(text_member("LICENSE.txt") == file.read(), "LICENSE.txt is not LICENSE")
    readme = text_member("README.txt")
    check(readme.startswith(f"# flimmers {version}\n"), "README.txt does not start with the version")
    for heading in ("### Installing the plug-in", "## Using the plug-in", "### In AviSynth+", "## Parameters", "## Licence"):
        check(f"\n{heading}\n" in readme, f"README.txt has no heading {heading}")
    check("\n## Using the command line\n" not in readme, "README.txt holds the command line's section")
    script = text_member("flimmers-example.avs").splitlines()
    check(any(line.startswith('LoadVirtualdubPlugin("plugins64\\flimmers.vdf", "flimmers",') for line in script),
          "flimmers-example.avs does not load plugins64\\flimmers.vdf")
    check(any(".flimmers(" in line and not line.startswith("#") for line in script),
          "flimmers-example.avs does not call flimmers")

    for name, (preset, objdump, image_format, architecture) in plugins.items():
        vdf = os.path.join(work, name)
        os.makedirs(os.path.dirname(vdf), exist_ok=True)
        with open(vdf, "wb") as file:
            file.write(members[name])
        dll = os.path.join(build_root, preset, "bin", "flimmers.dll")
        header = run(objdump, "-f", vdf)
        check(f"architecture: {architecture}," in header, f"{name} is not {architecture}: {header}")
        check("HAS_SYMS" not in header, f"{name} keeps its symbols: {header}")
        check("\nTime/Date\t\tThu Jan  1 00:00:00 1970\n" in run(objdump, "-p", vdf),
              f"{name} has a time in its header")
        code = [os.path.join(work, f"{preset}.{kind}.text") for kind in ("vdf", "dll")]
        objcopy = objdump.replace("objdump", "objcopy")
        for image, text in zip((vdf, dll), code):
            run(objcopy, "-O", "binary", "--only-section=.text", image, text)
        with open(code[0], "rb") as vdf_text, open(code[1], "rb") as dll_text:
            check(vdf_text.read() == dll_text.read(), f"{name}'s code is not {dll}'s")
        checked = subprocess.run([cmake, f"-DOBJDUMP={objdump}", f"-DDLL={vdf}", f"-DFORMAT={image_format}",
                                  "-P", os.path.join(source_dir, "tests", "windows", "check_dll.cmake")],
                                 capture_output=True, text=True)
        print(checked.stdout + checked.stderr, end="")
        check(checked.returncode == 0, f"{name} fails check_dll.cmake")

for fault in faults:
    print(fault)
print(f"{len(faults)} faults")
sys.exit(1 if faults else 0)
