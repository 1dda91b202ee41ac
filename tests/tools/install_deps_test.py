"""scripts/install-deps.sh against a dpkg database of its own: the real
dpkg-query reads it (DPKG_ADMINDIR), and apt-get and sudo are stand-ins on
PATH that only note what they were asked, so nothing is installed. A package
dpkg has configured counts as there whatever its triggers; one it has not
configured is installed."""
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "install-deps.sh")

# A status line, what else dpkg keeps with it, and whether the package is there.
STATES = [
    ("install ok installed", {}, True),
    ("install ok triggers-pending", {"Triggers-Pending": "/usr/share/man"}, True),
    ("install ok triggers-awaited", {"Triggers-Awaited": "man-db"}, True),
    ("hold ok installed", {}, True),
    ("deinstall ok installed", {}, True),
    ("install ok half-configured", {}, False),
    ("install ok unpacked", {}, False),
    ("install reinstreq half-installed", {}, False),
    ("deinstall ok config-files", {"Conffiles": "\n /etc/x.conf 0123456789abcdef0123456789abcdef"},
     False),
    ("purge ok not-installed", {}, False),
]


def script_packages():
    """The packages the script installs, as bash reads its list."""
    listing = ("eval \"$(sed -n '/^packages=(/,/^)/p' \"$1\")\"; "
               "printf '%s\\n' \"${packages[@]}\"")
    out = subprocess.run(["bash", "-c", listing, "list", SCRIPT], check=True,
                         capture_output=True, text=True).stdout.split()
    if not out:
        raise AssertionError("no package list found in " + SCRIPT)
    return out


def stanza(name, status, extra):
    lines = ["Package: " + name, "Status: " + status, "Priority: optional",
             "Maintainer: Nobody <nobody@localhost>", "Architecture: all", "Version: 1.0"]
    lines += ["%s: %s" % field for field in extra.items()]
    lines.append("Description: " + name)
    return "\n".join(lines) + "\n\n"


class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="install deps ")
        self.root = self.folder.name
        self.admin = os.path.join(self.root, "dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.admin, sub))
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        self.asked = os.path.join(self.root, "asked")
        stand_in = "#!/bin/sh\nprintf '%%s\\n' \"%s $*\" >> \"%s\"\n"
        self.write_tool("apt-get", stand_in % ("apt-get", self.asked))
        # sudo runs what it is given, as the account that runs the script.
        self.write_tool("sudo", "#!/bin/sh\nexec \"$@\"\n")

    def tearDown(self):
        self.folder.cleanup()

    def write_tool(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run_script(self, status):
        with open(os.path.join(self.admin, "status"), "w") as f:
            f.write(status)
        env = dict(os.environ, DPKG_ADMINDIR=self.admin,
                   PATH=self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        result = subprocess.run(["bash", SCRIPT], env=env, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        if not os.path.exists(self.asked):
            return []
        with open(self.asked) as f:
            asked = f.read().splitlines()
        os.remove(self.asked)
        return asked

    def installed(self, asked):
        """The packages apt-get was asked to install."""
        names = []
        for line in asked:
            words = line.split()
            if words[:2] == ["apt-get", "install"]:
                names += [w for w in words[2:] if not w.startswith("-")]
        return names

    def test_a_package_is_there_exactly_when_dpkg_has_it_configured(self):
        packages = script_packages()
        checked = packages[0]
        rest = "".join(stanza(p, "install ok installed", {}) for p in packages[1:])
        for status, extra, there in STATES:
            with self.subTest(status=status):
                asked = self.run_script(rest + stanza(checked, status, extra))
                if there:
                    # Nothing is missing: neither apt-get nor the dpkg lock is touched.
                    self.assertEqual(asked, [])
                else:
                    self.assertEqual(self.installed(asked), [checked], asked)

    def test_every_package_configured_with_triggers_still_to_run_asks_for_nothing(self):
        states = [s for s in STATES if s[2]]
        status = "".join(stanza(p, *states[i % len(states)][:2])
                         for i, p in enumerate(script_packages()))
        self.assertEqual(self.run_script(status), [])

    def test_one_architecture_configured_is_enough(self):
        packages = script_packages()
        checked = packages[0]
        rest = "".join(stanza(p, "install ok installed", {}) for p in packages[1:])
        both = "".join(stanza(checked, status, {"Multi-Arch": "same"}).replace(
            "Architecture: all", "Architecture: " + arch)
            for arch, status in (("i386", "deinstall ok config-files"),
                                 ("amd64", "install ok installed")))
        self.assertEqual(self.run_script(rest + both), [])

    def test_a_package_dpkg_does_not_know_is_installed(self):
        packages = script_packages()
        rest = "".join(stanza(p, "install ok installed", {}) for p in packages[1:])
        self.assertEqual(self.installed(self.run_script(rest)), [packages[0]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
