"""Updater bringing an installed Torvane up to a new version that comes another
way than straight from a web server: from an FTP server with a login, through
a proxy that wants its own login, and together with a newer updater that
replaces the installed one. Each is a whole run of the built program, started
in its own folder with its settings file; the servers run on loopback."""
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

import desktop
from updater_journeys import BIN, UpdaterJourneys, program_of_version, text, tree

SERVERS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "servers")
PROXY_VARIABLES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                   "FTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY")


def python():
    # The Debian interpreter, beside which pyftpdlib is installed.
    return "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def needed(program, package):
    found = shutil.which(program)
    if found is None:
        raise desktop.JourneyError("this journey needs %s, which is not installed (package %s; "
                                   "run scripts/install-deps.sh)" % (program, package))
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening_ports(pid):
    """The loopback TCP ports on which the process itself listens (a port that
    accepts may be someone else's)."""
    folder = "/proc/%d/fd" % pid
    inodes = set()
    try:
        for fd in os.listdir(folder):
            try:
                target = os.readlink(os.path.join(folder, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        with open("/proc/%d/net/tcp" % pid) as table:
            lines = table.readlines()[1:]
    except OSError:
        return set()
    # sl local_address rem_address st ... uid timeout inode
    return {int(f[1].split(":")[1], 16) for f in (line.split() for line in lines)
            if f[3] == "0A" and f[9] in inodes}


class FtpServer:
    """The tests' FTP server on loopback, serving a folder to one login only."""

    def __init__(self, root, user, password, errors):
        self.process = subprocess.Popen(
            [python(), "-B", os.path.join(SERVERS, "ftp_server.py"), root, "--only",
             "%s:%s" % (user, password)],
            stdout=subprocess.PIPE, stderr=errors, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            self.close()
            errors.flush()
            raise desktop.JourneyError("the FTP server did not start (it needs python3-pyftpdlib; "
                                       "run scripts/install-deps.sh): " + text(errors.name))
        self.url = "ftp://127.0.0.1:%d/" % int(line.split()[1])

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


class Proxy:
    """tinyproxy on loopback, wanting a Basic login from its clients."""

    def __init__(self, folder, user, password):
        program = needed("tinyproxy", "tinyproxy")
        conf = os.path.join(folder, "tinyproxy.conf")
        # The port is free when it is chosen, but another program may take it
        # before the proxy binds it: the proxy then ends, and is started again
        # on another port.
        for _ in range(10):
            self.port = free_port()
            with open(conf, "w") as out:
                out.write("Port %d\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                          "LogLevel Critical\nBasicAuth %s %s\n" % (self.port, user, password))
                if os.getuid() == 0:
                    out.write("User nobody\nGroup nogroup\n")
            self.process = subprocess.Popen([program, "-d", "-c", conf],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            desktop.wait_for("the proxy to listen on port %d or end" % self.port, lambda: (
                self.process.poll() is not None or self.port in listening_ports(self.process.pid)))
            if self.process.poll() is None:
                break
        else:
            raise desktop.JourneyError("the proxy could not listen on any port")
        self.address = "127.0.0.1:%d" % self.port

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class UpdaterNetworkJourneys(UpdaterJourneys):
    def setUp(self):
        super().setUp()
        for name in PROXY_VARIABLES:
            self.env.pop(name, None)
        self.started = time.monotonic()

    def tearDown(self):
        sys.stderr.write("(%s: %.1f s) " % (self._testMethodName, time.monotonic() - self.started))
        super().tearDown()

    def add_settings(self, settings, section, lines):
        """Adds lines to a section of the settings file, as a user edits it:
        in the section when it is there already, else in a new one at the end."""
        with open(settings, newline="") as f:
            written = f.read()
        head = "[%s]\r\n" % section
        added = "".join(line + "\r\n" for line in lines)
        if head in written:
            at = written.index(head) + len(head)
            written = written[:at] + added + written[at:]
        else:
            written += head + added
        with open(settings, "w", newline="") as out:
            out.write(written)

    def assert_installed(self, payloads, settings, version):
        log = self.log()
        for name, data in payloads.items():
            self.assertEqual(self.read(self.app, name), data, name + "\n" + log)
        self.assertTrue(os.access(os.path.join(self.app, "torvane"), os.X_OK))
        self.assertIn("VERSION=" + version, text(settings), log)

    def test_releases_on_an_ftp_server_with_a_login_are_found_and_installed(self):
        user, password = "publisher", "Ftp-Pass-7q2w"
        with open(os.path.join(self.root, "ftp.err"), "w") as errors:
            ftp = FtpServer(self.publisher.root, user, password, errors)
        self.addCleanup(ftp.close)

        # 2.0, the login in the settings. Every address of the publication,
        # its description's too, names the FTP server.
        self.publisher.url = ftp.url
        _, release = self.new_release()
        url = self.publisher.publish("2.0", release)
        settings = self.settings(url, "hidden")
        self.add_settings(settings, "CONNECTION",
                          ["FTPUSERNAME=" + user, "FTPPASSWORD=" + password])
        check = self.run_updater("-checkforupdates")
        self.assertEqual(check.returncode, 1, check.stderr + self.log())
        run = self.run_updater()
        self.assertEqual(run.returncode, 0, run.stderr + self.log())
        self.assert_installed(release, settings, "2.0")
        # What a person could read afterwards: the log and what the runs printed.
        seen = self.log() + check.stdout + check.stderr + run.stdout + run.stderr

        # 3.0, the login written into the addresses instead: first with a
        # mistyped password, which the server refuses; the log names the
        # address it could not fetch, its password masked. Then the right one.
        later = {"torvane": release["torvane"] + b"3.0\0", "readme.txt": b"Torvane 3.0\n"}
        mistyped = "Ftp-Typo-5x8c"
        for attempt in (mistyped, password):
            self.publisher.url = ftp.url.replace("ftp://", "ftp://%s:%s@" % (user, attempt))
            url = self.publisher.publish("3.0", later)
            with open(settings, newline="") as f:
                lines = f.read().split("\r\n")
            with open(settings, "w", newline="") as out:
                out.write("\r\n".join("URL=" + url if line.startswith("URL=") else line
                                      for line in lines if not line.startswith("FTP")))
            before = tree(self.app)
            run = self.run_updater()
            # The refused login fails the run (3); the right one installs.
            self.assertEqual(run.returncode, 3 if attempt == mistyped else 0,
                             run.stderr + self.log())
            seen += self.log() + run.stdout + run.stderr
            if attempt == mistyped:
                self.assertIn("ftp://%s:***@" % user, self.log())
                self.assertEqual(tree(self.app), before, self.log())
        self.assert_installed(later, settings, "3.0")
        self.assertIn("File: readme.txt opened successfully.", seen)
        for secret in (password, mistyped):
            self.assertNotIn(secret, seen, "an FTP password is never written in the clear")

    def test_a_release_through_a_proxy_is_installed_with_its_login_and_refused_without(self):
        user, password = "proxyuser", "Proxy-Pass-3k9d"
        proxy = Proxy(self.root, user, password)
        self.addCleanup(proxy.close)
        _, payloads = self.new_release()
        url = self.publisher.publish("2.0", payloads)
        settings = self.settings(url, "hidden")

        # Without the proxy's login the proxy turns every request away: the run
        # ends with the error in its log, and nothing of the installation changes.
        self.add_settings(settings, "PROXY", ["TYPE=manual", "HTTP=" + proxy.address])
        written = text(settings)
        before = tree(self.app)
        refused = self.run_updater()
        log = self.log()
        self.assertIn("ERROR: server", log)
        self.assertEqual(tree(self.app), before, log)
        self.assertEqual(text(settings), written, "no new version is recorded")
        self.assertEqual(refused.returncode, 3, refused.stderr)  # failed, nothing installed

        # With the login in the settings the same release comes through the proxy.
        self.add_settings(settings, "PROXY", ["USERNAME=" + user, "PASSWORD=" + password])
        os.remove(os.path.join(self.updater, "Updater log for Torvane.txt"))
        run = self.run_updater()
        self.assertEqual(run.returncode, 0, run.stderr + self.log())
        self.assert_installed(payloads, settings, "2.0")
        log = self.log()
        self.assertIn("Proxy authentication as user: " + user, log)
        self.assertNotIn(password, log, "the proxy password is never written in the clear")

    def test_a_newer_updater_replaces_the_installed_one_and_the_release_is_installed(self):
        stamped = os.path.join(self.root, "updater-9.9.9.9")
        program_of_version(os.path.join(BIN, "updater"), "9.9.9.9", stamped)
        new_updater = self.read(stamped) + b"\0updater 9.9.9.9\0"
        _, payloads = self.new_release()
        url = self.publisher.publish("2.0", payloads)
        # The release allows the updater to update itself ...
        description = os.path.join(self.publisher.root, "update.xml")
        release = text(description)
        self.assertIn("<SELFUPDATE>false</SELFUPDATE>", release)
        with open(description, "w") as out:
            out.write(release.replace("<SELFUPDATE>false</SELFUPDATE>",
                                      "<SELFUPDATE>true</SELFUPDATE>"))
        self.publisher.tool("sign", self.publisher.key, description)
        # ... and the publisher offers a newer one, hashed and signed.
        with open(os.path.join(self.publisher.root, "updater"), "wb") as out:
            out.write(new_updater)
        self_update = os.path.join(self.publisher.root, "selfupdate.xml")
        with open(self_update, "w") as out:
            out.write("<SELFUPDATE><VERSION>9.9.9.9</VERSION><LOCATION>%supdater</LOCATION>"
                      "</SELFUPDATE>" % self.publisher.url)
        self.publisher.tool("hash", self_update, self.publisher.root)
        self.publisher.tool("sign", self.publisher.key, self_update)
        settings = self.settings(url, "hidden")
        self.add_settings(settings, "UPDATER",
                          ["SELFUPDATE=%sselfupdate.xml" % self.publisher.url])

        program = os.path.join(self.updater, "updater")
        run = self.run_updater()
        self.assertEqual(run.returncode, 0, run.stderr + self.log())
        # The release went on beside the updater's own update ...
        self.assert_installed(payloads, settings, "2.0")
        # ... and once Updater has ended, Handover puts the new updater in its place.
        desktop.wait_for("the installed updater to be the published one",
                         lambda: self.read(program) == new_updater)
        self.assertTrue(os.access(program, os.X_OK), "the new updater can be started")

        # The new updater runs: it finds nothing more to do, neither a newer
        # release nor another updater, and clears away the helper.
        again = self.run_updater("-checkforupdates")
        self.assertEqual(again.returncode, 2, again.stderr)
        os.remove(os.path.join(self.updater, "Updater log for Torvane.txt"))
        hidden = self.run_updater()
        self.assertEqual(hidden.returncode, 0, hidden.stderr)
        self.assertIn("UPDATER V9.9.9.9 LOG FILE", self.log())
        self.assertEqual(self.read(program), new_updater)
        self.assertFalse(os.path.exists(os.path.join(self.updater, "handover")),
                         "the next start removes the helper")


def load_tests(loader, standard_tests, pattern):
    # Only these journeys: the ones of the plain web server run on their own.
    names = sorted(n for n in vars(UpdaterNetworkJourneys) if n.startswith("test"))
    return unittest.TestSuite(UpdaterNetworkJourneys(name) for name in names)


if __name__ == "__main__":
    unittest.main(verbosity=2)
