#include "directorylisting.h"

#include "namecollation.h"
#include "systemreason.h"
#include "visibletext.h"

#include <QScopeGuard>
#include <QString>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowCannotOpen(const QByteArray &path, int error)
{
    throw DirectoryError(QStringLiteral("Verzeichnis „%1“ kann nicht geöffnet werden: %2")
                                 .arg(ShownName(path),
                                      SystemReason(error))
                                 .toStdString());
}

// The type of the entry, links followed; DT_UNKNOWN for a dangling link.
unsigned char EntryType(int directory, const dirent &entry)
{
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat status {};
    if (::fstatat(directory, entry.d_name, &status, 0) != 0)
        return DT_UNKNOWN;
    if (S_ISREG(status.st_mode))
        return DT_REG;
    if (S_ISDIR(status.st_mode))
        return DT_DIR;
    return DT_UNKNOWN;
}

} // namespace

DirectoryListing ReadDirectory(const QByteArray &path)
{
    DIR *directory = ::opendir(path.constData());
    if (!directory)
        ThrowCannotOpen(path, errno);
    const auto closeDirectory = qScopeGuard([directory] { ::closedir(directory); });

    // Names come straight from the system: Qt's directory classes skip
    // names that are not valid UTF-8, and the page must link every file.
    DirectoryListing listing;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(directory);
        if (!entry) {
            if (errno != 0)
                ThrowCannotOpen(path, errno);
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        switch (EntryType(::dirfd(directory), *entry)) {
        case DT_REG:
            listing.files << QByteArray(entry->d_name);
            break;
        case DT_DIR:
            listing.subdirectories << QByteArray(entry->d_name);
            break;
        default:
            break;
        }
    }
    SortForDisplay(listing.files);
    SortForDisplay(listing.subdirectories);
    return listing;
}

void ChangeWorkingDirectory(const QByteArray &path)
{
    if (::chdir(path.constData()) != 0)
        ThrowCannotOpen(path, errno);
}
