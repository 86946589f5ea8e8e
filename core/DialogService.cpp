#include "core/DialogService.h"

#include "core/ActivityLog.h"
#include "platform/Seam.h"

QString DialogRequest::messageText() const
{
    QString text;
    for (const QString &l : lines)
        text += l + QLatin1Char('\n');
    return text;
}

int DialogRequest::escapeResult() const
{
    if (buttons.size() == 1)
        return buttons.first().modalResult;
    for (int wanted : {ModalResult::mrCancel, ModalResult::mrNo})
        for (const DialogButton &b : buttons)
            if (b.modalResult == wanted)
                return wanted;
    return ModalResult::mrNone;
}

namespace {
// Without a presenter (a tool run without windows) a dialog cannot be answered: say so and cancel.
class NoDialogs : public DialogPresenter
{
public:
    int showDialog(const DialogRequest &request) override
    {
        activityLog().append(request.caption);
        activityLog().append(request.lines);
        return ModalResult::mrCancel;
    }
    void showMessage(const QString &text) override { activityLog().append(text); }
};
NoDialogs g_noDialogs;
Seam<DialogPresenter> g_presenter{g_noDialogs};
bool g_cancelled = false;
} // namespace

DialogPresenter &dialogs()
{
    // After a termination signal every dialog is answered Cancel without being shown.
    return g_cancelled ? g_noDialogs : g_presenter.get();
}

void setDialogPresenter(DialogPresenter *p)
{
    g_presenter.set(p);
    g_cancelled = false;
}

void cancelDialogs()
{
    g_cancelled = true;
}

bool dialogsCancelled()
{
    return g_cancelled;
}
