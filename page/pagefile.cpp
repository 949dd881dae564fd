#include "pagefile.h"

#include <QSaveFile>

#include <unistd.h>

namespace {

[[noreturn]] void ThrowCannotCreate(const QString &fileName)
{
    throw PageWriteError(QStringLiteral("Datei %1 kann nicht erstellt werden")
                                 .arg(fileName)
                                 .toStdString());
}

[[noreturn]] void ThrowWriteFailed()
{
    throw PageWriteError("Stream-Write-Fehler");
}

} // namespace

void SavePageLines(const PageLines &lines, const QString &fileName)
{
    // QSaveFile removes its temporary file when it is destroyed uncommitted.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        ThrowCannotCreate(fileName);

    const QByteArray &bytes = lines.fileBytes();
    if (file.write(bytes) != bytes.size())
        ThrowWriteFailed();

    // QSaveFile::commit() syncs too, but ignores a failing sync; a disk that
    // fills up late must not be taken for a written page.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        ThrowWriteFailed();

    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError)
            ThrowCannotCreate(fileName);
        ThrowWriteFailed();
    }
}
