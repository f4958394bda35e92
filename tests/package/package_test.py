#!/usr/bin/env python3
"""The two Debian packages as a player gets them: made from this build's programs by
scripts/package, checked by lintian, unpacked with dpkg-deb into a temporary root (nothing is
installed), checked for their files and control fields, then the unpacked server and the
unpacked headless client, with only the unpacked assets, play a login to the main screen.

  package_test.py --source DIR --build DIR --version X.Y.Z

Nothing here waits a fixed time: every wait is for a line or an answer, bounded only by a
generous patience so that a hung program fails the test instead of holding it.
"""
import argparse
import gzip
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PATIENCE = 120  # seconds; sanitizer builds are slow, nothing asserts on time

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return cond


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=PATIENCE, **kw)


def deb_field(deb, field):
    return run(["dpkg-deb", "-f", deb, field]).stdout.strip()


def read_line(stream, what):
    ready, _, _ = select.select([stream], [], [], PATIENCE)
    if not ready:
        raise RuntimeError("no answer: " + what)
    line = stream.readline()
    if not line:
        raise RuntimeError("stream closed: " + what)
    return line


class Client:
    def __init__(self, argv, env, err):
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=err, text=True, env=env)
        self.answers = []

    def cmd(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        out = read_line(self.p.stdout, line)
        self.answers.append(out)
        return json.loads(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--version", required=True)
    a = ap.parse_args()

    tmp = tempfile.mkdtemp(prefix="xx-package-")
    server = client = None
    try:
        # --- the packages
        made = run([os.path.join(a.source, "scripts", "package"), "--from", a.build,
                    "--out", os.path.join(tmp, "debs")])
        if not check(made.returncode == 0, "scripts/package failed:\n" + made.stdout +
                     made.stderr):
            return 1
        debs = made.stdout.split()
        names = [os.path.basename(d) for d in debs]
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        check(names == ["xiuxian_%s_%s.deb" % (a.version, arch),
                        "xiuxian-server_%s_%s.deb" % (a.version, arch)],
              "package files are %s" % names)
        client_deb, server_deb = debs
        # Checked as Debian checks packages (lintian takes a few seconds).
        r = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0"] + debs)
        check(r.returncode == 0, "lintian found errors:\n" + r.stdout + r.stderr)

        for deb, pkg in ((client_deb, "xiuxian"), (server_deb, "xiuxian-server")):
            check(deb_field(deb, "Package") == pkg, pkg + ": Package field")
            check(deb_field(deb, "Version") == a.version, pkg + ": Version field")
        # Dependencies come from what each program links: the server links no SDL, and
        # no test or build library reaches either package.
        cdeps, sdeps = deb_field(client_deb, "Depends"), deb_field(server_deb, "Depends")
        for lib in ("libsdl2-2.0-0", "libyaml-cpp", "libfontconfig1", "libc6"):
            check(lib in cdeps, "client Depends lacks %s: %s" % (lib, cdeps))
        for lib in ("libsqlite3-0", "libc6"):
            check(lib in sdeps, "server Depends lacks %s: %s" % (lib, sdeps))
        for lib in ("libsdl2", "libyaml-cpp", "libfontconfig", "font"):
            check(lib not in sdeps, "server Depends names %s: %s" % (lib, sdeps))
        for deps in (cdeps, sdeps):
            check("gtest" not in deps and "benchmark" not in deps, "test library in " + deps)
        # The settings file is the administrator's: upgrades must not overwrite it.
        ctl = os.path.join(tmp, "control")
        run(["dpkg-deb", "-e", server_deb, ctl])
        with open(os.path.join(ctl, "conffiles")) as f:
            check(f.read().split() == ["/etc/default/xiuxian-server"], "server conffiles")

        # --- unpacked, not installed
        root = os.path.join(tmp, "root")
        for deb in debs:
            r = run(["dpkg-deb", "-x", deb, root])
            check(r.returncode == 0, "dpkg-deb -x %s: %s" % (deb, r.stderr))
        app_id = "org.example.xiuxian"
        want = ["usr/games/xiuxian", "usr/bin/xiuxian-server",
                "usr/share/xiuxian/scenes", "usr/share/xiuxian/sprites", "usr/share/xiuxian/sounds",
                "usr/share/applications/%s.desktop" % app_id,
                "usr/share/metainfo/%s.metainfo.xml" % app_id,
                "usr/share/man/man6/xiuxian.6.gz", "usr/share/man/man1/xiuxian-server.1.gz",
                "usr/share/doc/xiuxian/copyright", "usr/share/doc/xiuxian-server/copyright",
                "lib/systemd/system/xiuxian-server.service", "etc/default/xiuxian-server"]
        want += ["usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, app_id)
                 for s in (16, 24, 32, 48, 64, 128, 256)]
        for w in want:
            check(os.path.exists(os.path.join(root, w)), "not in the packages: /" + w)
        # The server package makes nothing at install time: its database lives in the state
        # directory that systemd makes when the unit starts.
        check(not os.path.exists(os.path.join(root, "var")), "a package ships /var")
        with open(os.path.join(root, "lib/systemd/system/xiuxian-server.service")) as f:
            unit = f.read()
        for line in ("DynamicUser=yes", "StateDirectory=xiuxian-server", "NoNewPrivileges=yes",
                     "ProtectSystem=strict", "ProtectHome=yes", "PrivateTmp=yes",
                     "--db /var/lib/xiuxian-server/server.db"):
            check(line in unit, "unit lacks " + line)
        with gzip.open(os.path.join(root, "usr/share/man/man6/xiuxian.6.gz"), "rt") as f:
            check('"xiuxian %s"' % a.version in f.read(), "man page names another version")

        r = run(["desktop-file-validate",
                 os.path.join(root, "usr/share/applications/%s.desktop" % app_id)])
        check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate: " + r.stdout)
        r = run(["appstreamcli", "validate", "--no-net",
                 os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % app_id)])
        check(r.returncode == 0, "appstreamcli validate: " + r.stdout + r.stderr)

        game = os.path.join(root, "usr/games/xiuxian")
        serv = os.path.join(root, "usr/bin/xiuxian-server")
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")

        # --- --version and --help
        for prog, name in ((game, "xiuxian"), (serv, "xiuxian-server")):
            r = run([prog, "--version"], env=env)
            check(r.returncode == 0 and r.stdout == "%s %s\n" % (name, a.version),
                  "%s --version: %d %r" % (name, r.returncode, r.stdout))
            r = run([prog, "--help"], env=env)
            check(r.returncode == 0 and r.stdout.startswith("usage: " + name) and
                  "--version" in r.stdout, "%s --help: %d %r" % (name, r.returncode, r.stdout))
            r = run([prog, "--version=1"], env=env)
            check(r.returncode == 2, "%s --version=1 exits %d" % (name, r.returncode))
        # The unpacked client's assets default is the unpacked share folder, not the tree it
        # was built from.
        r = run([game, "--help"], env=env)
        check("(default %s)" % os.path.join(root, "usr/share/xiuxian") in r.stdout,
              "client's default assets: " + r.stdout)

        # --- a login end to end
        db = os.path.join(tmp, "state", "server.db")
        slog = open(os.path.join(tmp, "server.log"), "w+")
        server = subprocess.Popen([serv, "--listen", "127.0.0.1:0", "--db", db,
                                   "--exempt-loopback"], stdout=slog, stderr=slog, env=env)
        port = None
        deadline = time.monotonic() + PATIENCE
        while port is None:
            with open(slog.name) as f:
                m = re.search(r"^listening on 127\.0\.0\.1:(\d+)$", f.read(), re.M)
            port = int(m.group(1)) if m else None
            if port is None:
                if server.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("the server never listened")
                time.sleep(0.01)
        cerr = open(os.path.join(tmp, "client.err"), "w+")
        client = Client([game, "--headless", "--server", "127.0.0.1:%d" % port], env, cerr)
        check(client.cmd("scene") == {"scene": "begin"}, "client did not start at the entry")
        client.cmd("step 1")
        check(client.cmd("scene") == {"scene": "zhuye"}, "entry did not hand over")
        for _ in range(300):
            st = client.cmd("state")
            if st["globle"].get("password_set") is True and st["zhuye"].get("xiu_send") is True:
                break
            client.cmd("pump 100")
        check(st["globle"].get("password_set") is True, "never logged in: %s" % st["zhuye"])
        realm = client.cmd("get text:0")
        check(realm.get("text"), "main screen shows no realm: %s" % realm)
        check(client.cmd("quit") == {"ok": True}, "quit")
        check(client.p.wait(timeout=PATIENCE) == 0, "client exit status")
        # Made on the first start, where the README says.
        check(os.path.isfile(os.path.join(home, ".local/share/xiuxian/prefs.txt")),
              "client made no prefs.txt in its data folder")
        check(os.path.isfile(db) and (os.stat(db).st_mode & 0o077) == 0,
              "server database missing or readable by others")

        server.send_signal(signal.SIGTERM)
        check(server.wait(timeout=PATIENCE) == 0, "server exit status after SIGTERM")
        server = None

        # The session credential never reaches a log or an answer.
        cerr.seek(0)
        slog.seek(0)
        password = st["globle"].get("password")
        check(password is None, "the console shows the session credential")
        for where, text in (("client log", cerr.read()), ("server log", slog.read()),
                            ("console", "".join(client.answers))):
            check('"password":' not in text, where + " shows the session credential")
        client = None
    except Exception as e:  # a hung or crashed program: say what, then clean up below
        check(False, "%s: %s" % (type(e).__name__, e))
    finally:
        for p in (client.p if client else None, server):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        if failures:
            for name in ("server.log", "client.err"):
                path = os.path.join(tmp, name)
                if os.path.exists(path):
                    print("--- %s ---\n%s" % (name, open(path).read()), file=sys.stderr)
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
