/*
 * Replaces on a copy of the text, and shifts caret positions by the number of line breaks before
 * them.
 */
#include "linebreaks.h"

#include <QStringView>

QString LfFromDocument(const QString &documentText)
{
    return QString(documentText)
            .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
            .replace(QChar::LineSeparator, QLatin1Char('\n'));
}

QString WithCrLf(const QString &lfText)
{
    return QString(lfText).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString WithLf(const QString &crLfText)
{
    return QString(crLfText).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

qsizetype CrLfPosition(const QString &lfText, qsizetype lfPosition)
{
    // In "a\nb", position 2 has one line feed before it and becomes 3.
    return lfPosition + QStringView(lfText).left(lfPosition).count(QLatin1Char('\n'));
}

qsizetype LfPosition(const QString &crLfText, qsizetype crLfPosition)
{
    // Positions 2 and 3 of "a\r\nb" both give 2.
    return crLfPosition - QStringView(crLfText).left(crLfPosition).count(QLatin1String("\r\n"));
}
