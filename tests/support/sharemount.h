#pragma once

// A stand-in for a network share in a test: a directory shown through the
// FUSE mirror (mirrorfs.py), whose requests may each be delayed, or wait
// for as long as the test says, as on a share whose server is gone.

#include "cannotrunhere.h"

#include <QByteArray>
#include <QProcess>

#include <QTest>

class ShareMount
{
public:
    struct Options
    {
        int delayMs = 0;
        // While a file of this name exists, every request waits.
        QByteArray hangWhile;
        // Where not empty, only these requests wait (mirrorfs.py's names:
        // "getattr", "create", "write", "fsync", "chmod", "rename", ...;
        // "lookup" for a getattr of an entry that was there when it was
        // mounted, but the root).
        QStringList hangOnly;
        // Other users may use it (needs root).
        bool allowOther = false;
        // Where not 0: a listing keeps its entries' attributes this long,
        // as sshfs does, and a lookup of a kept entry is answered at once.
        double listingAttributesSeconds = 0;
        // Where not empty: every request not answered from what a listing
        // kept is written to this file, "getattr /name" a line.
        QByteArray log;
        // Folders keep their times and size whatever changes in them, as
        // on some FUSE file systems.
        bool fixedFolderTimes = false;
    };

    // Shows `source` at `mountPoint` (both existing directories) and waits
    // until it is mounted, or has failed to.
    ShareMount(const QByteArray &source, const QByteArray &mountPoint, const Options &options);
    // Lets waiting requests go on, then unmounts.
    ~ShareMount();

    ShareMount(const ShareMount &) = delete;
    ShareMount &operator=(const ShareMount &) = delete;

    bool isMounted() const;
    // Why it is not mounted.
    QByteArray failure();

    // From now on every request waits; hang(false) lets them go on.
    void hang(bool hanging);
    // Forgets what listings kept, as once its time has passed.
    void forgetListings();

private:
    QByteArray m_mountPoint;
    QByteArray m_hangWhile;
    QByteArray m_forgetWhen;
    QProcess m_fileSystem;
};

// Skips the test where FUSE cannot mount here, and fails it instead under
// CI, which must run it.
#define REQUIRE_MOUNTED(share)                                                                     \
    do {                                                                                           \
        if (!(share).isMounted())                                                                  \
            CANNOT_RUN_HERE((share).failure());                                                    \
    } while (false)
