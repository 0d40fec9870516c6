#!/usr/bin/python3
"""A real-kernel test bed: Debian's own kernel in QEMU, with real USB and SATA disks.

This machine's kernel lacks USB, SCSI, device-mapper and the Windows and Mac file systems, so
whatever needs them runs in a virtual machine: Debian's kernel (linux-image-amd64) booted in
qemu-system-x86_64 under TCG, with this machine's root file system shared read-only over virtio-9p
below a tmpfs overlay. Every program of the machine (a build tree included) runs inside unchanged.
Inside, the guest init (vm-init.sh) starts udevd, a system bus and udisksd, then the agent
(vm-agent.py), which runs commands sent over a virtio-serial port: no network device is needed.

    vmbed.py run [--sata IMAGE | --sata-mib N] [--service CMD]... [--user NAME]... [--timeout S]
                 [--] PROGRAM [ARGS...]
        boots a VM (with a SATA disk, serial BERTHLINE-SATA0, from IMAGE or blank), creates each
        user, starts each service CMD (a shell command, in the background), runs PROGRAM inside
        as root and exits with its status (77: skipped here).

While PROGRAM runs it may ask the host, over the port /dev/virtio-ports/berthline.host (one JSON
object a line each way; see VmBed.h for the C++ side), for disk images and hot-plugs:

    {"op": "image", "name": N, "mib": M, "table": "gpt"|"mbr"|"none",
     "parts": [{"fs": "ext4"|"vfat"|"exfat"|"ntfs"|"hfsplus"|"apfs"|"luks"|"none", "label": L,
                "mib": M,
                "passphrase": P (luks only),
                "state": "dirty" (vfat, exfat, ntfs, ext4: not closed properly) |
                         "hibernated" (ntfs: a hiberfil.sys as Windows leaves it)}]}
        makes (or remakes) the image N; with "none" one file system fills the whole image
    {"op": "plug", "name": N, "removable": true|false, "serial": S}
        hot-plugs image N as a USB mass-storage disk (qemu-xhci); removable=false is a USB hard
        disk whose medium is fixed
    {"op": "unplug", "name": N}
        pulls it out (device_del: a surprise removal), answered once QEMU has let it go
    {"op": "plugged"}
        the names plugged in
Answers: {"ok": true, ...} or {"ok": false, "error": TEXT}.

Python users (later beds) can import this file and use VmBed directly: boot(), run(),
start_service(), add_user(), make_image(), plug(), unplug(), shutdown().

Only where the machine is a sandbox (CI=true or BERTHLINE_TESTBED_FORCE=1), like the UDisks2 bed:
a VM costs two cores for a while.
"""

import argparse
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
KERNEL_GLOB = "/boot/vmlinuz-*-amd64"
BUSYBOX = "/bin/busybox"
AGENT_PORT = "berthline.agent"
HOST_PORT = "berthline.host"
# The modules the initramfs loads to reach the shared root, in dependency order
# (modprobe --show-depends); everything else is loaded from the shared root by udev.
INITRAMFS_MODULES = ["virtio_ring", "virtio", "virtio_pci_modern_dev", "virtio_pci_legacy_dev",
                     "virtio_pci", "virtio_console", "9pnet", "9pnet_virtio", "netfs", "fscache",
                     "9p", "overlay"]
BOOT_TIMEOUT = 240
# Environment a program inside inherits from the caller (the rest is the guest's own).
PASSED_ENV = ("CI", "BERTHLINE_TESTBED_FORCE", "QT_QPA_PLATFORM", "LC_ALL", "ASAN_OPTIONS",
              "UBSAN_OPTIONS", "LSAN_OPTIONS", "QT_LOGGING_RULES", "BERTHLINE_VM_TRACE")


def log(*parts):
    print("vmbed:", *parts, file=sys.stderr, flush=True)


def skip_reason():
    if os.environ.get("CI") != "true" and os.environ.get("BERTHLINE_TESTBED_FORCE") != "1":
        return ("boots a virtual machine with its own udev and udisksd: runs only where CI=true or "
                "BERTHLINE_TESTBED_FORCE=1")
    if not shutil.which("qemu-system-x86_64"):
        return "qemu-system-x86_64 is missing (scripts/deps.sh test)"
    if not kernel():
        return "no Debian kernel in /boot (apt-get install linux-image-amd64)"
    if not os.access(BUSYBOX, os.X_OK):
        return "busybox is missing (apt-get install busybox-static)"
    if os.getuid() != 0:
        return "needs root (the guest's root is this machine's, shared read-only)"
    return None


def kernel():
    found = sorted(glob.glob(KERNEL_GLOB))
    return found[-1] if found else None


def kernel_release(path):
    return os.path.basename(path)[len("vmlinuz-"):]


def module_file(release, name):
    out = subprocess.run(["modinfo", "-k", release, "-n", name], capture_output=True, text=True)
    path = out.stdout.strip()
    if out.returncode != 0 or not os.path.exists(path):
        raise RuntimeError(f"kernel module {name} of {release} not found")
    return path


INITRAMFS_INIT = r"""#!/bin/busybox sh
# Reaches the shared root and hands over to the bed's init script. Runs as PID 1 of the guest.
/bin/busybox mkdir -p /proc /sys /dev /lower /rw /newroot
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t devtmpfs dev /dev
for m in /modules/*.ko; do /bin/busybox insmod "$m" || echo "initramfs: insmod $m failed"; done
init=$(/bin/busybox sed -n 's/.*berthline.init=\([^ ]*\).*/\1/p' /proc/cmdline)
/bin/busybox mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro root /lower ||
    { echo "initramfs: no shared root"; /bin/busybox poweroff -f; }
/bin/busybox mount -t tmpfs -o mode=0755 rw /rw
/bin/busybox mkdir -p /rw/upper /rw/work
/bin/busybox mount -t overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work,xino=off overlay /newroot ||
    { echo "initramfs: no overlay"; /bin/busybox poweroff -f; }
/bin/busybox umount /dev
/bin/busybox umount /proc
exec /bin/busybox switch_root /newroot "$init"
"""


def build_initramfs(work, release):
    root = os.path.join(work, "initramfs")
    os.makedirs(os.path.join(root, "bin"))
    os.makedirs(os.path.join(root, "modules"))
    shutil.copy2(BUSYBOX, os.path.join(root, "bin", "busybox"))
    for i, name in enumerate(INITRAMFS_MODULES):
        shutil.copy2(module_file(release, name), os.path.join(root, "modules", f"{i:02d}-{name}.ko"))
    with open(os.path.join(root, "init"), "w") as f:
        f.write(INITRAMFS_INIT)
    os.chmod(os.path.join(root, "init"), 0o755)
    image = os.path.join(work, "initramfs.cpio")
    files = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    with open(image, "wb") as out:
        subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files, stdout=out,
                       check=True)
    return image


class Qmp:
    """QEMU's monitor protocol: one command at a time, events kept for waiting."""

    def __init__(self, path):
        self.sock = connect_unix(path)
        self.file = self.sock.makefile("rwb")
        self.events = []
        self.lock = threading.Lock()
        self._read()  # greeting
        self.command("qmp_capabilities")

    def _read(self):
        line = self.file.readline()
        if not line:
            raise RuntimeError("QEMU closed its monitor")
        return json.loads(line)

    def command(self, name, **arguments):
        with self.lock:
            message = {"execute": name}
            if arguments:
                message["arguments"] = arguments
            self.file.write(json.dumps(message).encode() + b"\n")
            self.file.flush()
            while True:
                answer = self._read()
                if "event" in answer:
                    self.events.append(answer)
                    continue
                if "error" in answer:
                    raise RuntimeError(f"{name}: {answer['error'].get('desc')}")
                return answer.get("return")

    def wait_event(self, event, device, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                for e in self.events:
                    if e["event"] == event and e.get("data", {}).get("device") == device:
                        self.events.remove(e)
                        return True
                self.sock.settimeout(0.2)
                try:
                    answer = self._read()
                    if "event" in answer:
                        self.events.append(answer)
                except (socket.timeout, TimeoutError):
                    pass
                finally:
                    self.sock.settimeout(None)
        return False


def connect_unix(path, timeout=30):
    deadline = time.monotonic() + timeout
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            return s
        except (FileNotFoundError, ConnectionRefusedError):
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def run_quiet(argv, **kw):
    out = subprocess.run(argv, capture_output=True, text=True, **kw)
    if out.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed: {(out.stderr or out.stdout).strip()}")
    return out.stdout


def write_apfs_superblock(path, container_uuid="5f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"):
    import struct
    import uuid
    sb = bytearray(4096)
    # oid, xid, type (container superblock), flags (physical), subtype, padding
    struct.pack_into("<QQHHHH", sb, 8, 1, 1, 1, 0x8000, 0, 0)
    sb[32:36] = b"NXSB"
    struct.pack_into("<IQQQQ", sb, 36, 4096, 8192, 0, 0, 0)  # block size and count, features
    sb[72:88] = uuid.UUID(container_uuid).bytes
    # Fletcher-64 over the rest of the block, as every APFS object carries it.
    s1 = s2 = 0
    for i in range(8, len(sb), 4):
        s1 = (s1 + int.from_bytes(sb[i:i + 4], "little")) % 0xFFFFFFFF
        s2 = (s2 + s1) % 0xFFFFFFFF
    c1 = 0xFFFFFFFF - ((s1 + s2) % 0xFFFFFFFF)
    c2 = 0xFFFFFFFF - ((s1 + c1) % 0xFFFFFFFF)
    struct.pack_into("<Q", sb, 0, (c2 << 32) | c1)
    with open(path, "r+b") as f:
        f.write(sb)


def make_filesystem(fs, label, path, mib, passphrase, work):
    """Writes a file system of MIB MiB into the file PATH (created)."""
    with open(path, "wb") as f:
        f.truncate(mib * 1024 * 1024)
    if fs == "ext4":
        run_quiet(["mkfs.ext4", "-q", "-F"] + (["-L", label] if label else []) + [path])
    elif fs == "vfat":
        run_quiet(["mkfs.vfat"] + (["-n", label] if label else []) + [path])
    elif fs == "exfat":
        run_quiet(["mkfs.exfat"] + (["-L", label] if label else []) + [path])
    elif fs == "ntfs":
        run_quiet(["mkntfs", "-F", "-f", "-q"] + (["-L", label] if label else []) + [path])
    elif fs == "hfsplus":
        # Debian has no mkfs.hfsplus; mkisofs writes an HFS+ volume beside its ISO 9660 one.
        tree = tempfile.mkdtemp(dir=work)
        with open(os.path.join(tree, "ReadMe.txt"), "w") as f:
            f.write("made on the test bed's host\n")
        os.unlink(path)
        run_quiet(["xorriso", "-as", "mkisofs", "-hfsplus", "-V", label or "HFS", "-o", path, tree])
        shutil.rmtree(tree)
        # Its image is a hybrid behind an Apple partition map; only the HFS+ volume (marked locked
        # by mkisofs, so the kernel mounts it read-only) is kept: it starts 1 KiB before its
        # volume header ("H+", version 4).
        with open(path, "rb") as f:
            data = f.read()
        at = data.find(b"H+\x00\x04")
        if at < 1024:
            raise RuntimeError("mkisofs wrote no HFS+ volume")
        volume = bytearray(data[at - 1024:])
        # A Mac gives every volume an id in its Finder information (what blkid reports as its
        # UUID); mkisofs leaves it empty.
        volume[1024 + 104:1024 + 112] = os.urandom(8)
        header = bytes(volume[1024:1536])
        with open(path, "wb") as f:
            f.write(volume)
        size = os.path.getsize(path)
        if size > mib * 1024 * 1024:
            raise RuntimeError(f"HFS+ volume of {size} bytes does not fit {mib} MiB")
        with open(path, "r+b") as f:
            f.truncate(mib * 1024 * 1024)
            # The kernel looks for the alternate volume header 1 KiB before the device's end.
            f.seek(mib * 1024 * 1024 - 1024)
            f.write(header)
    elif fs == "apfs":
        # No tool here makes APFS; its container superblock (checksummed as APFS does) is what
        # blkid and udisksd go by, and what no Linux driver can mount.
        write_apfs_superblock(path)
    elif fs == "luks":
        # Cheap key derivation: TCG is slow, and the strength of the key is not what is tested.
        # The file system inside is made in the guest (no device-mapper here).
        run_quiet(["cryptsetup", "luksFormat", "-q", "--type", "luks2", "--pbkdf", "pbkdf2",
                   "--pbkdf-force-iterations", "1000", "--key-file", "-"]
                  + (["--label", label] if label else []) + [path], input=passphrase or "")
    elif fs != "none":
        raise RuntimeError(f"unknown file system {fs}")


def set_state(fs, state, path, work):
    """Leaves the file system in PATH as an unclean shutdown or Windows' hibernation would."""
    if not state:
        return
    if state == "dirty" and fs == "vfat":
        # mkfs.vfat picks FAT12/16 for small volumes: the "unmounted cleanly" bit of the boot
        # sector's reserved byte is at 0x25 there, at 0x41 on FAT32.
        with open(path, "r+b") as f:
            f.seek(0x52)
            fat32 = f.read(5) == b"FAT32"
            f.seek(0x41 if fat32 else 0x25)
            f.write(b"\x01")
    elif state == "dirty" and fs == "exfat":
        # VolumeFlags (offset 106 of the boot sector), bit 1: VolumeDirty. The flags are outside
        # the boot checksum.
        with open(path, "r+b") as f:
            f.seek(106)
            flags = int.from_bytes(f.read(2), "little") | 0x0002
            f.seek(106)
            f.write(flags.to_bytes(2, "little"))
    elif state == "dirty" and fs == "ntfs":
        # ntfsfix resets the journal and marks the volume for Windows' chkdsk (dirty).
        run_quiet(["ntfsfix", path])
    elif state == "dirty" and fs == "ext4":
        # The superblock's state "not clean" with errors, as after a crash that hit metadata.
        run_quiet(["debugfs", "-w", "-R", "ssv state 2", path])
    elif state == "hibernated" and fs == "ntfs":
        # ntfs-3g reads the first bytes of hiberfil.sys: "hibr" (or "HIBR") is a hibernated
        # Windows, which it refuses to open for writing.
        page = os.path.join(work, "hiberfil.sys")
        with open(page, "wb") as f:
            f.write(b"hibr" + b"\x00" * 4092)
        run_quiet(["ntfscp", "-f", path, page, "hiberfil.sys"])
        os.unlink(page)
    else:
        raise RuntimeError(f"no state {state} for {fs}")


def make_image(path, spec, work):
    table = spec.get("table", "gpt")
    parts = spec.get("parts") or []
    if table == "none":
        if len(parts) != 1:
            raise RuntimeError("an image without a partition table holds exactly one file system")
        p = parts[0]
        make_filesystem(p["fs"], p.get("label", ""), path, int(p["mib"]), p.get("passphrase"), work)
        set_state(p["fs"], p.get("state"), path, work)
        return
    total = 2 + sum(int(p["mib"]) for p in parts)
    total = max(total, int(spec.get("mib", 0)))
    with open(path, "wb") as f:
        f.truncate(total * 1024 * 1024)
    lines = ["label: gpt" if table == "gpt" else "label: dos"]
    at = 1
    for p in parts:
        if table == "gpt":
            kind = "L" if p["fs"] in ("ext4", "luks", "none") else (
                "48465300-0000-11AA-AA11-00306543ECAC" if p["fs"] == "hfsplus"
                else "7C3457EF-0000-11AA-AA11-00306543ECAC" if p["fs"] == "apfs"
                else "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7")
        else:
            kind = {"vfat": "c", "exfat": "7", "ntfs": "7", "hfsplus": "af"}.get(p["fs"], "83")
        lines.append(f"start={at}MiB, size={p['mib']}MiB, type={kind}")
        at += int(p["mib"])
    run_quiet(["sfdisk", "--quiet", path], input="\n".join(lines) + "\n")
    for i, p in enumerate(parts):
        scratch = path + ".part"
        make_filesystem(p["fs"], p.get("label", ""), scratch, int(p["mib"]), p.get("passphrase"),
                        work)
        set_state(p["fs"], p.get("state"), scratch, work)
        start = 1 + sum(int(q["mib"]) for q in parts[:i])
        run_quiet(["dd", f"if={scratch}", f"of={path}", "bs=1M", f"seek={start}",
                   "conv=notrunc,sparse", "status=none"])
        os.unlink(scratch)


class VmBed:
    def __init__(self, work=None, memory=1536, cpus=None, sata=None):
        self.own_work = work is None
        self.work = work or tempfile.mkdtemp(prefix="berthline-vm-")
        self.memory = memory
        # The cores this process may use (CI's runner may have two): TCG runs one thread a vCPU.
        self.cpus = cpus or max(1, min(4, len(os.sched_getaffinity(0))))
        self.sata = sata
        # Host folders the guest must see although its /tmp is a fresh tmpfs (a checkout or a
        # build tree under /tmp, as a CI runner's clone may be).
        self.keep = [HERE]
        self.qemu = None
        self.qmp = None
        self.agent = None
        self.agent_lock = threading.Lock()
        self.replies = {}
        self.replies_cond = threading.Condition()
        self.next_id = 1
        self.images = {}
        self.plugged = {}
        self.plug_counter = 0
        self.boot_seconds = None
        self.ready = threading.Event()

    # --- machine ---------------------------------------------------------------------------------

    def boot(self):
        started = time.monotonic()
        image = kernel()
        initrd = build_initramfs(self.work, kernel_release(image))
        init = os.path.join(HERE, "vm-init.sh")
        keep = sorted({os.path.realpath(path) for path in self.keep})
        for path in keep:
            if any(c.isspace() or c == ":" for c in path):
                raise RuntimeError(f"the guest cannot be handed the folder {path!r} "
                                   "(white space or ':' in its path)")
        argv = ["qemu-system-x86_64", "-accel", "tcg,thread=multi", "-cpu", "max",
                "-smp", str(self.cpus), "-m", str(self.memory), "-nodefaults", "-nic", "none",
                "-display", "none", "-no-reboot",
                "-kernel", image, "-initrd", initrd,
                "-append", f"console=ttyS0 panic=-1 quiet loglevel=4 berthline.init={init} "
                           f"berthline.keep={':'.join(keep)}",
                "-serial", f"file:{self.work}/console.log",
                "-fsdev", "local,id=root,path=/,readonly=on,security_model=none,multidevs=remap",
                "-device", "virtio-9p-pci,fsdev=root,mount_tag=root",
                "-device", "virtio-serial-pci,id=vser",
                "-chardev", f"socket,id=agent,path={self.work}/agent.sock,server=on,wait=off",
                "-device", f"virtserialport,chardev=agent,name={AGENT_PORT}",
                "-chardev", f"socket,id=host,path={self.work}/host.sock,server=on,wait=off",
                "-device", f"virtserialport,chardev=host,name={HOST_PORT}",
                "-device", "qemu-xhci,id=xhci",
                "-qmp", f"unix:{self.work}/qmp.sock,server=on,wait=off"]
        if self.sata:
            argv += ["-device", "ahci,id=ahci",
                     "-drive", f"if=none,id=sata0,format=raw,file={self.sata}",
                     "-device", "ide-hd,bus=ahci.0,drive=sata0,serial=BERTHLINE-SATA0,model=Berthline SATA"]
        self.qemu = subprocess.Popen(argv, stdin=subprocess.DEVNULL,
                                     stdout=open(f"{self.work}/qemu.log", "w"),
                                     stderr=subprocess.STDOUT)
        self.qmp = Qmp(f"{self.work}/qmp.sock")
        self.agent = connect_unix(f"{self.work}/agent.sock")
        self.agent_file = self.agent.makefile("rwb")
        threading.Thread(target=self._read_agent, daemon=True).start()
        threading.Thread(target=self._serve_host, daemon=True).start()
        # A guest that powers off (its init failed) is told at once, not after the whole wait.
        deadline = time.monotonic() + BOOT_TIMEOUT
        while not self.ready.wait(0.5):
            if self.qemu.poll() is not None:
                self._dump_console()
                raise RuntimeError("the guest stopped before it came up (see its console above)")
            if time.monotonic() > deadline:
                self._dump_console()
                raise RuntimeError(f"the guest did not come up within {BOOT_TIMEOUT} s")
        if self.qemu.poll() is not None:
            self._dump_console()
            raise RuntimeError("the guest stopped as it came up (see its console above)")
        self.boot_seconds = time.monotonic() - started
        return self.boot_seconds

    def _dump_console(self):
        try:
            with open(f"{self.work}/console.log", errors="replace") as f:
                log("guest console (last lines):\n" + "".join(f.readlines()[-40:]))
        except OSError:
            pass

    def shutdown(self):
        if self.qemu and self.qemu.poll() is None:
            try:
                self.qmp.command("quit")
            except (RuntimeError, OSError):
                pass
            try:
                self.qemu.wait(20)
            except subprocess.TimeoutExpired:
                self.qemu.kill()
                self.qemu.wait()
        if self.own_work:
            shutil.rmtree(self.work, ignore_errors=True)

    # --- agent -----------------------------------------------------------------------------------

    def _read_agent(self):
        for line in self.agent_file:
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if message.get("ready"):
                self.ready.set()
                continue
            rid = message.get("id")
            with self.replies_cond:
                if "data" in message:
                    sink = self.replies.setdefault(rid, {}).get("sink")
                    if sink:
                        sink(message["stream"], message["data"])
                    else:
                        self.replies.setdefault(rid, {}).setdefault("buffer", []).append(message)
                else:
                    self.replies.setdefault(rid, {})["rc"] = message.get("rc")
                    self.replies_cond.notify_all()
        with self.replies_cond:
            self.replies_cond.notify_all()

    def _send(self, request):
        with self.agent_lock:
            rid = self.next_id
            self.next_id += 1
            request["id"] = rid
            self.agent_file.write(json.dumps(request).encode() + b"\n")
            self.agent_file.flush()
        return rid

    def run(self, argv, user=None, env=None, cwd=None, timeout=None, sink=None):
        """Runs ARGV inside; returns (exit status, output) with output given to SINK instead when
        set (sink(stream, text) as it comes). Exit status 124 on time-out (the program is killed)."""
        chunks = []
        deliver = sink or (lambda stream, data: chunks.append(data))
        with self.replies_cond:
            rid = self._send({"argv": argv, "user": user, "env": env or {}, "cwd": cwd,
                              "timeout": timeout})
            entry = self.replies.setdefault(rid, {})
            entry["sink"] = deliver
            for m in entry.pop("buffer", []):
                deliver(m["stream"], m["data"])
            while "rc" not in entry:
                if self.qemu.poll() is not None:
                    raise RuntimeError("the guest stopped")
                self.replies_cond.wait(1)
            del self.replies[rid]
        return entry["rc"], "".join(chunks)

    def check(self, argv, **kw):
        rc, out = self.run(argv, **kw)
        if rc != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({rc}): {out.strip()}")
        return out

    def start_service(self, command, user=None):
        """Starts a shell command in the background inside (its output: /run/berthline/NAME.log)."""
        self._send({"argv": ["/bin/sh", "-c", command], "user": user, "background": True})

    def add_user(self, name):
        """A user with a home inside the guest (the overlay keeps the machine's /etc untouched)."""
        self.check(["/bin/sh", "-c", f"id -u {name} >/dev/null 2>&1 || useradd -m -s /bin/bash {name}"])

    # --- disks -----------------------------------------------------------------------------------

    def make_image(self, name, spec):
        path = os.path.join(self.work, f"disk-{name}.img")
        if name in self.plugged:
            raise RuntimeError(f"{name} is plugged in")
        make_image(path, spec, self.work)
        self.images[name] = path
        return path

    def plug(self, name, removable=True, serial=None):
        if name not in self.images:
            raise RuntimeError(f"no image {name}")
        if name in self.plugged:
            raise RuntimeError(f"{name} is plugged in already")
        self.plug_counter += 1
        node = f"blk{self.plug_counter}"
        dev = f"usb{self.plug_counter}"
        self.qmp.command("blockdev-add", **{
            "node-name": node, "driver": "raw",
            "file": {"driver": "file", "filename": self.images[name], "cache": {"direct": False}}})
        try:
            self.qmp.command("device_add", driver="usb-storage", bus="xhci.0", drive=node, id=dev,
                             removable=bool(removable), serial=serial or name.upper())
        except RuntimeError:
            self.qmp.command("blockdev-del", **{"node-name": node})
            raise
        self.plugged[name] = (dev, node)

    def unplug(self, name, timeout=30):
        if name not in self.plugged:
            raise RuntimeError(f"{name} is not plugged in")
        dev, node = self.plugged.pop(name)
        self.qmp.command("device_del", id=dev)
        if not self.qmp.wait_event("DEVICE_DELETED", dev, timeout):
            raise RuntimeError(f"QEMU did not let {name} go within {timeout} s")
        # usb-storage drops its drive with the device; a node it did not take is removed here.
        try:
            self.qmp.command("blockdev-del", **{"node-name": node})
        except RuntimeError:
            pass

    # --- requests from inside --------------------------------------------------------------------

    def _serve_host(self):
        sock = connect_unix(f"{self.work}/host.sock")
        f = sock.makefile("rwb")
        for line in f:
            try:
                request = json.loads(line)
                answer = {"ok": True}
                answer.update(self._handle(request) or {})
            except Exception as e:  # every failure is the caller's answer, not the bed's end
                answer = {"ok": False, "error": str(e)}
            f.write(json.dumps(answer).encode() + b"\n")
            f.flush()

    def _handle(self, request):
        op = request.get("op")
        name = request.get("name", "")
        if op in ("image", "plug", "unplug") and (not name.isidentifier() or len(name) > 32):
            raise RuntimeError(f"image name {name!r} is not a short identifier")
        if op == "image":
            self.make_image(name, request)
        elif op == "plug":
            self.plug(name, request.get("removable", True), request.get("serial"))
        elif op == "unplug":
            self.unplug(name)
        elif op == "plugged":
            return {"names": sorted(self.plugged)}
        else:
            raise RuntimeError(f"unknown request {op!r}")
        return None


def command_run(args):
    reason = skip_reason()
    if reason:
        print(f"SKIP: {reason}", flush=True)
        return SKIP
    bed = VmBed(sata=args.sata)
    bed.keep += [os.path.dirname(os.path.realpath(args.program[0])), os.getcwd()]
    try:
        if args.sata_mib:
            bed.sata = os.path.join(bed.work, "sata.img")
            with open(bed.sata, "wb") as f:
                f.truncate(args.sata_mib * 1024 * 1024)
        boot = bed.boot()
        log(f"guest up in {boot:.1f} s")
        for name in args.user:
            bed.add_user(name)
        for command in args.service:
            bed.start_service(command)
        env = {k: os.environ[k] for k in PASSED_ENV if k in os.environ}
        env["BERTHLINE_VM_HOST_PORT"] = f"/dev/virtio-ports/{HOST_PORT}"
        started = time.monotonic()

        def sink(stream, data):
            (sys.stdout if stream == "out" else sys.stderr).write(data)
            (sys.stdout if stream == "out" else sys.stderr).flush()

        rc, _ = bed.run(args.program, env=env, cwd=os.getcwd(), timeout=args.timeout, sink=sink)
        log(f"boot {boot:.1f} s, {os.path.basename(args.program[0])} {time.monotonic() - started:.1f} s"
            f", status {rc}")
        if rc != 0:
            bed._dump_console()
        return rc
    finally:
        bed.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run")
    run.add_argument("--sata", help="a disk image attached as a SATA disk at boot")
    run.add_argument("--sata-mib", type=int, help="a blank SATA disk of this size instead")
    run.add_argument("--service", action="append", default=[], help="shell command started inside")
    run.add_argument("--user", action="append", default=[], help="a user created inside")
    run.add_argument("--timeout", type=int, default=None, help="seconds the program may take")
    run.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.program and args.program[0] == "--":
        args.program = args.program[1:]
    if not args.program:
        parser.error("no program to run")
    return command_run(args)


if __name__ == "__main__":
    sys.exit(main())
