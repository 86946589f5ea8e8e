#pragma once

#include "platform/SecretMask.h"

#include <QString>
#include <QStringList>
#include <mutex>

// Where the program's journal goes. The main window's memo is the real sink;
// logic code only ever talks to this interface.
class ActivityLog
{
public:
    virtual ~ActivityLog() = default;
    // Every secret the program holds is masked, in any form a service may have echoed it,
    // before the line reaches the sink.
    void append(const QString &line) { write(maskRememberedSecrets(line)); }
    void append(const QStringList &lines)
    {
        for (const QString &l : lines)
            append(l);
    }
    // A sink that drops every line: callers may skip building them.
    virtual bool discardsLines() const { return false; }

protected:
    // Where a masked line goes.
    virtual void write(const QString &line) = 0;
};

// Keeps the lines in memory; used by tests and before the main window exists.
class MemoryActivityLog : public ActivityLog
{
public:
    QStringList lines() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.clear();
    }

protected:
    void write(const QString &line) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines << line;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// The process-wide sink. Until a window installs its own, lines are kept in memory.
ActivityLog &activityLog();
void setActivityLog(ActivityLog *log); // nullptr restores the in-memory default
MemoryActivityLog &startupActivityLog();
