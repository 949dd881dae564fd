#pragma once

// File names are bytes. Most are UTF-8; names from old archives and other
// systems may be ISO-8859-1 or broken. A name is read as UTF-8 wherever its
// bytes are UTF-8, and every other byte as the ISO-8859-1 character it is
// (the page's own charset): "bad\xFE" reads "badþ", and no two names that
// differ in such bytes read alike. A byte-order mark is a character like
// any other, kept wherever it stands.

#include <QByteArrayView>
#include <QString>

struct NameCharacter
{
    char32_t character;
    int length; // in bytes, 1 to 4
};

// The character that starts at byte `at` of the name (which must lie
// inside it): a UTF-8 sequence, or one byte that is not UTF-8.
NameCharacter NextNameCharacter(QByteArrayView name, qsizetype at);

// The whole name as text.
QString DecodeName(QByteArrayView name);
