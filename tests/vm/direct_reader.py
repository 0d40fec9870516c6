"""Reads a file over and over with O_DIRECT through one open descriptor, as an editing application
holds a clip open: every read goes to the server, none is answered from the page cache.
Prints "reading" once the first read has come back and "ended ERRNO SECONDS" when a read fails
(SECONDS since the last read that worked)."""
import errno
import mmap
import os
import sys
import time

CHUNK = 1 << 20
buf = mmap.mmap(-1, CHUNK)  # O_DIRECT wants an aligned buffer
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECT)
last = time.monotonic()
announced = False
try:
    while True:
        offset = 0
        while True:
            n = os.preadv(fd, [buf], offset)
            last = time.monotonic()
            if not announced:
                print("reading", flush=True)
                announced = True
            if n <= 0:
                break
            offset += n
except OSError as error:
    print("ended", errno.errorcode.get(error.errno, error.errno),
          f"{time.monotonic() - last:.1f}", flush=True)
