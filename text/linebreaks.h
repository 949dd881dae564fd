#pragma once

// The subline is edited with a line feed per line break, as Qt's text
// fields keep it, but the page takes CR LF. These convert the text and
// caret positions between the two forms; in the CR LF form a line break
// counts two characters.

#include <QString>

QString WithCrLf(const QString &lfText);
QString WithLf(const QString &crLfText);

qsizetype CrLfPosition(const QString &lfText, qsizetype lfPosition);
qsizetype LfPosition(const QString &crLfText, qsizetype crLfPosition);
