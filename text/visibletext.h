#pragma once

#include <QByteArray>
#include <QString>

// File names may hold characters that act instead of showing: control
// characters break lines or vanish, and the bidirectional formatting
// characters reorder what follows them, so that "invoice_<U+202E>fdp.exe"
// reads "invoice_exe.pdf". People choose files by what they see, so every
// place that shows a name shows these as visible signs instead.

// True for C0 controls, DEL, C1 controls and the bidirectional formatting
// characters (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069).
bool NeedsVisibleSign(char32_t character);

// The sign shown in place of such a character: its symbol from the Control
// Pictures block for C0 controls and DEL ("␊" for a line feed), its code
// point as "<U+202E>" for the others.
QString VisibleSign(char32_t character);

// The text with every such character replaced by its sign.
QString VisibleText(const QString &text);

// A file name as the window shows it: decoded as UTF-8, bytes that are not
// UTF-8 as U+FFFD, and every character that needs one as its sign.
QString ShownName(const QByteArray &name);
