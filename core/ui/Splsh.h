#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The start-up splash: picture, version and the park-list note; hides itself after 3 or 6 seconds.
class TSplash : public QWidget
{
    Q_OBJECT

public:
    // checkParksOnStart: the stored CheckParksOnStart value; programDir: the program's own folder
    // (where an optional "splash-screen.BMP" lives); buildString: the program's build string.
    TSplash(bool checkParksOnStart, const QString &programDir, const QString &buildString = defaultBuildString(),
            QWidget *parent = nullptr);

    static QString defaultBuildString();
    // The program's own picture, shown unless "splash-screen.BMP" beside the program replaces it.
    static QString builtInPicture();

    QLabel *SMMBMP;
    QLabel *Version;
    QLabel *VersionNumber;
    QLabel *LblUpdate;
    QTimer *Timer1;

public slots:
    void Timer1Timer();

protected:
    // A dialog must never sit under the splash: the splash stays on top, so it goes when a
    // modal window is shown.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};
