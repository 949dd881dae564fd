#pragma once

// The program's one window: the tab "Dateiauswahl" with the file browser,
// the chosen files, the texts and "Go!", and the tab "HTML-Code" with the
// page last made. The window builds its controls, wires their signals to
// its handlers and shows every error that leaves a handler; the rules it
// follows live in the page, browse and text libraries.

#include "desktop.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class Anchors;
class CodeLinesModel;
class CodeView;
class DirectoryListModel;
class FocusRing;
class FileNameListModel;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(Desktop desktop = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // Reads the current directory afresh, as whenever the program becomes
    // active again: new files, such as the page just made, show up.
    void RefreshFileList();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void setTabOrder();
    void FormCreate();

    // Handlers
    void filesClick();
    void Button1Click();
    void goClick();
    void absatzClick();
    void dirOpen(const QModelIndex &index);
    void dirOpenParent();
    void DriveComboBox1Change(int index);

    // Runs a handler with the busy cursor and shows what it throws.
    void runHandler(const std::function<void()> &handler);
    void reportError(const QString &message);

    void enterDirectory(const QByteArray &path);
    void showDirectory(const QByteArray &path);
    void showDirectoryOrAncestor(const QByteArray &path, const QByteArray &top = "/");
    void showVolumes();
    void showWhetherEnterPressesGo(QWidget *focus);
    QString sublineWithLf() const;

    Desktop m_desktop;
    Anchors *m_anchors = nullptr;
    DirectoryListModel *m_directories = nullptr;
    FileNameListModel *m_files = nullptr;
    FileNameListModel *m_chosen = nullptr;
    CodeLinesModel *m_code = nullptr;
    FocusRing *m_focusRing = nullptr;
    QList<QByteArray> m_volumes;
    QHash<QByteArray, QByteArray> m_lastDirectoryOnVolume;
    bool m_selectingByProgram = false;

    // The components, named as on the design.
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QListView *dir = nullptr;
    QListView *files = nullptr;
    QComboBox *DriveComboBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QListView *auswahl = nullptr;
    QPushButton *go = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLineEdit *headline = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QPlainTextEdit *subline = nullptr;
    QPushButton *absatz = nullptr;
    QWidget *TabSheet2 = nullptr;
    CodeView *html = nullptr;
};
