#pragma once

#include "core/ErrorSink.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The settings one conversion reads, copied from the settings object so that
// the engine never touches the live one.
struct ConversionSettings
{
    bool brPromptReview = true;
    bool brInsertDummy = false;
    bool brEnhanceComments = false;
    int irLogSource = 1;
    QString srExportDir;
};

// Contacts of one log, counted by record.
struct ContactCounts
{
    int ssb = 0;
    int digi = 0;
    int cw = 0;
    int fm = 0;
    int other = 0;
    int total = 0;
    int p2p = 0;
    friend bool operator==(const ContactCounts &, const ContactCounts &) = default;
};

// How many bytes of a log the engine reads between two keep-alive calls of its observer.
inline constexpr qint64 kKeepAliveBytes = 1024 * 1024;

// What the two questions of a conversion tell about its log.
struct ConversionQuestion
{
    QString logFile;    // the log's file name, upper-cased
    QString callSign;   // from the file name
    QString logDate;    // "YYYYMMDD" from the file name
    QString park;       // the logged park
    bool toPota = true; // a WWFF log that becomes a POTA one
    QString pairedPark; // the park it becomes; empty when there is none
};

// What the window shows while a log is converted, and the two questions the engine asks.
// Every caption method has a do-nothing default, and each question shows the program's own
// dialog through the dialog service, so that tests and the benchmark override only what they
// watch.
class ConversionObserver
{
public:
    virtual ~ConversionObserver() = default;
    virtual void resetCaptions() {}
    virtual void setPathCaption(const QString &) {}       // stPath
    virtual void setParkCaption(const QString &) {}       // stPark
    virtual void setActivationCaptions(const QString &) {} // stActivation, stCount, stActDate
    virtual void setQsoCountCaption(int) {}                // stQCount: "QSO Count: " + n
    virtual void setP2PCountCaption(int) {}                // stP2PCount: "P2P Count: " + n
    // The log's contacts are all counted: the counts given last are the log's own.
    virtual void contactsCounted() {}
    // The batch's error list changed: an error was shown in it, or a run emptied it. The
    // window reads the list where it is (stErrors: "Errors: " + nErrCount).
    virtual void errorsChanged(const ErrorList &) {}
    // After each park-to-park contact: the window processes pending events and pauses.
    virtual void afterParkToPark() {}
    // Every kKeepAliveBytes read from a log: the window processes pending events.
    virtual void keepAlive() {}
    // The user asked to open the converted log: the window pauses and opens it.
    virtual void openForReview(const QString &) {}
    // "No Pair Available": the logged park has no pair, so the log is not converted.
    virtual void noPairAvailable(const ConversionQuestion &question);
    // "Confirm Log Conversion": true converts the log to question.pairedPark.
    virtual bool confirmConversion(const ConversionQuestion &question);
};

// The batch's error list as a conversion reports into it: each error is also shown.
class ObservedErrors : public ErrorSink
{
public:
    ObservedErrors(ErrorList &list, ConversionObserver &observer) : m_list(list), m_observer(observer) {}
    void addError(const QStringList &lines) override
    {
        m_list.addError(lines);
        m_observer.errorsChanged(m_list);
    }
    void clearErrors() override { m_list.clearErrors(); }

private:
    ErrorList &m_list;
    ConversionObserver &m_observer;
};

// One row of the activation tally.
struct TallyRow
{
    QString wwffId;
    QString potaId;
    QString pname;
    QDate actDate;
    ContactCounts counts;
};

// Stores the tally row of a converted log (ACTTALLY_IU in the program).
class TallySink
{
public:
    virtual ~TallySink() = default;
    virtual void SaveToTally(const TallyRow &row) = 0;
    // Why SaveToTally would refuse the row (a count or text too large for the store); empty
    // when it can be stored. Asked before the converted log is committed.
    virtual QString refusal(const TallyRow &) const { return QString(); }
};

// The ADIF Master download page named in the conversion's closing lines.
inline const char kAdifMasterUrl[] = "https://www.dxshell.com/adif-master.html";
