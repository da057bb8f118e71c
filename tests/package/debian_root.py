"""A throwaway Debian 12 root for the package tests: made once with debootstrap from the
mirror this machine's apt uses and kept under the build folder as it came; each run
works in a fresh copy of it, so every run installs on a clean Debian 12. Downloaded
packages stay in a shared apt archive folder beside it, so later runs need no network.
Roots are entered with chroot; their mounts are always taken down again, also those a
killed earlier run left behind."""
import os
import re
import shutil
import signal
import stat
import subprocess
import time

SUITE = "bookworm"
PLAYER = "player"           # the player's account in the root
PLAYER_ID = 1000
# What is not the installed packages' business when the root is compared before and
# after: dpkg's and apt's own records and logs, and the mount points.
BOOKKEEPING = ("proc", "sys", "dev", "run", "tmp", "var/tmp", "var/lib/dpkg", "var/lib/apt", "var/cache/apt",
               "var/cache/debconf", "var/log", "debs")
# Rewritten with the previous contents each time an account is added or removed.
ACCOUNT_BACKUPS = ("etc/passwd-", "etc/group-", "etc/shadow-", "etc/gshadow-")


class RootError(Exception):
    pass


def run(args, timeout=1800, check=True, **kw):
    r = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)
    if check and r.returncode != 0:
        raise RootError(f"{' '.join(args)} failed ({r.returncode}):\n{r.stdout[-3000:]}\n{r.stderr[-3000:]}")
    return r


def debian_mirror():
    """The Debian archive this machine's apt reads (not the security archive)."""
    texts = []
    for path in ["/etc/apt/sources.list"] + sorted(
            os.path.join("/etc/apt/sources.list.d", n) for n in os.listdir("/etc/apt/sources.list.d")
            if n.endswith((".list", ".sources"))):
        if os.path.isfile(path):
            with open(path) as f:
                texts.append(f.read())
    for text in texts:
        for line in text.splitlines():
            m = re.match(r"\s*deb\s+(?:\[[^\]]*\]\s+)?(\S+)\s+(\S+)", line)
            if m and "security" not in m.group(1) + m.group(2):
                return m.group(1)
        for stanza in re.split(r"\n\s*\n", text):
            types = re.search(r"^Types:(.*)$", stanza, re.M)
            uris = re.search(r"^URIs:\s*(\S+)", stanza, re.M)
            if types and "deb" in types.group(1).split() and uris and "security" not in stanza:
                return uris.group(1)
    raise RootError("no Debian archive in /etc/apt/sources.list*: the root is made from it")


def mounts_under(folder):
    """Mount points at or below folder, deepest first."""
    folder = os.path.realpath(folder)
    found = []
    with open("/proc/self/mounts") as f:
        for line in f:
            point = line.split()[1].encode().decode("unicode_escape")
            if point == folder or point.startswith(folder + "/"):
                found.append(point)
    return sorted(found, key=len, reverse=True)


def unmount_all(folder):
    """Takes down every mount below folder; a busy one is detached (lazy unmount)."""
    for _ in range(3):
        points = mounts_under(folder)
        if not points:
            return
        for point in points:
            if subprocess.run(["umount", point], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", point], capture_output=True)
    if mounts_under(folder):
        raise RootError(f"could not unmount {mounts_under(folder)}")


def remove_tree(folder):
    """Removes a root, never through a mount that is still up."""
    if not os.path.exists(folder):
        return
    unmount_all(folder)
    run(["rm", "-rf", "--one-file-system", folder])


class DebianRoot:
    def __init__(self, folder):
        self.path = os.path.realpath(folder)

    def file(self, relative):
        return os.path.join(self.path, relative.lstrip("/"))

    def ensure(self, log, archives):
        """Makes the root once (debootstrap, a player account, no service starts, apt's
        package lists); a half-made root from an interrupted run is made again."""
        unmount_all(os.path.dirname(self.path))
        if os.path.exists(self.file(".korvana-root-ready")):
            return
        remove_tree(self.path)
        partial = self.path + ".partial"
        remove_tree(partial)
        mirror = debian_mirror()
        log(f"debootstrap {SUITE} from {mirror} into {partial} (once; several minutes)")
        started = time.monotonic()
        try:
            run(["debootstrap", "--variant=minbase", SUITE, partial, mirror], timeout=3600)
        finally:
            unmount_all(partial)
        log(f"debootstrap took {time.monotonic() - started:.0f} s")
        # A chroot must not start services: policy-rc.d forbids it to every package.
        with open(os.path.join(partial, "usr/sbin/policy-rc.d"), "w") as f:
            f.write("#!/bin/sh\n# No service starts inside this root.\nexit 101\n")
        os.chmod(os.path.join(partial, "usr/sbin/policy-rc.d"), 0o755)
        run(["chroot", partial, "useradd", "--create-home", "--uid", str(PLAYER_ID), "--shell", "/bin/sh", PLAYER])
        os.makedirs(os.path.join(partial, "debs"), exist_ok=True)
        os.rename(partial, self.path)
        self.update(archives)
        with open(self.file(".korvana-root-ready"), "w") as f:
            f.write(f"{SUITE} {mirror}\n")

    def update(self, archives):
        """Fresh package lists from the mirror."""
        with Mounts(self, archives):
            self.apt("update")

    def fresh_copy(self, folder):
        """A copy of this root in folder (an earlier copy there is removed first)."""
        remove_tree(folder)
        run(["cp", "-a", "--reflink=auto", self.path, folder], timeout=1200)
        return DebianRoot(folder)

    def chroot(self, *args, timeout=1800, check=True, env=None):
        full_env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive",
                    "HOME": "/root"}
        full_env.update(env or {})
        return run(["chroot", self.path, *args], timeout=timeout, check=check, env=full_env)

    def apt(self, *args, timeout=1800):
        return self.chroot("apt-get", "-y", "-q", "-o", "Dpkg::Use-Pty=0", *args, timeout=timeout)

    def snapshot(self):
        """Every path of the root outside the bookkeeping, with its type, permissions,
        owner and (for files) size, or (for links) target."""
        found = {}
        skip = {os.path.join(self.path, p) for p in BOOKKEEPING}
        for base, dirs, files in os.walk(self.path):
            dirs[:] = [d for d in dirs if os.path.join(base, d) not in skip]
            for name in dirs + files:
                path = os.path.join(base, name)
                rel = os.path.relpath(path, self.path)
                if rel in (".korvana-root-ready", ".korvana-deps"):
                    continue
                st = os.lstat(path)
                if stat.S_ISLNK(st.st_mode):
                    detail = os.readlink(path)
                elif stat.S_ISREG(st.st_mode) and rel not in ACCOUNT_BACKUPS:
                    detail = st.st_size
                else:
                    detail = None
                found[rel] = (stat.filemode(st.st_mode), st.st_uid, st.st_gid, detail)
        return found


class Mounts:
    """/proc, a tmpfs /dev/shm, the X server's socket folder and the shared apt archive
    folder inside the root, for the length of a with-block; taken down on every way out,
    SIGTERM included."""

    def __init__(self, root, archives):
        self.root = root
        self.archives = archives

    def __enter__(self):
        self._previous = signal.signal(signal.SIGTERM, self._terminate)
        try:
            run(["mount", "-t", "proc", "proc", self.root.file("proc")])
            os.makedirs(self.root.file("dev/shm"), exist_ok=True)
            run(["mount", "-t", "tmpfs", "-o", "mode=1777,size=64m", "tmpfs", self.root.file("dev/shm")])
            # The X servers' sockets (the test's Xvfb -nolisten tcp), for the game in the root;
            # made here when no X server has run yet, so a later one's socket shows too.
            if not os.path.isdir("/tmp/.X11-unix"):
                os.makedirs("/tmp/.X11-unix", exist_ok=True)
                os.chmod("/tmp/.X11-unix", 0o1777)
            os.makedirs(self.root.file("tmp/.X11-unix"), exist_ok=True)
            run(["mount", "--bind", "/tmp/.X11-unix", self.root.file("tmp/.X11-unix")])
            os.makedirs(os.path.join(self.archives, "partial"), exist_ok=True)
            run(["mount", "--bind", self.archives, self.root.file("var/cache/apt/archives")])
        except BaseException:
            self.__exit__()
            raise
        return self

    @staticmethod
    def _terminate(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")

    def __exit__(self, *exc):
        try:
            unmount_all(self.root.path)
        finally:
            signal.signal(signal.SIGTERM, self._previous)
        return False


def copy_debs(root, debs):
    """The packages into /debs of the root (outside the compared paths)."""
    target = root.file("debs")
    for name in os.listdir(target):
        os.unlink(os.path.join(target, name))
    for deb in debs:
        shutil.copy(deb, target)
    return ["/debs/" + os.path.basename(d) for d in debs]
