#pragma once

#include <QByteArray>
#include <QString>

// File names may hold characters that act instead of showing: control
// characters break lines or vanish, the bidirectional formatting characters
// reorder what follows them, so that "invoice_<U+202E>fdp.exe" reads
// "invoice_exe.pdf", and the other format characters (soft hyphen,
// zero-width space and joiners, byte-order mark, tags), the other default-
// ignorable characters (the combining grapheme joiner, Hangul fillers,
// variation selectors) and the line and paragraph separators vanish or
// break the line, so that two names read alike. People choose files by
// what they see, so every place that shows a name shows these as visible
// signs instead, in their stored order.
//
// But for one kind: a variation selector right after a character it is
// made for changes how that character looks, and shows as that look, not
// as a sign: VS15 and VS16 (U+FE0E, U+FE0F) after an emoji, so that "❤️"
// stays a red heart; VS1 to VS14 (U+FE00 to U+FE0D) after a CJK ideograph
// or a mathematical symbol, and the ideographic variation selectors
// (U+E0100 to U+E01EF) after a CJK ideograph, as their variants are
// registered; the Mongolian free variation selectors after a Mongolian
// letter. Anywhere else (a selector after a letter, a second selector in a
// row) it is a sign. Unicode's own properties, from ICU, decide what is an
// emoji, an ideograph, a mathematical symbol and default-ignorable.

// True for C0 controls, DEL, C1 controls, every format character (Unicode
// category Cf), every other default-ignorable code point and U+2028 and
// U+2029, where `character` follows `previous` (0 at the start), but for a
// variation selector after a character it is made for.
bool NeedsVisibleSign(char32_t character, char32_t previous);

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
