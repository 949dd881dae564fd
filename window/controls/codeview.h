#pragma once

#include <QListView>

// The code view: the page last made, one row per page line, read-only.
// Any rows can be selected and copied as the page's text with real line
// breaks, and long lines scroll sideways instead of being cut short. A list
// rather than a text editor, so that a page of a million files shows at
// once.
class CodeView : public QListView
{
    Q_OBJECT

public:
    explicit CodeView(QWidget *parent = nullptr);

    // The selected lines in page order, each followed by a line feed.
    QString selectedText() const;
    void copySelection() const;
};
