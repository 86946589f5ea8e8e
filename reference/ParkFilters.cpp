/*
 * Keeps the park list filters as flags inside the shared TSettings, so the filter state is the
 * settings' state. Toggling makes the filters exclusive, while the region flag stays separate.
 * Each change is followed by mark for the affected filters. conditions turns the filters that are
 * on into SQL condition texts.
 */
#include "reference/ParkFilters.h"

#include "core/vexaConst.h"

ParkFilters::ParkFilters(TSettings &settings) : m_settings(settings) {}

// Notes and the FilterCount sentinel both map to bmFilterNotes, so every value yields a valid
// reference.
bool &ParkFilters::flag(Filter filter) const
{
    switch (filter) {
    case Favourites: return m_settings.bmFilterFavourites;
    case Recon: return m_settings.bmFilterRecon;
    case Action: return m_settings.bmFilterAction;
    case Active: return m_settings.bmFilterActive;
    case Notes:
    case FilterCount: break;
    }
    return m_settings.bmFilterNotes;
}

void ParkFilters::windowCreated()
{
    m_settings.bmFilterRegion = false;
    m_settings.bmFilterFavourites = false;
    for (bool &m : m_marks)
        m = false;
}

// The new state is read before all flags are cleared. For example, with Recon on, toggling Action
// leaves only Action on; toggling Action again leaves all off.
void ParkFilters::toggle(Filter filter)
{
    const bool on = !isOn(filter);
    for (int f = 0; f < FilterCount; ++f)
        flag(Filter(f)) = false;
    flag(filter) = on;
    for (int f = 0; f < FilterCount; ++f)
        mark(Filter(f));
}

// Clears Favourites, Recon and Action but keeps Active and Notes.
void ParkFilters::toggleRegion()
{
    m_settings.bmFilterRegion = !m_settings.bmFilterRegion;
    for (Filter f : {Favourites, Recon, Action}) {
        flag(f) = false;
        mark(f);
    }
}

void ParkFilters::allFiltersOff()
{
    for (Filter f : {Favourites, Recon, Action, Active}) {
        flag(f) = false;
        mark(f);
    }
}

bool ParkFilters::isOn(Filter filter) const
{
    return flag(filter);
}

bool ParkFilters::regionOn() const
{
    return m_settings.bmFilterRegion;
}

QString ParkFilters::regionCaption() const
{
    return regionOn() ? QStringLiteral("List All for PREFIX") : QStringLiteral("List for this REGION");
}

QStringList ParkFilters::conditions() const
{
    // Indexed by Filter value, so the entries must stay in the enum's order.
    static const char *const kConditions[FilterCount] = {
        "FAVOURITE='Y' ", "RECON='Y' ", "TODO='Y' ", "PACTIVE='Y' ", "COALESCE(F_BLOBSIZE(PNOTESR), 0)>0 "};
    QStringList out;
    for (int f = 0; f < FilterCount; ++f)
        if (isOn(Filter(f)))
            out << QString::fromLatin1(kConditions[f]);
    return out;
}
