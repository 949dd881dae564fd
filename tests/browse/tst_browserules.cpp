// The small rules of the file browser: chosen files, paths and volumes.

#include "chosenfiles.h"
#include "directorypath.h"
#include "namecollation.h"
#include "namedecoding.h"
#include "volumes.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

// Small rules are checked from tables, while sorting is checked against orders worked out another
// way. A slot ending in _data fills rows, and Qt Test then runs the slot of the same name once per
// row, which fetches the columns by name. The sorting tests set SortForDisplay against Qt's
// collator, against names inserted one at a time and against a plain sort by keys. Their names are
// pieced together from fixed seeds, so a failing list comes out the same on the next run. The
// class has no fields, so no test depends on another having run.
class TestBrowseRules : public QObject
{
    Q_OBJECT

private slots:
    void chosenFiles_data();
    void chosenFiles();
    void normalizedPath_data();
    void normalizedPath();
    void pathChain_data();
    void pathChain();
    void browsableVolume_data();
    void browsableVolume();
    void volumeOf_data();
    void volumeOf();
    void theRootIsAlwaysAVolume();
    void displayOrderIsQtsCollation();
    void namesPlacedOneByOne();
    void aLongListSortsAsItsKeysDo();
    void numbersByValue_data();
    void numbersByValue();
};

void TestBrowseRules::chosenFiles_data()
{
    // The types given here must match those in QFETCH exactly, or the fetch fails at run time.
    // names and selected run side by side: the flag at an index belongs to the name at that index.
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QList<bool>>("selected");
    QTest::addColumn<QList<QByteArray>>("chosen");

    QTest::newRow("nothing selected") << QList<QByteArray>{"a", "b"} << QList<bool>{false, false}
                                      << QList<QByteArray>{};
    QTest::newRow("selected, in list order")
            << QList<QByteArray>{"a", "b", "c", "d"} << QList<bool>{true, false, true, true}
            << QList<QByteArray>{"a", "c", "d"};
    // All three names are selected, yet two come back: index.html is dropped although its flag is
    // true.
    QTest::newRow("the page itself is left out")
            << QList<QByteArray>{"a", "index.html", "z"} << QList<bool>{true, true, true}
            << QList<QByteArray>{"a", "z"};
    QTest::newRow("only the page") << QList<QByteArray>{"index.html"} << QList<bool>{true}
                                   << QList<QByteArray>{};
    // The page is recognised by its exact bytes. A capital letter, a missing last letter or a
    // trailing space makes another name, which is kept.
    QTest::newRow("other case is another file")
            << QList<QByteArray>{"Index.html", "INDEX.HTML", "index.htm", "index.html "}
            << QList<bool>{true, true, true, true}
            << QList<QByteArray>{"Index.html", "INDEX.HTML", "index.htm", "index.html "};
    QTest::newRow("empty list") << QList<QByteArray>{} << QList<bool>{} << QList<QByteArray>{};
}

void TestBrowseRules::chosenFiles()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(QList<bool>, selected);
    QFETCH(QList<QByteArray>, chosen);
    QCOMPARE(CollectChosenFiles(names, selected), chosen);
}

void TestBrowseRules::normalizedPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("normalized");

    QTest::newRow("root") << QByteArray("/") << QByteArray("/");
    QTest::newRow("plain") << QByteArray("/home/anna") << QByteArray("/home/anna");
    QTest::newRow("trailing slash") << QByteArray("/home/anna/") << QByteArray("/home/anna");
    QTest::newRow("repeated slashes") << QByteArray("//home///anna") << QByteArray("/home/anna");
    // The single dot drops out and the double dot takes "anna" with it, which leaves /home and
    // bert.
    QTest::newRow("dots") << QByteArray("/home/./anna/../bert") << QByteArray("/home/bert");
    // Going up from the root stays at the root, so surplus double dots vanish instead of failing.
    QTest::newRow("above the root") << QByteArray("/../..") << QByteArray("/");
    // Paths are bytes, not text: 0xFF can't occur in UTF-8 and must come through unchanged.
    QTest::newRow("raw bytes") << QByteArray("/d\xFF/x") << QByteArray("/d\xFF/x");
}

void TestBrowseRules::normalizedPath()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, normalized);
    QCOMPARE(NormalizedPath(path), normalized);
}

void TestBrowseRules::pathChain_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QList<QByteArray>>("chain");
    QTest::addColumn<QByteArray>("lastPart");

    // The root is the one path whose last part is a slash; its chain is just itself, not an empty
    // list.
    QTest::newRow("root") << QByteArray("/") << QList<QByteArray>{"/"} << QByteArray("/");
    QTest::newRow("one down") << QByteArray("/home") << QList<QByteArray>{"/", "/home"}
                              << QByteArray("home");
    // The chain runs from the root down to the path itself, and each entry is a full path. Three
    // names therefore give four entries.
    QTest::newRow("three down") << QByteArray("/home/anna/Bilder")
                                << QList<QByteArray>{"/", "/home", "/home/anna", "/home/anna/Bilder"}
                                << QByteArray("Bilder");
}

void TestBrowseRules::pathChain()
{
    QFETCH(QByteArray, path);
    QFETCH(QList<QByteArray>, chain);
    QFETCH(QByteArray, lastPart);
    QCOMPARE(PathChain(path), chain);
    QCOMPARE(LastPathPart(path), lastPart);
}

void TestBrowseRules::browsableVolume_data()
{
    QTest::addColumn<QByteArray>("mountPoint");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("browsable");

    QTest::newRow("root") << QByteArray("/") << QByteArray("ext4") << true;
    // The root is offered whatever file system it has, so an overlay passes here.
    QTest::newRow("root in a container") << QByteArray("/") << QByteArray("overlay") << true;
    QTest::newRow("separate home") << QByteArray("/home") << QByteArray("btrfs") << true;
    QTest::newRow("USB stick") << QByteArray("/media/anna/STICK") << QByteArray("vfat") << true;
    QTest::newRow("USB stick, udisks") << QByteArray("/run/media/anna/STICK") << QByteArray("exfat")
                                       << true;
    QTest::newRow("network share") << QByteArray("/mnt/nas") << QByteArray("nfs4") << true;
    QTest::newRow("proc") << QByteArray("/proc") << QByteArray("proc") << false;
    QTest::newRow("sysfs") << QByteArray("/sys") << QByteArray("sysfs") << false;
    QTest::newRow("cgroup") << QByteArray("/sys/fs/cgroup") << QByteArray("cgroup2") << false;
    QTest::newRow("system tmpfs") << QByteArray("/run/user/1000") << QByteArray("tmpfs") << false;
    QTest::newRow("shared memory") << QByteArray("/dev/shm") << QByteArray("tmpfs") << false;
    // The type alone doesn't decide: vfat passes for the stick under /media and is refused here
    // because of where it is mounted.
    QTest::newRow("boot partition") << QByteArray("/boot/efi") << QByteArray("vfat") << false;
    QTest::newRow("snap") << QByteArray("/snap/core/1") << QByteArray("squashfs") << false;
    // "/devices" begins with the bytes of "/dev". A system directory must match as a whole path
    // part, not as a bare prefix.
    QTest::newRow("a name like a system one") << QByteArray("/devices") << QByteArray("ext4")
                                              << true;
}

void TestBrowseRules::browsableVolume()
{
    QFETCH(QByteArray, mountPoint);
    QFETCH(QByteArray, type);
    QFETCH(bool, browsable);
    QCOMPARE(IsBrowsableVolume(mountPoint, type), browsable);
}

void TestBrowseRules::volumeOf_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("volume");

    QTest::newRow("on the root") << QByteArray("/etc/x") << QByteArray("/");
    QTest::newRow("the root itself") << QByteArray("/") << QByteArray("/");
    QTest::newRow("a mount point itself") << QByteArray("/home") << QByteArray("/home");
    QTest::newRow("below a mount") << QByteArray("/home/anna") << QByteArray("/home");
    // Three of the volumes lie above this path: /, /home and /home/anna/nas. The longest one wins,
    // whatever its place in the list.
    QTest::newRow("the deepest mount") << QByteArray("/home/anna/nas/x")
                                       << QByteArray("/home/anna/nas");
    // "/homework" starts with the bytes of "/home", but the next byte is no slash, so it belongs
    // to the root volume.
    QTest::newRow("a name that only starts alike") << QByteArray("/homework") << QByteArray("/");
}

void TestBrowseRules::volumeOf()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, volume);
    // The volumes are given here rather than read from the system, so the result doesn't hang on
    // what the machine has mounted.
    QCOMPARE(VolumeOf(path, {"/", "/home", "/home/anna/nas"}), volume);
}

void TestBrowseRules::theRootIsAlwaysAVolume()
{
    // This reads the real mounts of the machine running the test, so the checks name just the root
    // and two system mounts, and no volume that might be absent elsewhere.
    const QList<QByteArray> volumes = BrowsableVolumes();
    QVERIFY(volumes.contains("/"));
    QVERIFY(!volumes.contains("/proc"));
    QVERIFY(!volumes.contains("/sys"));
}

void TestBrowseRules::displayOrderIsQtsCollation()
{
    // Some literals are split in two, such as the one ending in "a" after 0xA9. A hex escape takes
    // in all hex digits that follow it, so an unsplit "a", "e" or "b" would become part of the
    // number.
    QList<QByteArray> names{"b", "B", "a", "A", "\xC3\xA4", "\xC3\x84rger", "Zebra", "zz", "10", "9",
                            "Bild 2", "Bild 10", "v1.10", "v1.9", "007", "7", "x01y2", "x1y10",
                            "_x", "-y", "x.txt", "x_txt", "\xC3\xA9" "a", "eb", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                            "bad\xFF", "bad\xFE", "", " space", "Stra\xC3\x9F" "e", "strasse",
                            "\xEF\xBB\xBF" "bom", "bom"};
    // And many more, pieced from letters of several scripts and bytes that
    // are not UTF-8, so that most of them share their beginnings.
    const QList<QByteArray> pieces{"a", "B", "\xC3\xA4", "\xC3\x84", "\xC3\x9F", " ", "-", "1", "\xD0\x96",
                                   "0", "9", "12", ".",
                                   "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xE2\x80\xAE"};
    QRandomGenerator random(1215);
    for (int i = 0; i < 3000; ++i) {
        QByteArray name;
        // The upper bound is excluded, so a name has one to seven pieces. With so few pieces the
        // same name can come up twice, and the sort has to cope with duplicates.
        for (int length = random.bounded(1, 8); length > 0; --length)
            name += pieces.at(random.bounded(pieces.size()));
        names << name;
    }
    std::reverse(names.begin(), names.end());
    QList<QByteArray> sorted = names;
    SortForDisplay(sorted);

    // The order Qt's own collator gives, case-insensitive and numeric, in
    // the same locale, for the names as the lists show them; names it finds
    // alike go by their bytes.
    QLocale locale = QLocale::system();
    // In the C locale the collator doesn't follow the rules of a language, so English stands in.
    // Otherwise the expected order would change with the environment the test is started from.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // The bytes decide where the collator sees no difference, so two names tie just when they are
    // identical. That leaves one possible result, and the two sorts can be compared entry by entry
    // although std::sort isn't stable.
    std::sort(names.begin(), names.end(), [&collator](const QByteArray &a, const QByteArray &b) {
        const int order = collator.compare(DecodeName(a), DecodeName(b));
        return order != 0 ? order < 0 : a < b;
    });
    QCOMPARE(sorted, names);
    // 0x41 sorts before 0x61, so "A" comes directly before the first "a". "A" occurs once, as no
    // piece contains it.
    QVERIFY(sorted.indexOf("A") + 1 == sorted.indexOf("a")); // case alone: bytes decide
}

// A name placed into a sorted list lands where a sort of the whole list
// puts it, and is found there; one not in the list is not.
void TestBrowseRules::namesPlacedOneByOne()
{
    const QList<QByteArray> pieces{"a", "B", "\xC3\xA4", "\xC3\x84", "\xC3\x9F", " ", "-", "1", "\xD0\x96",
                                   "0", "9", "12", ".", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xFF",
                                   "\xC3", "\xE2\x80\xAE"};
    QRandomGenerator random(1217);
    QList<QByteArray> names{"A", "a", "Bild 2", "Bild 10", "bad\xFF", "bad\xFE", "track 01", "track 1"};
    for (int i = 0; i < 2000; ++i) {
        QByteArray name;
        for (int length = random.bounded(1, 8); length > 0; --length)
            name += pieces.at(random.bounded(pieces.size()));
        // Duplicates are left out because the loop below expects each name to be absent before it
        // is placed, and the last loop expects each name at exactly one row.
        if (!names.contains(name))
            names << name;
    }
    const NameCollation collation;
    QList<QByteArray> placed;
    for (const QByteArray &name : std::as_const(names)) {
        // The first pass searches an empty list, which must also answer -1. The check comes before
        // the insertion, as afterwards the name would be found.
        QCOMPARE(collation.rowOf(placed, name), -1);
        // placeOf gives the index at which insert keeps the list sorted. Each pass relies on the
        // order left by the one before, so a single wrong place would upset the later ones too.
        placed.insert(collation.placeOf(placed, name), name);
    }
    QList<QByteArray> sorted = names;
    SortForDisplay(sorted);
    QCOMPARE(placed, sorted);
    // The names are distinct, so rowOf has to give the very row the name was taken from, also for
    // pairs like "track 01" and "track 1" that differ just in their bytes.
    for (qsizetype row = 0; row < sorted.size(); ++row)
        QCOMPARE(collation.rowOf(sorted, sorted.at(row)), row);
}

// A list long enough to be sorted in runs side by side, which are then
// merged, ends in the order of its names' keys, compared one pair at a time.
void TestBrowseRules::aLongListSortsAsItsKeysDo()
{
    const QList<QByteArray> pieces{"a", "B", "\xC3\xA4", "\xC3\x84", "\xC3\x9F", " ", "-", "1", "\xD0\x96",
                                   "0", "9", "12", ".", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xFF",
                                   "\xC3", "\xE2\x80\xAE", "Bericht ", "IMG_"};
    QRandomGenerator random(1218);
    QList<QByteArray> names;
    // Much longer than the lists above, so that the sort takes the path described there. Each name
    // has one to nine pieces.
    for (int i = 0; i < 70000; ++i) {
        QByteArray name;
        for (int length = random.bounded(1, 10); length > 0; --length)
            name += pieces.at(random.bounded(pieces.size()));
        names << name;
    }
    QList<QByteArray> sorted = names;
    SortForDisplay(sorted);

    const NameCollation collation;
    // Each key is worked out once and kept beside its name. The name must travel along, since less
    // takes both.
    std::vector<std::pair<std::string, QByteArray>> keyed;
    for (const QByteArray &name : std::as_const(names))
        keyed.emplace_back(collation.keyOf(name), name);
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return NameCollation::less(a.first, a.second, b.first, b.second);
    });
    QList<QByteArray> expected;
    for (const auto &[key, name] : keyed)
        expected << name;
    // The lengths are compared first, so a name lost or doubled in merging shows up as two plain
    // numbers.
    QCOMPARE(sorted.size(), expected.size());
    QCOMPARE(sorted, expected);
}

void TestBrowseRules::numbersByValue_data()
{
    QTest::addColumn<QList<QByteArray>>("ordered");

    // By bytes "Bild 10" would come before "Bild 2", because 1 is less than 2. The whole run of
    // digits has to be read as one number.
    QTest::newRow("at the end") << QList<QByteArray>{"Bild 1", "Bild 2", "Bild 10", "Bild 100"};
    QTest::newRow("at the start") << QList<QByteArray>{"1 Anfang", "2 Anfang", "10 Anfang", "Anfang"};
    QTest::newRow("in the middle") << QList<QByteArray>{"Urlaub 2026 (1).jpg", "Urlaub 2026 (2).jpg",
                                                        "Urlaub 2026 (10).jpg", "Urlaub 2026 (300).jpg"};
    // Each run of digits counts by itself: v1.9 and v1.10 share the 1, then 9 is less than 10.
    // Read as decimal fractions they would come the other way round.
    QTest::newRow("several numbers") << QList<QByteArray>{"v1.9", "v1.10", "v2.0", "v10.1"};
    // Leading zeros do not count; names of equal value go by their bytes.
    QTest::newRow("leading zeros") << QList<QByteArray>{"track 01", "track 1", "track 002", "track 03",
                                                        "track 10"};
    // Numbers weigh more than accents and case: 2, 10 and 11 order the first three names, although
    // their first letters differ in umlaut or case.
    QTest::newRow("umlauts and case")
            << QList<QByteArray>{"\xC3\xA4rger 2", "\xC3\x84rger 10", "Arger 11", "bild 9", "Bild 10"};
}

// In whatever order they come, the names end in the order given.
void TestBrowseRules::numbersByValue()
{
    QFETCH(QList<QByteArray>, ordered);
    QList<QByteArray> names = ordered;
    std::reverse(names.begin(), names.end());
    SortForDisplay(names);
    QCOMPARE(names, ordered);
    // A second start order, with the first name moved to the end: 1, 2, 10, 100 becomes 2, 10,
    // 100, 1. A row must hold at least one name for this step.
    std::rotate(names.begin(), names.begin() + 1, names.end());
    SortForDisplay(names);
    QCOMPARE(names, ordered);
}

// The tests need no application object. The moc output is included below because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(TestBrowseRules)
#include "tst_browserules.moc"
