#pragma once

#include <QString>

struct TextWithCaret
{
    QString text;
    qsizetype caret = 0;

    friend bool operator==(const TextWithCaret &, const TextWithCaret &) = default;
};

// The subline after "Absatz": an HTML line break "<br />" and a CR LF
// inserted at `position` of the CR LF text, with the caret at the start of
// the new line, just after the CR LF. A position outside the text counts as
// its nearest end.
TextWithCaret InsertParagraphBreak(const QString &text, qsizetype position);

// "Absatz" on the subline as it is edited, in the line-feed form (see
// linebreaks.h) with the caret at `lfCaret`: InsertParagraphBreak() on its
// CR LF form, with text and caret given back in the line-feed form.
TextWithCaret InsertParagraphBreakInLfText(const QString &lfText, qsizetype lfCaret);
