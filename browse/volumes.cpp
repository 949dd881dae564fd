/*
 * Turns the mount table into the sorted list of mount points offered for browsing, and finds the
 * one that holds a given path. BrowsableVolumes() puts each mount through IsBrowsableVolume(),
 * which goes by path and type alone; VolumeOf() then works on a finished list by comparing paths.
 */
#include "volumes.h"

#include "directorypath.h"

#include <algorithm>
#include <mntent.h>

bool IsBrowsableVolume(const QByteArray &mountPoint, const QByteArray &fileSystemType)
{
    // Asked before the type: in a container or live system "/" may itself be an overlay, a type
    // dropped below.
    if (mountPoint == "/")
        return true;

    static const QList<QByteArray> systemTypes{
            "autofs", "binfmt_misc", "bpf", "cgroup", "cgroup2", "configfs", "debugfs",
            "devpts", "devtmpfs", "efivarfs", "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.portal",
            "fusectl", "hugetlbfs", "mqueue", "nsfs", "overlay", "proc", "pstore", "ramfs",
            "rpc_pipefs", "securityfs", "selinuxfs", "squashfs", "sysfs", "tmpfs", "tracefs"};
    if (systemTypes.contains(fileSystemType))
        return false;

    // Has to come before the directories below, since /run would take /run/media with it.
    if (IsBelow(mountPoint, "/run/media"))
        return true;
    // Containers mount single files, such as /etc/hosts, too.
    static const QList<QByteArray> systemDirectories{"/proc", "/sys", "/dev", "/run", "/boot",
                                                     "/snap", "/etc"};
    return std::none_of(systemDirectories.begin(), systemDirectories.end(),
                        [&mountPoint](const QByteArray &directory) {
                            return IsBelow(mountPoint, directory);
                        });
}

// The mount table alone: a mount point is never looked at, since a network
// share that hangs or a slow FUSE mount would stall the window with it.
QList<QByteArray> BrowsableVolumes()
{
    QList<QByteArray> volumes{"/"};
    FILE *table = ::setmntent("/proc/self/mounts", "r");
    if (!table)
        return volumes;
    while (const mntent *mount = ::getmntent(table)) {
        const QByteArray mountPoint(mount->mnt_dir);
        // One mount may lie on top of another at the same place; the mount point is listed once.
        if (IsBrowsableVolume(mountPoint, mount->mnt_type) && !volumes.contains(mountPoint))
            volumes << mountPoint;
    }
    ::endmntent(table);
    std::sort(volumes.begin(), volumes.end());
    return volumes;
}

QByteArray VolumeOf(const QByteArray &path, const QList<QByteArray> &volumes)
{
    // With "/" and "/home" in the list, "/home/a" gives "/home", in whichever order they stand; a
    // path below no other volume gives "/".
    QByteArray best = "/";
    for (const QByteArray &volume : volumes) {
        if (volume.size() > best.size() && IsBelow(path, volume))
            best = volume;
    }
    return best;
}
