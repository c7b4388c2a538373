#pragma once
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <functional>

// A label that acts as a link: hand cursor, runs its action on a left click.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString &text, QWidget *parent);
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The about box: program title, version, the maker's lines and the data folder in use.
class Tfabout : public QDialog {
public:
    explicit Tfabout(const QString &versionFile = QString(), QWidget *parent = nullptr);

    QLabel *imgicon;
    QLabel *lprogcaption;
    QLabel *lvercaption;
    QLabel *lprog;
    QLabel *lver;
    QLabel *imglogo;
    QLabel *lnotice;
    // The program's guide (its README), opened by a click.
    TLinkLabel *lreadme;
    // Where this copy keeps its call log, settings and recordings, opened by a click.
    TLinkLabel *ldatafolder;
    QPushButton *btnclose;
};

// The maker's notice line of the about box.
extern const char kMakerNotice[];

// The program's guide: the README of the installation, of a portable copy or of the
// sources the build came from; empty when none is found.
QString ReadmeFile();

// "a.b, release c, build d" from a version text a.b.c.d.
QString AboutVersionText(const QString &version);
// The product picture, drawn in the maker's colour.
QPixmap ProductLogo(int size);
// Shows the about box modally for the file's version (none: the executable).
void ShowAbout(const QString &versionFile = QString());
