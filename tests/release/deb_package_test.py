#!/usr/bin/env python3
"""Makes the Debian package from the built native tree into a temporary folder (CPack, with the
tree's CPackConfig.cmake) and checks:
- it is named flimmers_VERSION_amd64.deb and holds exactly the files, links and modes listed below;
- its man page and bash completion are the ones the build wrote from the option declarations;
- its control archive holds no maintainer scripts, and its Depends, computed by dpkg-shlibdeps,
  names FFmpeg's libraries and the C and C++ runtimes;
- its changelog lists the releases of CHANGELOG.md, newest first, the newest being VERSION;
- lintian reports no error;
- installed by apt-get into a fresh Debian 12 root (debootstrap --variant=minbase, made here), the
  command runs from the PATH: `flimmers --version` names the version, the man page is there, bash
  loads the completion, and `flimmers demo` prints its measurement and exits 0.
The install needs root, debootstrap and the Debian mirror: without them, once the other checks have
passed, the test exits with status 77 (skipped, saying why). The root is unmounted and removed on
every way out.
Usage: deb_package_test.py BINARY_DIR CPACK VERSION CHANGELOG_MD"""
import gzip
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import urllib.request

binary_dir, cpack, version, changelog_md = sys.argv[1:]
mirror = "http://deb.debian.org/debian"
faults = []

# (mode, link target or "") of each path in the package.
expected = {
    "./usr/": ("drwxr-xr-x", ""),
    "./usr/bin/": ("drwxr-xr-x", ""),
    "./usr/bin/flimmers": ("lrwxrwxrwx", "../libexec/flimmers/flimmers"),
    "./usr/libexec/": ("drwxr-xr-x", ""),
    "./usr/libexec/flimmers/": ("drwxr-xr-x", ""),
    "./usr/libexec/flimmers/flimmers": ("-rwxr-xr-x", ""),
    "./usr/libexec/flimmers/flimmers.so": ("-rw-r--r--", ""),
    "./usr/share/": ("drwxr-xr-x", ""),
    "./usr/share/bash-completion/": ("drwxr-xr-x", ""),
    "./usr/share/bash-completion/completions/": ("drwxr-xr-x", ""),
    "./usr/share/bash-completion/completions/flimmers": ("-rw-r--r--", ""),
    "./usr/share/doc/": ("drwxr-xr-x", ""),
    "./usr/share/doc/flimmers/": ("drwxr-xr-x", ""),
    "./usr/share/doc/flimmers/README.md": ("-rw-r--r--", ""),
    "./usr/share/doc/flimmers/changelog.gz": ("-rw-r--r--", ""),
    "./usr/share/doc/flimmers/copyright": ("-rw-r--r--", ""),
    "./usr/share/man/": ("drwxr-xr-x", ""),
    "./usr/share/man/man1/": ("drwxr-xr-x", ""),
    "./usr/share/man/man1/flimmers.1.gz": ("-rw-r--r--", ""),
}


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def check(condition, fault):
    if not condition:
        faults.append(fault)


def contents(deb):
    """Each path of the package's data archive, with its mode and link target."""
    listed = {}
    for line in run("dpkg-deb", "-c", deb).splitlines():
        fields = line.split(None, 5)
        path, _, target = fields[5].partition(" -> ")
        check(fields[1] == "root/root", f"{path} is owned by {fields[1]}")
        listed[path] = (fields[0], target)
    return listed


def packaged_file(deb, path):
    """The bytes of one file of the package's data archive."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        return archive.extractfile(path).read()


def built_file(name):
    with open(os.path.join(binary_dir, name), "rb") as file:
        return file.read()


def changelog_versions(deb):
    """The versions the package's Debian changelog names, in its order."""
    text = gzip.decompress(packaged_file(deb, "./usr/share/doc/flimmers/changelog.gz")).decode()
    return re.findall(r"^flimmers \(([^)]+)\) unstable; urgency=medium$", text, re.MULTILINE)


def mirror_reachable():
    try:
        with urllib.request.urlopen(f"{mirror}/dists/bookworm/Release", timeout=15):
            return True
    except OSError:
        return False


def unmount_all_under(root):
    """Unmounts every file system mounted inside root, the deepest first."""
    with open("/proc/mounts") as mounts:
        points = [line.split()[1] for line in mounts]
    for point in sorted((p for p in points if p == root or p.startswith(root + "/")), reverse=True):
        subprocess.run(["umount", "--lazy", point], check=False)


def install_and_run(deb, work):
    """Installs the package into a fresh root and runs the command there; the skip reason or None."""
    if os.geteuid() != 0:
        return "the install into a fresh Debian root needs root"
    if shutil.which("debootstrap") is None:
        return "debootstrap is missing (scripts/install-deps installs it)"
    if not mirror_reachable():
        return f"the Debian mirror {mirror} cannot be reached"
    root = os.path.join(work, "root")
    try:
        run("debootstrap", "--variant=minbase", "bookworm", root, mirror)
        shutil.copy(deb, os.path.join(root, "tmp"))
        run("mount", "-t", "proc", "proc", os.path.join(root, "proc"))
        environment = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive",
                       "LC_ALL": "C.UTF-8", "HOME": "/root"}

        def inside(*command):
            return run("chroot", root, *command, env=environment)

        inside("apt-get", "update", "-q")
        inside("apt-get", "install", "-y", "-q", "--no-install-recommends", "/tmp/" + os.path.basename(deb))
        first_line = inside("flimmers", "--version").splitlines()[0]
        check(first_line == f"flimmers {version}", f"the installed flimmers --version says {first_line!r}")
        with gzip.open(os.path.join(root, "usr/share/man/man1/flimmers.1.gz"), "rt") as page:
            check(".TH FLIMMERS" in page.read(), "the installed man page has no .TH FLIMMERS")
        completion = inside("bash", "-c", "source /usr/share/bash-completion/completions/flimmers && complete -p flimmers")
        check("-F _flimmers flimmers" in completion, f"bash loads no completion for flimmers: {completion!r}")
        demo = inside("sh", "-c", 'cd "$(mktemp -d)" && flimmers demo')
        check("specks removed: " in demo, f"the installed flimmers demo printed no measurement:\n{demo}")
    except subprocess.CalledProcessError as error:
        faults.append(f"{' '.join(error.cmd)} failed ({error.returncode}):\n{error.stdout}{error.stderr}")
    finally:
        unmount_all_under(root)
    return None


# ctest ends a test that runs out of time with SIGTERM: the finally clauses still unmount and remove.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
with tempfile.TemporaryDirectory() as work:
    packages = os.path.join(work, "packages")
    run(cpack, "--config", os.path.join(binary_dir, "CPackConfig.cmake"), "-B", packages, cwd=binary_dir)
    deb = os.path.join(packages, f"flimmers_{version}_amd64.deb")
    if not os.path.isfile(deb):
        print(f"FAIL: no {deb}; CPack made {os.listdir(packages)}")
        sys.exit(1)

    listed = contents(deb)
    check(listed == expected, f"the package holds {sorted(listed.items())}, expected {sorted(expected.items())}")
    check(gzip.decompress(packaged_file(deb, "./usr/share/man/man1/flimmers.1.gz")) == built_file("flimmers.1"),
          "the packaged man page is not the built flimmers.1")
    check(packaged_file(deb, "./usr/share/bash-completion/completions/flimmers") == built_file("flimmers.bash-completion"),
          "the packaged completion is not the built flimmers.bash-completion")
    control_archive = subprocess.run(["dpkg-deb", "--ctrl-tarfile", deb], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(control_archive)) as archive:
        control_members = sorted(archive.getnames())
    check(control_members == ["./control", "./md5sums"], f"the control archive holds {control_members}")
    with open(changelog_md, encoding="utf-8") as markdown:
        released = re.findall(r"^## (\S+) — ", markdown.read(), re.MULTILINE)
    packaged = changelog_versions(deb)
    check(packaged == released and released[:1] == [version],
          f"the package's changelog names {packaged}, CHANGELOG.md {released}, the version is {version}")
    depends = run("dpkg-deb", "-f", deb, "Depends").strip()
    for library in ("libavformat59", "libavcodec59", "libavutil57", "libswscale6", "libcpp-httplib0.11", "libc6",
                    "libstdc++6"):
        check(f"{library} (>= " in depends, f"Depends names no {library}: {depends!r}")

    lintian = subprocess.run(["lintian", "--fail-on", "error", deb], capture_output=True, text=True)
    errors = [line for line in lintian.stdout.splitlines() if line.startswith("E: ")]
    check(lintian.returncode == 0 and not errors, f"lintian reports errors ({lintian.returncode}):\n{lintian.stdout}{lintian.stderr}")

    skipped = None if faults else install_and_run(deb, work)

for fault in faults:
    print("FAIL: " + fault)
if faults:
    sys.exit(1)
if skipped:
    print(f"the package's contents, Depends and lintian are right; skipped its install: {skipped}")
    sys.exit(77)
print("the package's contents, Depends and lintian are right; installed into a fresh root, it runs")
