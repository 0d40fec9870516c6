#!/usr/bin/python3
"""What editing applications do to their files, tried in one folder of a mounted share.

    share_semantics.py FOLDER SERVER_FOLDER [OTHER_CLIENT_FOLDER]

Prints one JSON object: each row's name and "ok" or what went wrong. SERVER_FOLDER is the same
folder on the server's side, for the row that checks a rewrite is there when close() returns;
OTHER_CLIENT_FOLDER the same folder through another mount (another SMB session), for the row
that checks a byte-range lock taken here is seen there.
"""
import errno
import fcntl
import json
import mmap
import os
import sqlite3
import sys
import time

folder = sys.argv[1]
server = sys.argv[2] if len(sys.argv) > 2 else None
other = sys.argv[3] if len(sys.argv) > 3 else None
rows = {}


def row(name):
    def wrap(function):
        path = os.path.join(folder, name)
        try:
            with open(path, "wb") as f:
                f.write(b"0123456789" * 100)
            function(path)
            rows[name] = "ok"
        except Exception as e:  # the row's failure is its result
            rows[name] = f"{type(e).__name__}: {e}"
        return function
    return wrap


@row("open_rdwr_existing")
def _(path):
    fd = os.open(path, os.O_RDWR)
    os.close(fd)


@row("overwrite_middle")
def _(path):
    fd = os.open(path, os.O_RDWR)
    os.pwrite(fd, b"XYZ", 500)
    os.close(fd)
    data = open(path, "rb").read()
    assert data[500:503] == b"XYZ" and len(data) == 1000, "content"


@row("truncate")
def _(path):
    os.truncate(path, 10)
    assert os.stat(path).st_size == 10, "size"


@row("ftruncate")
def _(path):
    fd = os.open(path, os.O_RDWR)
    os.ftruncate(fd, 20)
    os.close(fd)
    assert os.stat(path).st_size == 20, "size"


@row("mmap_shared_write")
def _(path):
    fd = os.open(path, os.O_RDWR)
    m = mmap.mmap(fd, 1000, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)
    m[0:4] = b"MMAP"
    m.flush()
    m.close()
    os.close(fd)
    assert open(path, "rb").read(4) == b"MMAP", "content"


@row("xattr")
def _(path):
    os.setxattr(path, "user.berthline", b"bin 7")
    assert os.getxattr(path, "user.berthline") == b"bin 7", "value"


@row("hard_link")
def _(path):
    other = path + ".link"
    os.link(path, other)
    assert os.stat(other).st_nlink == 2, "link count"


@row("chmod")
def _(path):
    os.chmod(path, 0o600)
    assert os.stat(path).st_mode & 0o777 == 0o600, oct(os.stat(path).st_mode & 0o777)


@row("stable_inode")
def _(path):
    first = os.stat(path).st_ino
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3")
    except OSError:
        pass  # not root: the cache stays, the stat below still must agree
    assert os.stat(path).st_ino == first, "inode changed"


@row("sqlite")
def _(path):
    os.unlink(path)
    db = sqlite3.connect(path, timeout=2)
    db.execute("create table clips (name text)")
    db.execute("insert into clips values ('A001')")
    db.commit()
    db.close()
    db = sqlite3.connect(path, timeout=2)
    db.execute("insert into clips values ('A002')")  # read-write after reopening
    db.commit()
    assert db.execute("select count(*) from clips").fetchone()[0] == 2, "rows"
    db.close()


@row("otrunc_rewrite_visible_at_close")
def _(path):
    with open(path, "wb") as f:  # O_TRUNC
        f.write(b"new project")
    if server:
        seen = open(os.path.join(server, os.path.basename(path)), "rb").read()
        assert seen == b"new project", f"server has {seen[:20]!r}"


if other:
    @row("byte_range_lock_seen_by_other_client")
    def _(path):
        mine = os.open(path, os.O_RDWR)
        fcntl.lockf(mine, fcntl.LOCK_EX, 100, 0)
        child = os.fork()
        if child == 0:  # another process, through the other mount
            theirs = os.open(os.path.join(other, os.path.basename(path)), os.O_RDWR)
            try:
                fcntl.lockf(theirs, fcntl.LOCK_EX | fcntl.LOCK_NB, 100, 0)
                os._exit(1)  # the lock was not seen
            except OSError:
                os._exit(0)
        _, status = os.waitpid(child, 0)
        os.close(mine)
        assert os.waitstatus_to_exitcode(status) == 0, "the other client took the same range"

print(json.dumps(rows, sort_keys=True))
