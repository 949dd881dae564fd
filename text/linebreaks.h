#pragma once

// The subline is edited with a line feed per line break, as Qt's text
// fields keep it, but the page takes CR LF. These convert the text and
// caret positions between the two forms; in the CR LF form a line break
// counts two characters.

#include <QString>

// The text of the subline's document in the line-feed form: the document
// keeps a paragraph separator (U+2029) or a line separator (U+2028) for a
// line break instead.
QString LfFromDocument(const QString &documentText);

QString WithCrLf(const QString &lfText);
QString WithLf(const QString &crLfText);

qsizetype CrLfPosition(const QString &lfText, qsizetype lfPosition);
qsizetype LfPosition(const QString &crLfText, qsizetype crLfPosition);
