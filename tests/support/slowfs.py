#!/usr/bin/env python3
"""A file system that keeps whoever touches it waiting, like a network share
that hangs: for the test that the window never waits on a mount it was not
asked to open.

usage: slowfs.py MOUNTPOINT LOG SECONDS

Mounts in the foreground until unmounted. While the file LOG does not exist
it answers at once, so that mounting completes; once it exists, every
request is written to LOG and answered only after SECONDS.
"""
import errno
import os
import stat
import sys
import time

from fusetestmount import unmount_when_orphaned

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


class SlowFileSystem(Operations):
    def __init__(self, log, seconds):
        self.log = log
        self.seconds = seconds

    def wait(self, request):
        if os.path.exists(self.log):
            with open(self.log, "a") as log:
                log.write(request + "\n")
            time.sleep(self.seconds)

    def getattr(self, path, fh=None):
        self.wait("getattr " + path)
        if path != "/":
            raise FuseOSError(errno.ENOENT)
        now = time.time()
        return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2,
                "st_atime": now, "st_mtime": now, "st_ctime": now}

    def access(self, path, mode):
        self.wait("access " + path)

    def readdir(self, path, fh):
        self.wait("readdir " + path)
        return [".", ".."]

    def statfs(self, path):
        self.wait("statfs " + path)
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 0, "f_bfree": 0,
                "f_bavail": 0, "f_namemax": 255}


if __name__ == "__main__":
    mountpoint, log, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    unmount_when_orphaned(mountpoint)
    FUSE(SlowFileSystem(log, seconds), mountpoint, foreground=True,
         fsname="slowfs", subtype="slowfs")
