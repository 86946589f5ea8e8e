#pragma once

#include "core/ColumnTable.h"
#include "core/ui/ShellWindows.h"
#include "reference/DuplicateAudit.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TDupeAudit;
}

// The duplicates of one kind of reference: the reference and how many rows carry it.
class DupeModel : public ColumnTableModel<DuplicateAudit::Dupe>
{
    Q_OBJECT
public:
    enum Column { REFERENCE, DUPECOUNT, ColumnCount };

    explicit DupeModel(const QString &referenceTitle, QObject *parent = nullptr);
};

// "Park ID Duplicates": the real WWFF references (left) and POTA references (right) that stand
// on more than one park of the current prefix; each is found in the park list on request.
class TDupeAudit : public QWidget, public IToolWindow
{
    Q_OBJECT
public:
    TDupeAudit(QSqlDatabase db, const QString &prefix, QWidget *owner = nullptr);
    ~TDupeAudit() override;

    QWidget *widget() override { return this; }

    // Audits another prefix.
    void setPrefix(const QString &prefix);
    const QString &prefix() const { return m_prefix; }
    // Reads both lists again.
    void refresh();

    DupeModel *wwffModel() const { return m_wwff; }
    DupeModel *potaModel() const { return m_pota; }

    // "Locate this WWFFID", "Locate this POTAID": the current duplicate of the list.
    void LocatethisWWFFID1Click();
    void LocatethisPOTAID1Click();
    // "Save && Close".
    void SaveClose1Click() { close(); }

    // Finds a park in the park list; nothing happens without it.
    std::function<void(ParkReference, const QString &reference)> locate;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::TDupeAudit> ui;
    QSqlDatabase m_db;
    QString m_prefix;
    DupeModel *m_wwff = nullptr;
    DupeModel *m_pota = nullptr;
};
