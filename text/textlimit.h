#pragma once

#include <QLocale>
#include <QString>

// The longest headline or subline the window takes, in characters. A line
// edit lays out its whole line on every key press: at a million characters
// each press takes over half a second, at ten million a paste never ends.
// At this length a press takes a few dozen milliseconds, and no page needs
// more.
inline constexpr qsizetype longestPageText = 100'000;

// Whether a text of `length` characters, with `replaced` of them replaced
// by `inserted` new ones, stays within longestPageText.
constexpr bool FitsTextLimit(qsizetype length, qsizetype replaced, qsizetype inserted)
{
    return length - replaced <= longestPageText - inserted;
}

// What the user is told where a paste or a key press would make the text
// in the field captioned `field` too long; the text is left as it was.
inline QString TextTooLongNotice(const QString &field)
{
    return QStringLiteral("Der Text in „%1“ kann höchstens %2 Zeichen lang sein; "
                          "die Eingabe wurde nicht übernommen")
            .arg(field, QLocale(QLocale::German).toString(qlonglong(longestPageText)));
}
