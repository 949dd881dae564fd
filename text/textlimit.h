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
enum class TextRefusal { TooLong, ControlCharacter, LineBreak };

// The two texts of a page, by the captions of their fields.
enum class PageTextField { Headline, Subline };

inline QString PageTextCaption(PageTextField field)
{
    return field == PageTextField::Headline ? QStringLiteral("Headline") : QStringLiteral("Subline");
}

// Whether `text` holds a line break its field would not keep as it is. The
// headline is one line: it takes none (a line feed or carriage return would
// reach the page as a bare one, where every line ends in CR LF). The
// subline keeps its line breaks as line feeds, and its document takes a
// carriage return, a line or paragraph separator (U+2028, U+2029) and its
// own frame marks (U+FDD0, U+FDD1) for line breaks of its own.
inline bool BreaksLineIn(PageTextField field, QStringView text)
{
    return std::any_of(text.begin(), text.end(), [field](QChar c) {
        const char16_t u = c.unicode();
        const bool separator = u == u'\r' || u == 0x2028 || u == 0x2029;
        return field == PageTextField::Headline ? separator || u == u'\n'
                                                : separator || u == 0xFDD0 || u == 0xFDD1;
    });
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

// The same for the text of `field` as a Go takes it (the subline's line
// breaks line feeds): what its field would not keep is refused too, so that
// every page written gives back its texts as they were.
inline std::optional<TextRefusal> RefusalOf(QStringView text, PageTextField field)
{
    if (std::optional<TextRefusal> why = RefusalOf(text))
        return why;
    if (BreaksLineIn(field, text))
        return TextRefusal::LineBreak;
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
    if (why == TextRefusal::LineBreak && field == PageTextCaption(PageTextField::Headline))
        return QStringLiteral("Der Text in „%1“ ist eine Zeile und darf keinen Zeilenumbruch "
                              "enthalten; die Eingabe wurde nicht übernommen")
                .arg(field);
    if (why == TextRefusal::LineBreak)
        return QStringLiteral("Der Text in „%1“ darf Zeilen nur mit einem Zeilenumbruch trennen, "
                              "nicht mit einem Wagenrücklauf allein oder mit U+2028, U+2029, "
                              "U+FDD0 oder U+FDD1; die Eingabe wurde nicht übernommen")
                .arg(field);
    return QStringLiteral("Der Text in „%1“ kann höchstens %2 Zeichen lang sein; "
                          "die Eingabe wurde nicht übernommen")
            .arg(field, Counted(longestPageText));
}
