#pragma once

#include <QByteArray>
#include <QString>

// File names may hold characters that act instead of showing: control
// characters break lines or vanish, the bidirectional formatting characters
// reorder what follows them, so that "invoice_<U+202E>fdp.exe" reads
// "invoice_exe.pdf", and the other format characters (soft hyphen,
// zero-width space and joiners, byte-order mark, tags) and the line and
// paragraph separators vanish or break the line, so that two names read
// alike. People choose files by what they see, so every place that shows a
// name shows these as visible signs instead, in their stored order.

// True for C0 controls, DEL, C1 controls, every format character (Unicode
// category Cf) and U+2028 and U+2029.
bool NeedsVisibleSign(char32_t character);

// The sign shown in place of such a character: its symbol from the Control
// Pictures block for C0 controls and DEL ("␊" for a line feed), its code
// point as "<U+202E>" for the others.
QString VisibleSign(char32_t character);

// The text with every such character replaced by its sign.
QString VisibleText(const QString &text);

// A file name as the window shows it: read as DecodeName() does, UTF-8
// where it is and ISO-8859-1 elsewhere, with every character that needs
// one as its sign.
QString ShownName(const QByteArray &name);
