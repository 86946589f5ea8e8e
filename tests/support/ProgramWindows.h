/*
 * Lets a test reach each tool window the program's maker builds: every make override calls the
 * base ProgramToolWindowMaker, stores the result in the matching QPointer field and returns the
 * same pointer, so window creation itself is unchanged. The QPointer fields turn null on their own
 * when their window is destroyed.
 */
#pragma once

#include "HeldWindow.h"
#include "app/ToolWindows.h"

// The program's own tool windows (ProgramToolWindowMaker), each kept as its class when made;
// heldWindow() gives it while the main window holds it.
class ProgramWindows : public ProgramToolWindowMaker
{
public:
    TSOTAHistory *makeSOTAHistory(IShellWindow *shell) override
    {
        // The assignment yields the stored pointer; a second make call overwrites it, so only the
        // newest window of each kind is tracked.
        return sotaHistory = ProgramToolWindowMaker::makeSOTAHistory(shell);
    }
    TTallySheet *makeTallySheet(IShellWindow *shell) override
    {
        return tallySheet = ProgramToolWindowMaker::makeTallySheet(shell);
    }
    TActivations *makeActivations(IShellWindow *shell) override
    {
        return activations = ProgramToolWindowMaker::makeActivations(shell);
    }
    TAdminSheet *makeAdminSheet(IShellWindow *shell) override
    {
        return adminSheet = ProgramToolWindowMaker::makeAdminSheet(shell);
    }
    TPnPSpots *makePnPSpots(IShellWindow *shell) override
    {
        return pnpSpots = ProgramToolWindowMaker::makePnPSpots(shell);
    }
    TJS8Spots *makeJS8Spots(IShellWindow *shell) override
    {
        return js8Spots = ProgramToolWindowMaker::makeJS8Spots(shell);
    }

    QPointer<TSOTAHistory> sotaHistory;
    QPointer<TTallySheet> tallySheet;
    QPointer<TActivations> activations;
    QPointer<TAdminSheet> adminSheet;
    QPointer<TPnPSpots> pnpSpots;
    QPointer<TJS8Spots> js8Spots;
};
