// Every link of a page made through the window, for files with hostile
// names, checked in a real browser: headless Chromium loads index.html from
// disk and reports what it made of each link. And the page's texts as a
// web server serves it, whatever charset the server declares (most send
// utf-8, which a browser takes over the page's own iso-8859-1).

#include "cannotrunhere.h"
#include "formdriver.h"
#include "scratchdirectory.h"
#include "visibletext.h"

#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QList<QByteArray> hostileNames{
        "a&b.txt", "x&copy.txt", "a#1.txt", "q?x.txt", "50%.txt", "a%41.txt", "q\"uote.txt",
        "it's.txt", "<img src=x onerror=alert(1)>.txt", "javascript:alert(1)", "back\\slash.txt",
        " leading and trailing space ", "\xC3\xBC.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
        "emoji\xF0\x9F\x98\x80.txt", "line\nfeed.txt", "tab\there.txt", "byte\xFF.txt",
        "carriage\rreturn.txt", "plain.txt", "invoice_\u202Efdp.exe", "mark\u200Fright.txt",
        "next\u0085line.txt", "iso\u2066l\u2067a\u2068t\u2069e.txt", "Foto [1].jpg",
        "Track {Remix} ^2 |a|.mp3", "it`s.txt", "12:30 Uhr.txt", "Notiz:1.txt", "C:x.txt", "a|",
        "mailto:x@y",
        // Look-alikes: each pair must read apart.
        "bad\xFE.txt", "bad\xFF.txt", "\uFEFFbom.txt", "bom.txt", "zw\u200Bsp.txt", "zwsp.txt",
        "soft\u00ADhy.txt", "softhy.txt", "wj\u2060.txt", "wj.txt", "tag\U000E0041.txt", "tag.txt",
        "ls\u2028x.txt", "Pr\xE4sentation M\xE4rz.pdf"};

// What the page may hold: its own elements and attributes, nothing a name
// could have smuggled in.
const QStringList pageTags{"html", "head", "title", "meta", "body", "p", "font",
                           "div", "table", "tbody", "tr", "td", "a"};
const QStringList pageAttributes{"http-equiv", "content", "size", "face", "align",
                                 "border", "bgcolor", "href"};

// A page beside the test's that loads index.html in a frame and writes what
// the browser made of it into an attribute of its body, as base64 JSON.
const char probePage[] = R"(<!DOCTYPE html>
<html><body><iframe id="page" src="%1"></iframe>
<script>
document.getElementById('page').addEventListener('load', () => {
  const doc = document.getElementById('page').contentDocument;
  const elements = [...doc.querySelectorAll('*')];
  const result = {
    tags: elements.map(e => e.localName),
    attributes: elements.flatMap(e => [...e.attributes].map(a => a.name)),
    links: [...doc.querySelectorAll('a')].map(a => ({href: a.href, text: a.textContent})),
    rows: doc.querySelectorAll('tr').length,
    headline: doc.querySelector('font[size="6"]').textContent,
    dom: doc.documentElement.outerHTML,
  };
  document.body.setAttribute('data-result',
                             btoa(unescape(encodeURIComponent(JSON.stringify(result)))));
});
</script></body></html>
)";

// The link text a browser shows for a name: as the lists show it, its
// characters in their stored order, with a visible sign for each one that
// would act instead of showing.
QString ExpectedText(const QByteArray &name)
{
    return ShownName(name);
}

} // namespace

class TestLinksInBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyLinkOpensItsFile();
    void readsAsWrittenWhateverTheServerDeclares_data();
    void readsAsWrittenWhateverTheServerDeclares();

private:
    QJsonObject loadInChromium(const QString &pageUrl);
    // Chromium's DOM of the page at `url`, once its scripts ran.
    QString domOf(const QString &url, const QString &profile);

    QString m_chromium;
};

void TestLinksInBrowser::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable("chromium");
    if (m_chromium.isEmpty())
        CANNOT_RUN_HERE("Chromium is not installed (Debian package chromium, which the test "
                        "command installs): links are not checked in a browser");
}

QString TestLinksInBrowser::domOf(const QString &url, const QString &profile)
{
    QProcess chromium;
    chromium.start(m_chromium,
                   {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-quic", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync",
                    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", // no network but this machine
                    "--user-data-dir=" + profile, "--dump-dom", url});
    if (!chromium.waitForFinished(120'000)) {
        chromium.kill();
        qWarning("Chromium did not finish");
        return {};
    }
    return QString::fromUtf8(chromium.readAllStandardOutput());
}

QJsonObject TestLinksInBrowser::loadInChromium(const QString &pageUrl)
{
    QTemporaryDir probeDirectory;
    QFile probe(probeDirectory.filePath("probe.html"));
    if (!probe.open(QIODevice::WriteOnly)
        || probe.write(QString::fromLatin1(probePage).arg(pageUrl).toUtf8()) < 0)
        return {};
    probe.close();

    QProcess chromium;
    chromium.start(m_chromium,
                   {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-quic", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync",
                    "--host-resolver-rules=MAP * ~NOTFOUND", // no network at all
                    "--user-data-dir=" + probeDirectory.filePath("profile"),
                    "--allow-file-access-from-files", "--dump-dom",
                    QUrl::fromLocalFile(probe.fileName()).toString()});
    if (!chromium.waitForFinished(120'000)) {
        chromium.kill();
        qWarning("Chromium did not finish");
        return {};
    }
    const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
    const QRegularExpressionMatch match =
            QRegularExpression(R"re(data-result="([A-Za-z0-9+/=]*)")re").match(dom);
    if (!match.hasMatch()) {
        qWarning("no result from Chromium: %s", chromium.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(QByteArray::fromBase64(match.captured(1).toLatin1())).object();
}

void TestLinksInBrowser::everyLinkOpensItsFile()
{
    ScratchDirectory home;
    for (const QByteArray &name : hostileNames)
        MakeFileWith(name, "content of " + name);
    FormDriver driver(home.path());
    driver.click("Button1");
    driver.click("go");
    QCOMPARE(driver.opened.size(), 1);
    QVERIFY(driver.errors.isEmpty());

    const QJsonObject result = loadInChromium(driver.opened.first().toString());
    QVERIFY2(!result.isEmpty(), "Chromium gave no result");

    // Nothing but the page's own elements: no name became markup or script.
    for (const QJsonValue tag : result["tags"].toArray())
        QVERIFY2(pageTags.contains(tag.toString()), qPrintable(tag.toString()));
    for (const QJsonValue attribute : result["attributes"].toArray())
        QVERIFY2(pageAttributes.contains(attribute.toString()), qPrintable(attribute.toString()));
    QCOMPARE(result["rows"].toInt(), hostileNames.size());
    QCOMPARE(result["headline"].toString(), QString::fromUtf8("Seitenüberschrift"));

    // No control or formatting character reaches the document: the page's
    // own line breaks are all it holds.
    char32_t previous = 0;
    for (const char32_t c : result["dom"].toString().toUcs4()) {
        QVERIFY2(c == '\n' || !NeedsVisibleSign(c, previous), qPrintable(QString::number(uint(c), 16)));
        previous = c;
    }

    // Each link leads to its own file, and shows its name.
    const QString directoryUrl = "file://" + QString::fromUtf8(home.path()) + "/";
    QList<QByteArray> linked;
    QSet<QString> texts;
    for (const QJsonValue linkValue : result["links"].toArray()) {
        const QJsonObject link = linkValue.toObject();
        const QString href = link["href"].toString();
        QVERIFY2(href.startsWith(directoryUrl), qPrintable(href));
        const QByteArray name = QByteArray::fromPercentEncoding(href.mid(directoryUrl.size()).toLatin1());
        QVERIFY2(hostileNames.contains(name), qPrintable(href));
        QCOMPARE(link["text"].toString(), ExpectedText(name));
        texts << link["text"].toString();
        QCOMPARE(ReadWholeFile(name), "content of " + name);
        linked << name;
    }
    std::sort(linked.begin(), linked.end());
    QList<QByteArray> expected = hostileNames;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(linked, expected);
    QCOMPARE(texts.size(), hostileNames.size()); // no two read alike
    QVERIFY(texts.contains(QString::fromUtf8("Präsentation März.pdf")));
}

void TestLinksInBrowser::readsAsWrittenWhateverTheServerDeclares_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("no charset") << QByteArray("text/html");
    QTest::newRow("utf-8, as most servers send") << QByteArray("text/html; charset=utf-8");
    QTest::newRow("windows-1252") << QByteArray("text/html; charset=windows-1252");
    QTest::newRow("iso-8859-1, as the page says") << QByteArray("text/html; charset=iso-8859-1");
}

// A page with umlauts, a dash, a euro sign and an emoji in its headline,
// subline and names, served over HTTP with each charset: the browser shows
// the texts as typed and each name as the lists show it.
void TestLinksInBrowser::readsAsWrittenWhateverTheServerDeclares()
{
    QFETCH(QByteArray, contentType);
    ScratchDirectory home;
    const QList<QByteArray> names{"Br\xC3\xB6tchen.jpg", "Pr\xE4sentation.pdf", "\xE2\x82\xAC 5.txt",
                                  "\xF0\x9F\x98\x80.png"};
    for (const QByteArray &name : names)
        MakeFileWith(name, "x");
    FormDriver driver(home.path());
    driver.child<QLineEdit>("headline")->setText(QString::fromUtf8("Grüße aus Köln"));
    driver.child<QPlainTextEdit>("subline")->setPlainText(QString::fromUtf8("Schöne Tage — 5 € 😀"));
    driver.click("Button1");
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());
    const QByteArray page = ReadWholeFile("index.html");
    QVERIFY(std::all_of(page.begin(), page.end(), [](char c) { return uchar(c) < 0x80; }));

    // A server of this test's own on this machine, which serves the page
    // with the type given, and the probe beside it that reports its texts.
    const QByteArray probe = R"(<!DOCTYPE html><html><body><iframe id="page" src="/index.html"></iframe>
<script>
document.getElementById('page').addEventListener('load', () => {
  const doc = document.getElementById('page').contentDocument;
  const texts = {
    headline: doc.querySelector('font[size="6"]').textContent,
    subline: doc.querySelectorAll('p')[2].textContent,
    links: [...doc.querySelectorAll('a')].map(a => a.textContent),
  };
  document.body.setAttribute('data-texts', btoa(unescape(encodeURIComponent(JSON.stringify(texts)))));
});
</script></body></html>)";
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listening >= 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(listening, 16) == 0);
    QVERIFY(::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    std::atomic<bool> stop = false;
    std::thread server([&] {
        while (!stop) {
            pollfd ready{listening, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            char request[4096];
            const ssize_t read = ::recv(client, request, sizeof request - 1, 0);
            const QByteArray asked = QByteArray(request, qMax<ssize_t>(read, 0)).split(' ').value(1);
            const bool isPage = asked == "/index.html";
            const QByteArray body = isPage ? page : asked == "/probe.html" ? probe : QByteArray("gone");
            const QByteArray status = isPage || asked == "/probe.html" ? "200 OK" : "404 Not Found";
            const QByteArray answer = "HTTP/1.0 " + status + "\r\nContent-Type: "
                    + (isPage ? contentType : QByteArray("text/html; charset=utf-8"))
                    + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            for (qsizetype sent = 0; sent < answer.size();) {
                const ssize_t now = ::send(client, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
                if (now <= 0)
                    break;
                sent += now;
            }
            ::close(client);
        }
    });
    const auto stopServer = qScopeGuard([&] {
        stop = true;
        server.join();
        ::close(listening);
    });
    QTemporaryDir profile;
    const QString dom = domOf(QStringLiteral("http://127.0.0.1:%1/probe.html").arg(ntohs(address.sin_port)),
                              profile.filePath("profile"));
    const QRegularExpressionMatch match = QRegularExpression(R"re(data-texts="([A-Za-z0-9+/=]*)")re").match(dom);
    QVERIFY2(match.hasMatch(), qPrintable(dom));
    const QJsonObject texts = QJsonDocument::fromJson(QByteArray::fromBase64(match.captured(1).toLatin1())).object();

    QCOMPARE(texts["headline"].toString(), QString::fromUtf8("Grüße aus Köln"));
    QCOMPARE(texts["subline"].toString(), QString::fromUtf8("Schöne Tage — 5 € 😀"));
    QStringList links;
    for (const QJsonValue link : texts["links"].toArray())
        links << link.toString();
    // As "Ausgewählte Dateien" shows them, in the page's order.
    QCOMPARE(links, driver.shown("auswahl"));
    QVERIFY(links.contains(QString::fromUtf8("Präsentation.pdf")));
    QVERIFY(links.contains(QString::fromUtf8("€ 5.txt")));
}

QTEST_MAIN(TestLinksInBrowser)
#include "tst_linksinbrowser.moc"
