// The system's reasons for a failure read in German, whatever the locale
// says: under C.UTF-8 and en_US.UTF-8 the C library itself answers in
// English.

#include "cannotrunhere.h"
#include "systemreason.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <cstring>

// Checks that SystemReason gives a fixed German text for an errno value, with no help from the
// locale. Each data row pairs an error number with its text, and one test body runs that row under
// two locales in turn. It first makes sure that strerror says something else there, so a pass
// cannot come from a German C library. The locale directory is built and named in LOCPATH before
// the first row switches locale, and at the end the process goes back to "C".
class TestSystemReason : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void germanInEveryLocale_data();
    void germanInEveryLocale();

private:
    QTemporaryDir m_locales;
};

// en_US.UTF-8 is made for the test in a directory of its own (LOCPATH), so
// the machine's locales stay as they are.
void TestSystemReason::initTestCase()
{
    const int made = QProcess::execute(QStringLiteral("localedef"),
                                       {"-i", "en_US", "-f", "UTF-8",
                                        m_locales.filePath(QStringLiteral("en_US.UTF-8"))});
    // QProcess::execute gives -2 when the program cannot be started and -1 when it crashes, so a
    // machine without localedef ends up here too.
    if (made != 0 && made != 1) // 1: made, with warnings
        CANNOT_RUN_HERE("cannot make the locale en_US.UTF-8 (needs Debian's locales package)");
    // setlocale reads LOCPATH when it is called, so this must come before the loop in
    // germanInEveryLocale().
    qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
}

void TestSystemReason::cleanupTestCase()
{
    std::setlocale(LC_ALL, "C");
}

void TestSystemReason::germanInEveryLocale_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");

    QTest::newRow("EACCES") << EACCES << QString::fromUtf8("Keine Berechtigung");
    QTest::newRow("ENOENT") << ENOENT << QString::fromUtf8("Datei oder Verzeichnis nicht gefunden");
    QTest::newRow("ENOSPC") << ENOSPC
                            << QString::fromUtf8("Auf dem Gerät ist kein Speicherplatz mehr verfügbar");
    QTest::newRow("EROFS") << EROFS << QString::fromUtf8("Das Dateisystem ist nur lesbar");
    QTest::newRow("ELOOP") << ELOOP << QString::fromUtf8("Zu viele Ebenen aus symbolischen Links");
    QTest::newRow("EIO") << EIO << QString::fromUtf8("Eingabe-/Ausgabefehler");
    QTest::newRow("ENOTDIR") << ENOTDIR << QString::fromUtf8("Ist kein Verzeichnis");
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << QString::fromUtf8("Der Dateiname ist zu lang");
    QTest::newRow("ESTALE") << ESTALE << QString::fromUtf8("Veraltete Dateizugriffsnummer (file handle)");
    QTest::newRow("ENOTCONN") << ENOTCONN << QString::fromUtf8("Der Socket ist nicht verbunden");
    QTest::newRow("EPERM") << EPERM << QString::fromUtf8("Die Operation ist nicht erlaubt");
    // A number without a text of its own falls back to "Systemfehler" and the plain number,
    // without a thousands separator.
    QTest::newRow("not in the list") << 4095 << QString::fromUtf8("Systemfehler 4095");
}

void TestSystemReason::germanInEveryLocale()
{
    QFETCH(int, error);
    QFETCH(QString, reason);

    for (const char *locale : {"C.UTF-8", "en_US.UTF-8"}) {
        // setlocale returns null for a locale it cannot load and leaves the old one in force; the
        // row would then test the wrong locale, so it fails here and names the locale.
        QVERIFY2(std::setlocale(LC_ALL, locale), locale);
        const QString english = QString::fromLocal8Bit(std::strerror(error));
        QVERIFY2(english != reason, qPrintable(english)); // the locale is not German
        QCOMPARE(SystemReason(error), reason);
    }
}

QTEST_APPLESS_MAIN(TestSystemReason)
#include "tst_systemreason.moc"
