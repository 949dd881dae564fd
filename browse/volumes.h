#pragma once

// The volumes of the volume chooser: the mounted file systems a person
// browses, each named by its mount point.

#include <QByteArray>
#include <QList>

// "/" and every mount a person browses - a separate home, removable media,
// network shares - read from the system's mount table, sorted, without the
// system's own mounts (proc, sysfs, cgroup, tmpfs and the like, and what
// lies below /proc, /sys, /dev, /run, /boot, /snap or /etc, but for
// /run/media). Reads the table only; no mount is touched.
QList<QByteArray> BrowsableVolumes();

// The rule BrowsableVolumes() applies to each mount; for tests.
bool IsBrowsableVolume(const QByteArray &mountPoint, const QByteArray &fileSystemType);

// The volume that holds `path`: the longest mount point it lies under.
QByteArray VolumeOf(const QByteArray &path, const QList<QByteArray> &volumes);
