#pragma once

// How text gets into the page. The page declares iso-8859-1, so every byte
// we write must mean in that charset what the user meant.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

class PageCursor;

// Characters U+0000 to U+00FF as their single byte, every other character
// as a decimal character reference ("€" becomes "&#8364;"). Markup in the
// text passes through: headline and subline may hold the user's own HTML.
QByteArray EncodePageText(QStringView text);

// A file name as the text of its link: decoded as UTF-8 (bytes that are not
// UTF-8 show as U+FFFD), with controls and bidirectional formatting shown as
// visible signs, so the text reads as the name is stored and stays on one
// line, & < > " escaped, then encoded as page text.
QByteArray LinkText(QByteArrayView name);
void PutLinkText(PageCursor &out, QByteArrayView name);
// At most 8 bytes for each byte of the name: "&#65533;" for one that is not
// UTF-8, "&#9226;" for a line feed.
constexpr qsizetype LinkTextRoom(QByteArrayView name) { return 8 * name.size(); }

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
