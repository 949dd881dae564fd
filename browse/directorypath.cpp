/*
 * Works on paths as strings; only the working directory is asked of the system. NormalizedPath()
 * brings a path into the form that PathChain() and LastPathPart() count on without checking. Given
 * "/a/", the first would list the folder twice and the second return an empty name.
 */
#include "directorypath.h"

#include <cerrno>
#include <filesystem>

QByteArray NormalizedPath(const QByteArray &path)
{
    QByteArray absolute = path.startsWith('/') ? path : CurrentDirectory() + '/' + path;
    QList<QByteArray> parts;
    for (const QByteArray &part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // At the root ".." has nothing to remove and is dropped: "/../a//b" gives "/a/b".
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return '/' + parts.join('/');
}

QByteArray ChildPath(const QByteArray &directory, const QByteArray &name)
{
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

QList<QByteArray> PathChain(const QByteArray &path)
{
    QList<QByteArray> chain{"/"};
    for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1))
        chain << path.left(slash);
    if (path != "/")
        chain << path;
    return chain;
}

bool IsBelow(const QByteArray &path, const QByteArray &directory)
{
    // The added slash keeps "/home/annabel" from passing as below "/home/anna".
    return directory == "/" || path == directory || path.startsWith(directory + '/');
}

QByteArray LastPathPart(const QByteArray &path)
{
    if (path == "/")
        return path;
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray ParentPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray CurrentDirectory()
{
    return QByteArray::fromStdString(std::filesystem::current_path().native());
}

std::optional<QByteArray> PathFromRoot(const QByteArray &path)
{
    if (path.startsWith('/'))
        return NormalizedPath(path);
    std::error_code error;
    // Given an error code, this reports a working directory that is gone instead of throwing, as
    // CurrentDirectory() would.
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) {
        errno = error.value();
        return std::nullopt;
    }
    // Already absolute here, so NormalizedPath() does not call CurrentDirectory().
    return NormalizedPath(QByteArray::fromStdString(here.native()) + '/' + path);
}
