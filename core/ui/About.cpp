/*
 * Builds the About dialog. Text badges stand in for logos, the build string and the maker's link
 * are filled in, and one event filter routes clicks on the link label and three images to a
 * browser or to the help contents. The label's colour is managed by hand. m_hover applies while
 * the pointer is over the label, and m_normal applies when it enters the dialog, the panel or the
 * maker line. After any link is followed, m_normal becomes m_visited for the rest of the dialog's
 * life. showAboutBox builds the dialog on the stack, runs it modally and destroys it when exec
 * returns.
 */
#include "core/ui/About.h"

#include "core/Desktop.h"
#include "core/HelpPages.h"
#include "core/Reg.h"
#include "core/ShellCommands.h"
#include "core/Utils.h"
#include "core/vexaConst.h"
#include "ui_About.h"

#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace {

// A small badge standing for a web site's logo.
QPixmap badge(const QString &text, const QColor &fill)
{
    // The pixmap starts transparent so the rounded corners show the background, and the one-pixel
    // inset keeps the antialiased edge inside the pixmap.
    QPixmap pm(72, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(pm.rect().adjusted(1, 1, -1, -1), 6, 6);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    return pm;
}

} // namespace

QUrl TAboutBox::ibObjectsSite()
{
    return QUrl(QStringLiteral("https://www.ibobjects.com/"));
}

QUrl TAboutBox::firebirdSite()
{
    return QUrl(QStringLiteral("https://firebirdsql.org/"));
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent, Qt::Tool), ui(std::make_unique<Ui::TAboutBox>())
{
    ui->setupUi(this);

    QPalette white = ui->Panel1->palette();
    white.setColor(QPalette::Window, QColor(255, 255, 255));
    ui->Panel1->setPalette(white);

    // Pictures: the program's own at the left, a small transparent one beside the name.
    const QPixmap program(QStringLiteral(":/tolvar/splash.png"));
    if (!program.isNull())
        ui->ProgramIcon->setPixmap(program.scaled(128, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // This badge is partly transparent and squeezed to 32x16 without smoothing. Image2 gets no
    // event filter below, so clicking it opens nothing.
    ui->Image2->setPixmap(badge(QStringLiteral("TC"), QColor(0, 0, 128, 96)).scaled(32, 16));
    ui->Image4->setPixmap(badge(QStringLiteral("vexa"), QColor(0, 96, 160)));
    ui->Image5->setPixmap(badge(QStringLiteral("IBO"), QColor(160, 32, 32)));
    ui->Image6->setPixmap(badge(QStringLiteral("Firebird"), QColor(200, 96, 0)));

    // Without the maker's site the link leads to the help shipped with the program.
    const QString site = settings().srMakerWebSite.trimmed();
    ui->InternetLinkLabel->setText(site.isEmpty() ? QStringLiteral("Help Contents") : site);
    // The label's starting palette colour is its normal colour until a link is followed.
    m_normal = ui->InternetLinkLabel->palette().color(QPalette::WindowText);

    const QString version = GetBuildNumber(
        {QStringLiteral("CompanyName"), QStringLiteral("ProductName"), QStringLiteral("FileVersion")}, 2);
    // A result shorter than two characters counts as no version and leaves the label as the form
    // made it.
    if (version.size() >= 2)
        ui->VersionNumber->setText(version);

    // The hand pointer only over the images that open a site.
    for (QLabel *image : {ui->Image4, ui->Image5, ui->Image6}) {
        image->setCursor(Qt::PointingHandCursor);
        image->installEventFilter(this);
    }
    // Entering these widgets, or the dialog itself on the next line, puts the link back to its
    // normal colour.
    for (QWidget *w : {static_cast<QWidget *>(ui->InternetLinkLabel), static_cast<QWidget *>(ui->Panel1),
                       static_cast<QWidget *>(ui->MakerLine)})
        w->installEventFilter(this);
    installEventFilter(this);

    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, after the base class: the whole frame, not just the client area, is
    // centred on the available area of the dialog's screen.
    if (const QScreen *screen = this->screen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

// Only the Active and Inactive groups change, so a disabled label keeps its palette's own colour.
void TAboutBox::setLinkColor(const QColor &c)
{
    QPalette pal = ui->InternetLinkLabel->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, c);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, c);
    ui->InternetLinkLabel->setPalette(pal);
    ui->InternetLinkLabel->update();
}

void TAboutBox::openLink(const QUrl &url)
{
    // A site the system cannot open shows nothing.
    if (url.isValid())
        urlOpener().openUrl(url);
    // The link counts as visited even when the URL was invalid and nothing opened.
    m_normal = m_visited;
    setLinkColor(m_normal);
}

// Only Enter events and left-button releases are handled here. A handled click returns true so the
// watched widget never sees that release, and everything else goes to the base filter.
bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (watched == ui->InternetLinkLabel)
            setLinkColor(m_hover);
        else if (watched == this || watched == ui->Panel1 || watched == ui->MakerLine)
            setLinkColor(m_normal);
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->InternetLinkLabel || watched == ui->Image4) {
            const QString site = settings().srMakerWebSite.trimmed();
            // With no maker site set, both the label and Image4 open the help contents, and the
            // link still turns to the visited colour.
            if (site.isEmpty()) {
                openHelpContext(settings().srExeDir, HelpContext::Contents);
                m_normal = m_visited;
                setLinkColor(m_normal);
            } else if (watched == ui->InternetLinkLabel) {
                // The label and Image4 open two different pages of the same site, each built by
                // webPageUrl from the trimmed setting.
                openLink(webPageUrl(site, QStringLiteral("/?p=267")));
            } else {
                openLink(webPageUrl(site, QStringLiteral("/")));
            }
            return true;
        }
        if (watched == ui->Image5) {
            openLink(ibObjectsSite());
            return true;
        }
        if (watched == ui->Image6) {
            openLink(firebirdSite());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void showAboutBox(QWidget *parent)
{
    // exec blocks until the dialog closes, and the dialog is destroyed when this function returns.
    TAboutBox box(parent);
    box.exec();
}
