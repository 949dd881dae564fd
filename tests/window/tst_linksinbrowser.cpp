// Every link of a page made through the window, for files with hostile
// names, checked in a real browser: headless Chromium loads index.html from
// disk and reports what it made of each link.

#include "cannotrunhere.h"
#include "formdriver.h"
#include "scratchdirectory.h"
#include "visibletext.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

private:
    QJsonObject loadInChromium(const QString &pageUrl);

    QString m_chromium;
};

void TestLinksInBrowser::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable("chromium");
    if (m_chromium.isEmpty())
        CANNOT_RUN_HERE("Chromium is not installed (Debian package chromium, which the test "
                        "command installs): links are not checked in a browser");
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

QTEST_MAIN(TestLinksInBrowser)
#include "tst_linksinbrowser.moc"
