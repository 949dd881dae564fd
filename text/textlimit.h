#pragma once

// What the headline and the subline take: at most longestPageText
// characters, and no control character that the page must not get. Input
// that breaks either rule is refused whole, with a notice; nothing is cut.

#include "wording.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>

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

// A control character that the page must not get: NUL and the other C0
// controls but tab, line feed and carriage return, DEL and the C1 controls.
// Written into the page as typed, a browser shows U+0085 as "…", and most
// programs take a NUL for the end of the text.
constexpr bool IsRefusedControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u <= 0x9F);
}

inline bool HoldsRefusedControl(QStringView text)
{
    return std::any_of(text.begin(), text.end(), IsRefusedControl);
}

// Why input was refused.
enum class TextRefusal { TooLong, ControlCharacter };

// The two texts of a page, by the captions of their fields.
enum class PageTextField { Headline, Subline };

inline QString PageTextCaption(PageTextField field)
{
    return field == PageTextField::Headline ? QStringLiteral("Headline") : QStringLiteral("Subline");
}

// Why a text is refused whole, if it is: too long, or holding a control
// character that the page must not get.
inline std::optional<TextRefusal> RefusalOf(QStringView text)
{
    if (text.size() > longestPageText)
        return TextRefusal::TooLong;
    if (HoldsRefusedControl(text))
        return TextRefusal::ControlCharacter;
    return std::nullopt;
}

// What the user is told where input in the field captioned `field` was
// refused; the text is left as it was.
inline QString TextRefusedNotice(const QString &field, TextRefusal why)
{
    if (why == TextRefusal::ControlCharacter)
        return QStringLiteral("Der Text in „%1“ darf keine Steuerzeichen enthalten (außer Tabulator "
                              "und Zeilenumbruch); die Eingabe wurde nicht übernommen")
                .arg(field);
    return QStringLiteral("Der Text in „%1“ kann höchstens %2 Zeichen lang sein; "
                          "die Eingabe wurde nicht übernommen")
            .arg(field, Counted(longestPageText));
}
