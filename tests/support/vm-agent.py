#!/usr/bin/python3
"""The real-kernel bed's agent inside the guest: runs the host's commands (see vmbed.py).

One JSON object a line on the virtio-serial port each way. A request
    {"id": N, "argv": [...], "user": NAME or null, "env": {...}, "cwd": DIR or null,
     "timeout": SECONDS or null, "background": BOOL}
is answered with its output as it comes, {"id": N, "stream": "out"|"err", "data": TEXT}, then
{"id": N, "rc": STATUS} (124: killed at its time-out; 127: could not start). A background
request is answered at once with rc 0; its output goes to /run/berthline/service-N.log.
"""

import json
import os
import pwd
import signal
import subprocess
import sys
import threading
import time

GUEST_ENV = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
             "LANG": "C.UTF-8", "TERM": "dumb"}


def main(port):
    fd = os.open(port, os.O_RDWR)
    reader = os.fdopen(fd, "rb", buffering=0)
    writer = os.fdopen(os.dup(fd), "wb", buffering=0)
    lock = threading.Lock()

    def send(message):
        data = json.dumps(message).encode() + b"\n"
        with lock:
            writer.write(data)

    send({"ready": True})
    buffered = b""
    while True:
        chunk = reader.read(65536)
        if not chunk:
            time.sleep(0.1)  # the host is not connected (yet, or any more): keep the port
            continue
        buffered += chunk
        while b"\n" in buffered:
            line, buffered = buffered.split(b"\n", 1)
            try:
                request = json.loads(line)
            except ValueError:
                continue
            threading.Thread(target=serve, args=(request, send), daemon=True).start()


def environment(request):
    env = dict(GUEST_ENV)
    user = request.get("user")
    entry = pwd.getpwnam(user) if user else pwd.getpwuid(0)
    env.update({"HOME": entry.pw_dir, "USER": entry.pw_name, "LOGNAME": entry.pw_name})
    env.update(request.get("env") or {})
    return env


def command_of(request):
    argv = list(request["argv"])
    user = request.get("user")
    if user and user != "root":
        # runuser: the user's groups, no password, no PAM session of its own.
        argv = ["runuser", "-u", user, "--"] + argv
    return argv


def serve(request, send):
    rid = request.get("id")
    try:
        env = environment(request)
        argv = command_of(request)
        if request.get("background"):
            log = open(f"/run/berthline/service-{rid}.log", "wb")
            subprocess.Popen(argv, env=env, cwd=request.get("cwd") or "/", stdin=subprocess.DEVNULL,
                             stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            send({"id": rid, "rc": 0})
            return
        process = subprocess.Popen(argv, env=env, cwd=request.get("cwd") or "/",
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
    except (OSError, KeyError) as e:
        send({"id": rid, "stream": "err", "data": f"agent: {e}\n"})
        send({"id": rid, "rc": 127})
        return

    def pump(pipe, stream):
        while True:
            data = pipe.read1(65536) if hasattr(pipe, "read1") else pipe.read(65536)
            if not data:
                return
            send({"id": rid, "stream": stream, "data": data.decode("utf-8", "replace")})

    pumps = [threading.Thread(target=pump, args=(process.stdout, "out")),
             threading.Thread(target=pump, args=(process.stderr, "err"))]
    for p in pumps:
        p.start()
    timed_out = False
    try:
        process.wait(request.get("timeout"))
    except subprocess.TimeoutExpired:
        timed_out = True
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    for p in pumps:
        p.join()
    send({"id": rid, "rc": 124 if timed_out else process.returncode})


if __name__ == "__main__":
    main(sys.argv[1])
