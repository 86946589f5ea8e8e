#pragma once

#include <QColor>
#include <QDialog>
#include <QUrl>

#include <memory>

namespace Ui {
class TAboutBox;
}

// The About window: product name, build string and links to the maker's, IB Objects' and
// Firebird's web sites. Made, shown modally and freed each time it is asked for.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    // The link colours the window keeps while it is open.
    QColor normalColor() const { return m_normal; }
    QColor visitedColor() const { return m_visited; }
    QColor hoverColor() const { return m_hover; }

    static QUrl ibObjectsSite();
    static QUrl firebirdSite();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setLinkColor(const QColor &c);
    void openLink(const QUrl &url);

    std::unique_ptr<Ui::TAboutBox> ui;
    QColor m_normal;
    QColor m_visited{0, 0, 255};
    QColor m_hover{128, 0, 128};
};

// Shows the About window over `parent` and frees it when it closes.
void showAboutBox(QWidget *parent);
