#pragma once

#include <QStringList>

// Where conversions and long runs put their errors: the error list the main window shows,
// with its counter. reportError is the one way to report one: the activity log first, then
// the list and the counter.
class ErrorSink
{
public:
    virtual ~ErrorSink() = default;
    // One error of one or more lines: the lines join the list, the counter goes up by one and
    // is shown. No lines: only the counter.
    virtual void addError(const QStringList &lines) = 0;
    // The list emptied; the counter stays as it is.
    virtual void clearErrors() = 0;
    // A new run: the window's captions reset, the error caption and the progress hidden.
    virtual void resetStatus() {}
};

// The error list and its counter in memory: a conversion batch's own, and the main window's.
class ErrorList : public ErrorSink
{
public:
    QStringList errMessages;
    int nErrCount = 0;

    void addError(const QStringList &lines) override
    {
        errMessages << lines;
        ++nErrCount;
    }
    void clearErrors() override { errMessages.clear(); }
    // The list and the counter back to nothing.
    void clear()
    {
        errMessages.clear();
        nErrCount = 0;
    }
};

// The sink, or one that drops every error when there is none.
ErrorSink &errorSinkOrQuiet(ErrorSink *sink);

// An error's lines to the activity log, then to the sink as one error.
void reportError(ErrorSink &sink, const QStringList &lines);
// The same when the activity log gets other lines than the list.
void reportError(ErrorSink &sink, const QStringList &logLines, const QStringList &listLines);
