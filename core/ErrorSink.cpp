/*
 * Reports errors in two steps: the log lines go to the activity log, then the list lines go to the
 * sink as one error. errorSinkOrQuiet supplies a sink whose calls do nothing, so the error is
 * still logged when a caller has no sink.
 */
#include "core/ErrorSink.h"

#include "core/ActivityLog.h"

namespace {

class QuietErrorSink : public ErrorSink
{
public:
    void addError(const QStringList &) override {}
    void clearErrors() override {}
};

} // namespace

ErrorSink &errorSinkOrQuiet(ErrorSink *sink)
{
    static QuietErrorSink quiet;
    return sink ? *sink : quiet;
}

void reportError(ErrorSink &sink, const QStringList &lines)
{
    reportError(sink, lines, lines);
}

void reportError(ErrorSink &sink, const QStringList &logLines, const QStringList &listLines)
{
    activityLog().append(logLines);
    sink.addError(listLines);
}
