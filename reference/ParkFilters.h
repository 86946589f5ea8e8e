#pragma once

#include <QString>
#include <QStringList>

struct TSettings;

// The flag filters of the park list: at most one flag filter at a time, optionally narrowed to
// the current region. The flags are the run's in-memory settings and outlive the window; the
// check marks belong to the window's menu and start unchecked with each window.
class ParkFilters
{
public:
    enum Filter { Favourites, Recon, Action, Active, Notes, FilterCount };

    explicit ParkFilters(TSettings &settings);

    // A new park list window: the region and favourites filters off, every check mark cleared.
    void windowCreated();

    // One of the five flag filter commands: inverts its own flag, turns the other four off
    // (the region filter stays) and sets the five check marks from the flags.
    void toggle(Filter filter);
    // "List for this REGION" / "List All for PREFIX": inverts the region filter, turns the
    // favourites, reconciliation and action filters off (inactive and notes stay).
    void toggleRegion();
    // What other windows call before they locate a park: the favourites, reconciliation,
    // action and inactive filters off; notes and region stay.
    void allFiltersOff();

    bool isOn(Filter filter) const;
    bool regionOn() const;
    bool checked(Filter filter) const { return m_marks[filter]; }
    // The region entry's caption.
    QString regionCaption() const;

    // The conditions the park query adds, in their order. Fixed texts only.
    QStringList conditions() const;

private:
    bool &flag(Filter filter) const;
    void mark(Filter filter) { m_marks[filter] = isOn(filter); }

    TSettings &m_settings;
    bool m_marks[FilterCount] = {};
};
