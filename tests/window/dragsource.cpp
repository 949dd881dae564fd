// Another program's drag, as a file manager starts one: a small window that
// drags the files and folders named on its command line (text/uri-list,
// their names as the bytes they are) as soon as the mouse is pressed on it.
// Whoever moves the pointer learns on standard output what the drag went
// through: "dragging" once it started, "action copy" (or another) whenever
// the window under the pointer changes what it would take, and "ended copy"
// (or "ended ignore") when the button is released. It stays, as a file
// manager does: the window it dropped on asks it for the names only then.

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

const char *ActionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

void Say(const QByteArray &line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

class DragSource : public QLabel
{
public:
    explicit DragSource(const QList<QUrl> &urls)
        : QLabel(QStringLiteral("drag me")), m_urls(urls)
    {
        setWindowTitle(QStringLiteral("drag source"));
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto *data = new QMimeData;
        data->setUrls(m_urls);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        connect(drag, &QDrag::actionChanged, this,
                [](Qt::DropAction action) { Say(QByteArray("action ") + ActionName(action)); });
        Say("dragging");
        const Qt::DropAction ended = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                                                Qt::CopyAction);
        Say(QByteArray("ended ") + ActionName(ended));
    }

private:
    QList<QUrl> m_urls;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QList<QUrl> urls;
    // From argv itself: Qt's arguments() would turn bytes that are not
    // UTF-8 into replacement characters.
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromEncoded("file://" + QByteArray(argv[i]).toPercentEncoding("/"));
    DragSource source(urls);
    source.resize(200, 150);
    source.show();
    return application.exec();
}
