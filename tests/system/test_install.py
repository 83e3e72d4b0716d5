#!/usr/bin/env python3
"""An editor installed with any prefix finds its own help file, startup file
and highlighting rules in <prefix>/share/tovelin, started from another
directory, and never reads the source tree's copies; the manual page and the
documents are installed beside them, and the uninstall target takes all of it
back. The Debian package that `cpack -G DEB` makes holds the same files under
/usr, and its editor runs."""
import glob
import os
import subprocess
import sys
import tempfile

BINARY = os.path.abspath(sys.argv[1])
BUILD = os.path.dirname(BINARY)
failures = []

with tempfile.TemporaryDirectory() as top:
    prefix = os.path.join(top, "inst")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    installed = os.path.join(prefix, "bin", "tovelin")
    data = os.path.join(prefix, "share", "tovelin")
    documents = os.path.join(prefix, "share", "doc", "tovelin")
    wanted = (installed, os.path.join(data, "tovel.hlp"), os.path.join(data, "tovel.rc"),
              os.path.join(prefix, "share", "man", "man1", "tovelin.1"),
              os.path.join(documents, "keys.md"), os.path.join(documents, "README.md"))
    for path in wanted:
        if not os.path.exists(path):
            failures.append("not installed: " + os.path.relpath(path, prefix))
    work = os.path.join(top, "work")
    home = os.path.join(top, "home")
    os.mkdir(work)
    os.mkdir(home)
    screen = os.path.join(top, "screen")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "TERM": "xterm",
           "TOVELIN_SCREEN": screen, "COLUMNS": "200"}
    # M-? shows the help file; M-^E runs the procedure that the example
    # startup file defines, which only exists when that file ran.
    keys = b"\x1b?\x1b\x05where\r"
    proc = subprocess.run([installed, "--headless"], input=keys, cwd=work, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
    rows = open(screen, encoding="latin-1").read().split("\n")
    help_file = os.path.join(data, "tovel.hlp")
    if not any("File: " + help_file in row for row in rows):
        failures.append("the help window does not show " + help_file + ":\n" + "\n".join(rows))
    messages = proc.stderr.decode("latin-1")
    if "%where = Line 1, column 0" not in messages:
        failures.append("the installed startup file did not run:\n" + messages)

    # The shipped highlighting rules are found there too: a C file gets its language.
    with open(os.path.join(work, "t.c"), "w") as f:
        f.write("int x;\n")
    subprocess.run([installed, "--headless", "-i$syntax", "TRUE", "t.c"], input=b"\x18\x03",
                   cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                   timeout=20)
    rows = open(screen, encoding="latin-1").read().split("\n")
    if not any("[c]" in row and "t.c" in row for row in rows):
        failures.append("the installed rules did not colour t.c:\n" + "\n".join(rows))

    # The uninstall target removes every file installed, and the editor's own directories.
    subprocess.run(["cmake", "--build", BUILD, "--target", "uninstall"], check=True,
                   stdout=subprocess.DEVNULL)
    left = [os.path.relpath(os.path.join(d, f), prefix)
            for d, _, files in os.walk(prefix) for f in files]
    if left or os.path.exists(data) or os.path.exists(documents):
        failures.append(f"left after uninstall: {left}")

    # The package: what it installs, and its editor run from where it was unpacked.
    packages = os.path.join(top, "packages")
    subprocess.run(["cpack", "-G", "DEB", "-B", packages, "--config",
                    os.path.join(BUILD, "CPackConfig.cmake")], check=True,
                   stdout=subprocess.DEVNULL)
    debs = glob.glob(os.path.join(packages, "tovelin_*.deb"))
    if len(debs) != 1:
        failures.append(f"cpack made {debs}")
    else:
        listing = subprocess.run(["dpkg-deb", "-c", debs[0]], check=True, capture_output=True,
                                 text=True).stdout
        for path in ("./usr/bin/tovelin", "./usr/share/tovelin/tovel.hlp",
                     "./usr/share/tovelin/tovel.rc", "./usr/share/tovelin/syntax/c.syntax",
                     "./usr/share/man/man1/tovelin.1",
                     "./usr/share/doc/tovelin/keys.md"):
            if path not in listing:
                failures.append(f"not in the package: {path}\n{listing}")
        depends = subprocess.run(["dpkg-deb", "-f", debs[0], "Depends"], check=True,
                                 capture_output=True, text=True).stdout
        if "libtinfo" not in depends:
            failures.append(f"the package does not depend on libtinfo: {depends!r}")
        unpacked = os.path.join(top, "unpacked")
        subprocess.run(["dpkg-deb", "-x", debs[0], unpacked], check=True)
        proc = subprocess.run([os.path.join(unpacked, "usr", "bin", "tovelin"), "--headless"],
                              input=b"\x1b?", cwd=work, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=20)
        rows = open(screen, encoding="latin-1").read()
        if "File: " + os.path.join(unpacked, "usr", "share", "tovelin", "tovel.hlp") not in rows:
            failures.append("the packaged editor does not show its help file:\n" + rows)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
