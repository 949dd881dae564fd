#!/usr/bin/env python3
"""A file system that shows a directory as it is, standing in for a network
share: files without a name (O_TMPFILE) are refused, as on most of them,
directory entries do not tell their type, and requests are answered side by
side, each after a delay if asked for, or not at all while a file exists.
Like sshfs, it may keep the attributes its listing brought along for a
while, and answer lookups from them without the delay.

usage: mirrorfs.py [--delay-ms MS] [--hang-while FILE [--only OPS]] [--allow-other]
                   [--listing-attributes SECONDS] [--log FILE] SOURCE MOUNTPOINT

  --delay-ms MS     every request waits MS milliseconds, as across a network;
                    nothing is cached by the kernel, so each stat() asks
  --hang-while FILE every request waits while FILE exists, as on a share
                    whose server is gone
  --only OPS        only the requests named (a comma-separated list of
                    operations: getattr, create, write, fsync, chmod,
                    rename, ...; "lookup" for a getattr of an entry that was
                    there when it was mounted, but the root) wait, as where
                    one call of a share stalls
  --allow-other     other users may use it too (for root's mounts)
  --listing-attributes SECONDS
                    a listing keeps every entry's attributes for SECONDS, as
                    sshfs does (20 s there); a lookup of a kept entry is
                    answered at once; what changes through the mount is
                    forgotten
  --forget-when FILE
                    once FILE exists, what listings kept is forgotten (and
                    FILE removed), as once that time has passed
  --log FILE        writes each request that is not answered from what a
                    listing kept, one a line: "getattr /name"
  --fixed-folder-times
                    folders keep their times and size, whatever is made or
                    removed in them, as on some FUSE file systems

Mounts in the foreground until unmounted, and unmounts itself when the
process that started it ends.
"""
import argparse
import errno
import os
import stat
import threading
import time

from fusetestmount import unmount_when_orphaned

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


# Names are bytes, and need not be UTF-8: fusepy hands them over as text in
# this encoding, which maps every byte to one character and back.
NAMES = "latin-1"

# Requests that change nothing, so leave what a listing kept as it is.
READING = {"getattr", "readdir", "opendir", "releasedir", "open", "read", "release",
           "access", "readlink", "statfs", "flush", "getxattr", "listxattr"}


def attributes_of(status, fixed_folder_times=False):
    attributes = {key: getattr(status, key) for key in (
        "st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
        "st_atime", "st_mtime", "st_ctime")}
    if fixed_folder_times and stat.S_ISDIR(status.st_mode):
        # As some FUSE file systems keep a folder's times and size: as
        # they were in 2001, whatever is made or removed in it.
        attributes.update(st_atime=1e9, st_mtime=1e9, st_ctime=1e9, st_size=4096)
    return attributes


class Mirror(Operations):
    def __init__(self, source, delay=0.0, hang_while=None, only=None, keep_seconds=0.0, log=None,
                 forget_when=None, fixed_folder_times=False):
        self.source = os.fsencode(source)
        self.fixed_folder_times = fixed_folder_times
        self.delay = delay
        self.hang_while = hang_while
        self.only = only
        self.keep_seconds = keep_seconds
        self.kept = {}  # path -> (until, attributes), from listings
        self.mutex = threading.Lock()
        self.log = open(log, "a", buffering=1, encoding=NAMES) if log else None
        self.forget_when = forget_when
        self.first_entries = set()
        if only and "lookup" in only:
            for directory, names, files in os.walk(self.source):
                for name in names + files:
                    entry = os.path.relpath(os.path.join(directory, name), self.source)
                    self.first_entries.add("/" + entry.decode(NAMES))

    def _path(self, path):
        return os.path.join(self.source, path.lstrip("/").encode(NAMES))

    def __call__(self, operation, *args):
        if self.forget_when and os.path.exists(self.forget_when):
            # Requests come on several threads at once: only the one that
            # removes the file forgets, and no other request fails for it.
            with self.mutex:
                try:
                    os.unlink(self.forget_when)
                    self.kept.clear()
                except FileNotFoundError:
                    pass
        if operation == "getattr" and self.keep_seconds:
            with self.mutex:
                until, attributes = self.kept.get(args[0], (0, None))
            if until > time.monotonic():
                return attributes
        if self.keep_seconds and operation not in READING:
            with self.mutex:
                for path in args[:2]:
                    if isinstance(path, str):
                        self.kept.pop(path, None)
        if self.log:
            self.log.write("%s %s\n" % (operation, args[0] if args else ""))
        if self.delay:
            time.sleep(self.delay)
        lookup = operation == "getattr" and args[0] in self.first_entries
        if self.only is None or operation in self.only or (lookup and "lookup" in self.only):
            while self.hang_while and os.path.exists(self.hang_while):
                time.sleep(0.05)
        try:
            return super().__call__(operation, *args)
        except OSError as error:
            raise FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        return attributes_of(os.lstat(self._path(path)), self.fixed_folder_times)

    def readdir(self, path, fh):
        names = [name.decode(NAMES) for name in os.listdir(self._path(path))]
        if self.keep_seconds:
            until = time.monotonic() + self.keep_seconds
            kept = {}
            for name in names:
                entry = os.path.join(path, name)
                try:
                    kept[entry] = (until, attributes_of(os.lstat(self._path(entry)), self.fixed_folder_times))
                except OSError:
                    pass
            with self.mutex:
                self.kept.update(kept)
        return [".", ".."] + names

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def readlink(self, path):
        return os.readlink(self._path(path)).decode(NAMES)

    def mkdir(self, path, mode):
        os.mkdir(self._path(path), mode)

    def rmdir(self, path):
        os.rmdir(self._path(path))

    def symlink(self, target, source):
        os.symlink(source.encode(NAMES), self._path(target))

    def link(self, target, source):
        os.link(self._path(source), self._path(target))

    def unlink(self, path):
        os.unlink(self._path(path))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)

    def truncate(self, path, length, fh=None):
        os.truncate(self._path(path), length)

    def open(self, path, flags):
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)

    def statfs(self, path):
        status = os.statvfs(self._path(path))
        return {key: getattr(status, key) for key in (
            "f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail",
            "f_files", "f_ffree", "f_namemax")}


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--delay-ms", type=float, default=0.0)
    parser.add_argument("--hang-while")
    parser.add_argument("--only", type=lambda ops: set(ops.split(",")))
    parser.add_argument("--allow-other", action="store_true")
    parser.add_argument("--listing-attributes", type=float, default=0.0)
    parser.add_argument("--log")
    parser.add_argument("--forget-when")
    parser.add_argument("--fixed-folder-times", action="store_true")
    parser.add_argument("source")
    parser.add_argument("mountpoint")
    options = parser.parse_args()
    unmount_when_orphaned(options.mountpoint)
    caching = {}
    if options.delay_ms:
        caching = {"attr_timeout": 0, "entry_timeout": 0, "negative_timeout": 0}
    # Writes in large pieces, as a network share takes them.
    caching["big_writes"] = True
    if options.allow_other:
        caching["allow_other"] = True
    FUSE(Mirror(options.source, options.delay_ms / 1000.0, options.hang_while, options.only,
                options.listing_attributes, options.log, options.forget_when,
                options.fixed_folder_times),
         os.fsencode(options.mountpoint).decode(NAMES), foreground=True, nothreads=False,
         fsname="mirrorfs", subtype="mirrorfs", default_permissions=True, encoding=NAMES,
         **caching)
