#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

// Where the program's journal goes. The main window's memo is the real sink;
// logic code only ever talks to this interface.
class ActivityLog
{
public:
    virtual ~ActivityLog() = default;
    virtual void append(const QString &line) = 0;
    // A sink that drops every line: callers may skip building them.
    virtual bool discardsLines() const { return false; }
    void append(const QStringList &lines)
    {
        for (const QString &l : lines)
            append(l);
    }
};

// Keeps the lines in memory; used by tests and before the main window exists.
class MemoryActivityLog : public ActivityLog
{
public:
    void append(const QString &line) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines << line;
    }
    using ActivityLog::append;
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

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// The process-wide sink. Until a window installs its own, lines are kept in memory.
ActivityLog &activityLog();
void setActivityLog(ActivityLog *log); // nullptr restores the in-memory default
MemoryActivityLog &startupActivityLog();
