#pragma once

// Directory paths as the file browser holds them: absolute, raw bytes,
// without "." or ".." parts and without a trailing slash (but for "/").

#include <QByteArray>
#include <QList>

#include <optional>

// `path` made absolute against the working directory, with "." and ".."
// parts and repeated slashes taken out, by name alone (links are not
// resolved, as a shell's "cd" does).
QByteArray NormalizedPath(const QByteArray &path);

QByteArray ChildPath(const QByteArray &directory, const QByteArray &name);

// "/", then every directory down to `path` itself: for "/home/anna",
// {"/", "/home", "/home/anna"}.
QList<QByteArray> PathChain(const QByteArray &path);

// Whether `path` is `directory` or lies below it, by name alone.
bool IsBelow(const QByteArray &path, const QByteArray &directory);

// The last part of the path: "anna" for "/home/anna", "/" for "/".
QByteArray LastPathPart(const QByteArray &path);
// The path without its last part: "/home" for "/home/anna", "/" for "/home"
// and for "/".
QByteArray ParentPath(const QByteArray &path);

// The working directory, as raw bytes.
QByteArray CurrentDirectory();
// As NormalizedPath(), for a path given by a person or a script: none,
// with errno set, where a relative one meets a working directory that is
// gone.
std::optional<QByteArray> PathFromRoot(const QByteArray &path);
