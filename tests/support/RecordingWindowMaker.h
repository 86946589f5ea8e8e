/*
 * Records each tool window the program's maker builds: every make override forwards to the base
 * maker through the alias Made and passes the result through keep(), which stores it in the
 * matching QPointer field and returns it unchanged. Fields go null when their window is destroyed,
 * and a later make call replaces the earlier pointer.
 */
#pragma once

#include "HeldWindow.h"
#include "app/ToolWindows.h"

// The program's own tool windows (ProgramToolWindowMaker), each kept as its class when made;
// heldWindow() gives it while the main window holds it.
class RecordingWindowMaker : public ProgramToolWindowMaker
{
    using Made = ProgramToolWindowMaker;

public:
    TSOTAHistory *makeSOTAHistory(IShellWindow *s) override { return keep(sotaHistory, Made::makeSOTAHistory(s)); }
    TTallySheet *makeTallySheet(IShellWindow *s) override { return keep(tallySheet, Made::makeTallySheet(s)); }
    TActivations *makeActivations(IShellWindow *s) override { return keep(activations, Made::makeActivations(s)); }
    TAdminSheet *makeAdminSheet(IShellWindow *s) override { return keep(adminSheet, Made::makeAdminSheet(s)); }
    TPnPSpots *makePnPSpots(IShellWindow *s) override { return keep(pnpSpots, Made::makePnPSpots(s)); }
    TJS8Spots *makeJS8Spots(IShellWindow *s) override { return keep(js8Spots, Made::makeJS8Spots(s)); }

    QPointer<TSOTAHistory> sotaHistory;
    QPointer<TTallySheet> tallySheet;
    QPointer<TActivations> activations;
    QPointer<TAdminSheet> adminSheet;
    QPointer<TPnPSpots> pnpSpots;
    QPointer<TJS8Spots> js8Spots;

private:
    // One template serves all six fields; a null result is stored and returned as null.
    template <class Window>
    static Window *keep(QPointer<Window> &kept, Window *made)
    {
        kept = made;
        return made;
    }
};
