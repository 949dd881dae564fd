#include "unit1.h"

#include "directorypath.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

// Folders and files dragged onto the window, from a file manager.

namespace {

// The local paths a drop brings, as the bytes of their names; a file URL
// of another host names no file here.
QList<QByteArray> DroppedPaths(const QMimeData *data)
{
    QList<QByteArray> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // The encoded path keeps bytes that are not UTF-8 as they are.
        if (url.isLocalFile() && (url.host().isEmpty() || url.host() == u"localhost"))
            paths << NormalizedPath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    }
    return paths;
}

} // namespace

// Takes a drag of files or folders from anywhere on the window; true where
// it did, and the event is done with.
bool TForm1::dropped(QDropEvent *event)
{
    const QList<QByteArray> paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty() || m_state != State::Idle)
        return false;
    event->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        startMove([this, paths] { return m_session->drop(paths); });
    return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    dropped(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    dropped(event);
}

void TForm1::dropEvent(QDropEvent *event)
{
    dropped(event);
}
