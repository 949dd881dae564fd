#pragma once

// How text gets into the page. The page declares iso-8859-1, but a web
// server may declare a charset of its own (utf-8, most of them), which a
// browser takes over the page's: so every character outside ASCII is
// written as a decimal character reference, which means the same whatever
// charset is declared, and the page is plain ASCII, which is ISO-8859-1 as
// it says.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

class PageCursor;

// The form of a page's text: every character outside ASCII a reference;
// or, as Pomadux wrote pages until January 2027, U+0080 to U+00FF as their
// single ISO-8859-1 byte, which a page read back may still be.
enum class PageForm { Ascii, Latin1 };

// Characters U+0000 to U+007F as their byte, every other as a decimal
// character reference ("ü" becomes "&#252;", "€" "&#8364;"; in the Latin-1
// form characters up to U+00FF as their byte). Markup in the text passes
// through: headline and subline may hold the user's own HTML.
QByteArray EncodePageText(QStringView text, PageForm form = PageForm::Ascii);

// A file name as the text of its link: read as the window shows it, UTF-8
// where it is and ISO-8859-1 elsewhere, with controls and format characters
// as visible signs, so the text reads as the name is stored and stays on
// one line; & < > " escaped, then encoded as page text.
QByteArray LinkText(QByteArrayView name, PageForm form = PageForm::Ascii);
void PutLinkText(PageCursor &out, QByteArrayView name, PageForm form = PageForm::Ascii);
// At most 14 bytes for each byte of the name: "&lt;U+0085&gt;" for a C1
// byte that is not UTF-8.
constexpr qsizetype LinkTextRoom(QByteArrayView name) { return 14 * name.size(); }

// A file name as the value of a double-quoted href that names exactly that
// file next to the page: its raw bytes as they are, but for what a browser
// would read otherwise, percent-encoded: control bytes, bytes from 0x80 up,
// " # % / < > ? \, a space at either end (browsers strip those), and a
// ":" that would make the name's start a scheme ("mailto:x", "C:x"). "&" is
// written "&amp;".
QByteArray LinkTarget(QByteArrayView name);
void PutLinkTarget(PageCursor &out, QByteArrayView name);
// "&amp;" is the longest a byte becomes.
constexpr qsizetype LinkTargetRoom(QByteArrayView name) { return 5 * name.size(); }
