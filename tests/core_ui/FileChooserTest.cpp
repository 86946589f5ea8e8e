// The real file chooser: a Qt file dialog, answered by the test while it is shown.

#include "CaseTable.h"
#include "core/ui/DesktopQt.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Picks which chooser method a case calls; the switch in the test maps each value to exactly one
// call.
enum class Call { OpenFiles, OpenFile, SaveFile };

// Each case pairs a call and an outcome with the file mode and accept mode the shown dialog must
// have.
struct ChooserCase : NamedCase
{
    Call call;
    bool accept; // else the dialog is cancelled
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode acceptMode;
};

class QtFileChooserDialog : public ::testing::TestWithParam<ChooserCase>
{
};

TEST_P(QtFileChooserDialog, ShowsTheRequestAndAnswersTheChoice)
{
    const ChooserCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile existing(dir.filePath(QStringLiteral("log.adi")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // Saving answers with a name not yet on disk (out.adi), while opening selects log.adi, which
    // was just created so the ExistingFile and ExistingFiles modes accept it.
    const QString chosen = c.call == Call::SaveFile ? dir.filePath(QStringLiteral("out.adi")) : existing.fileName();

    FileRequest request;
    request.title = QStringLiteral("Choose a log");
    request.folder = dir.path();
    request.filter = QStringLiteral("ADIF files (*.adi);;All files (*)");

    bool shown = false;
    // A zero-delay timer fires once the chooser's modal dialog runs its own event loop, so the
    // lambda finds the dialog as the active modal widget; if none is found, shown stays false and
    // the check after the call fails.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), request.title);
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        // The filter splits on ";;" into two name filters, "ADIF files (*.adi)" and "All files
        // (*)", which the dialog must list in that order.
        EXPECT_EQ(dialog->nameFilters(), request.filter.split(QStringLiteral(";;")));
        EXPECT_EQ(dialog->fileMode(), c.mode);
        EXPECT_EQ(dialog->acceptMode(), c.acceptMode);
        if (c.accept) {
            dialog->selectFile(chosen);
            static_cast<QDialog *>(dialog)->accept(); // public there
        }
        // An accepted dialog is already hidden, so this reject only closes the dialog in the
        // cancelled cases.
        if (dialog->isVisible())
            dialog->reject();
    });

    QtFileChooser chooser;
    QStringList answer;
    switch (c.call) {
    case Call::OpenFiles: answer = chooser.openFiles(request); break;
    case Call::OpenFile: answer = QStringList{chooser.openFile(request)}; break;
    case Call::SaveFile: answer = QStringList{chooser.saveFile(request)}; break;
    }
    // Dropping empty strings lets an empty single answer from openFile or saveFile, wrapped in a
    // one-element list, compare equal to an empty list.
    answer.removeAll(QString());

    EXPECT_TRUE(shown) << "no file dialog was shown";
    // Both sides are made absolute so a path the chooser returns in another form still matches the
    // chosen one.
    for (QString &name : answer)
        name = QFileInfo(name).absoluteFilePath();
    EXPECT_EQ(answer, c.accept ? QStringList{QFileInfo(chosen).absoluteFilePath()} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, QtFileChooserDialog,
    ::testing::Values(
        ChooserCase{"OpenFiles", Call::OpenFiles, true, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen},
        ChooserCase{"OpenFilesCancelled", Call::OpenFiles, false, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen},
        ChooserCase{"OpenFile", Call::OpenFile, true, QFileDialog::ExistingFile, QFileDialog::AcceptOpen},
        ChooserCase{"OpenFileCancelled", Call::OpenFile, false, QFileDialog::ExistingFile, QFileDialog::AcceptOpen},
        ChooserCase{"SaveFile", Call::SaveFile, true, QFileDialog::AnyFile, QFileDialog::AcceptSave},
        ChooserCase{"SaveFileCancelled", Call::SaveFile, false, QFileDialog::AnyFile, QFileDialog::AcceptSave}),
    CaseName());

} // namespace
