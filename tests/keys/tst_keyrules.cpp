// Where Enter goes, by what has the focus, whether "Go!" can be pressed
// and the modifiers held; and the file managers' keys in the directory list.

#include "keyrules.h"

#include <QTest>

// Holds the key rules to tables of cases. Each method ending in _data declares typed columns and
// fills named rows, and Qt Test then runs the method without that ending once per row, which
// fetches the columns and makes one comparison. The enums are declared as metatypes so that they
// can travel as column values. Nothing is shared between rows, so a case can be added or moved
// freely.
Q_DECLARE_METATYPE(FocusRole)
Q_DECLARE_METATYPE(EnterTarget)
Q_DECLARE_METATYPE(DirectoryKey)

class TestKeyRules : public QObject
{
    Q_OBJECT

private slots:
    void enter_data();
    void enter();
    void enterKeys();
    void directoryKeys_data();
    void directoryKeys();
};

void TestKeyRules::enter_data()
{
    // Each row below must stream its values in this order and with exactly these types. A wrong
    // type still compiles and is only caught when the test runs.
    QTest::addColumn<FocusRole>("focus");
    QTest::addColumn<bool>("goEnabled");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<EnterTarget>("target");

    // Typed as the flag set on purpose: a bare Qt::NoModifier is a single enumerator and would not
    // match the column's type.
    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    QTest::newRow("elsewhere: Go") << FocusRole::Other << true << plain << EnterTarget::Go;
    // The window asks whether "Go!" can be pressed before it presses it.
    QTest::newRow("elsewhere, Go disabled: still the window's")
            << FocusRole::Other << false << plain << EnterTarget::Go;
    // Qt reports the keypad's Enter with KeypadModifier set, so that flag must not count as a
    // modifier held by the user.
    QTest::newRow("keypad Enter") << FocusRole::Other << true
                                  << Qt::KeyboardModifiers(Qt::KeypadModifier) << EnterTarget::Go;
    QTest::newRow("Shift+Enter elsewhere") << FocusRole::Other << true
                                           << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                           << EnterTarget::FocusedControl;
    QTest::newRow("Ctrl+Enter elsewhere") << FocusRole::Other << true
                                          << Qt::KeyboardModifiers(Qt::ControlModifier)
                                          << EnterTarget::FocusedControl;
    // Only the keypad flag may be left out of account: Alt remains, and Enter stays with the
    // focused control.
    QTest::newRow("Alt+keypad Enter elsewhere")
            << FocusRole::Other << true << (Qt::AltModifier | Qt::KeypadModifier)
            << EnterTarget::FocusedControl;
    QTest::newRow("another button clicks itself")
            << FocusRole::OtherButton << true << plain << EnterTarget::FocusedControl;
    QTest::newRow("the subline breaks the line")
            << FocusRole::Subline << true << plain << EnterTarget::FocusedControl;
    QTest::newRow("directory list, Go enabled: Go")
            << FocusRole::DirectoryList << true << plain << EnterTarget::Go;
    // The list is the one role here whose answer turns on goEnabled: true gives Go, false opens
    // the entry.
    QTest::newRow("directory list, Go disabled: opens the entry")
            << FocusRole::DirectoryList << false << plain << EnterTarget::DirectoryEntry;
    // Go is disabled here too, yet Shift wins: held modifiers have to be considered before the
    // list's own rule.
    QTest::newRow("directory list, Shift+Enter: the list's")
            << FocusRole::DirectoryList << false << Qt::KeyboardModifiers(Qt::ShiftModifier)
            << EnterTarget::FocusedControl;
}

void TestKeyRules::enter()
{
    QFETCH(FocusRole, focus);
    QFETCH(bool, goEnabled);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(EnterTarget, target);

    QCOMPARE(WhereEnterGoes(focus, goEnabled, modifiers), target);
}

void TestKeyRules::enterKeys()
{
    // Qt has two codes, Key_Return for the main key and Key_Enter for the keypad, and both must
    // count.
    QVERIFY(IsEnterKey(Qt::Key_Return));
    QVERIFY(IsEnterKey(Qt::Key_Enter));
    QVERIFY(!IsEnterKey(Qt::Key_Space));
    QVERIFY(!IsEnterKey(Qt::Key_Right));
}

void TestKeyRules::directoryKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<DirectoryKey>("meaning");

    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    QTest::newRow("Right") << int(Qt::Key_Right) << plain << DirectoryKey::OpenEntry;
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << alt << DirectoryKey::OpenEntry;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << plain << DirectoryKey::ParentEntry;
    QTest::newRow("Alt+Up") << int(Qt::Key_Up) << alt << DirectoryKey::ParentEntry;
    QTest::newRow("Down moves the cursor") << int(Qt::Key_Down) << plain << DirectoryKey::None;
    QTest::newRow("Up moves the cursor") << int(Qt::Key_Up) << plain << DirectoryKey::None;
    // Modifiers must match exactly: Right opens an entry only when bare, Down only with Alt.
    QTest::newRow("Shift+Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << DirectoryKey::None;
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace)
                                    << Qt::KeyboardModifiers(Qt::ControlModifier) << DirectoryKey::None;
    QTest::newRow("Alt+Right") << int(Qt::Key_Right) << alt << DirectoryKey::None;
    // Enter depends on the focus and on Go, which DirectoryKeyOf is not told, so it must leave
    // that key to WhereEnterGoes.
    QTest::newRow("Enter is no file manager's key") << int(Qt::Key_Return) << plain
                                                    << DirectoryKey::None;
}

void TestKeyRules::directoryKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(DirectoryKey, meaning);

    QCOMPARE(DirectoryKeyOf(key, modifiers), meaning);
}

QTEST_APPLESS_MAIN(TestKeyRules)
#include "tst_keyrules.moc"
