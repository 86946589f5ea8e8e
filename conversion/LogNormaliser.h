#pragma once

#include "conversion/AdifScanner.h"
#include "conversion/ConversionTypes.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Logs of three outside programs that are reshaped in place before conversion.
enum class ForeignProgram { N1MM, N3FJP, HAMRS };

// What one reading of a log found: which outside program wrote it. Reading the
// whole log also proves it is readable ADIF (AdifError / AppError otherwise).
struct LogSurvey
{
    bool n1mm = false;  // "ADIF Export from N1MMLogger.net - Version" in the text
    bool n3fjp = false; // PROGRAMID "N3FJP's Amateur Contact Log"
    bool hamrs = false; // PROGRAMID "HAMRS"
    bool validUtf8 = true; // every byte of the log is valid UTF-8 (the rewrites keep it so)
    qint64 size = 0;
    qint64 fields = 0;
};

// Called every kKeepAliveBytes of a log read, so that the window keeps painting.
using KeepAlive = std::function<void()>;

// Calls the keep-alive each time another kKeepAliveBytes of a log have been handled.
class KeepAliveTicker
{
public:
    explicit KeepAliveTicker(const KeepAlive &keepAlive) : m_keepAlive(keepAlive) {}
    void after(const AdifSegment &seg)
    {
        const qint64 done = seg.fileOffset + seg.bytes.size();
        if (done < m_next || !m_keepAlive)
            return;
        m_keepAlive();
        m_next = done + kKeepAliveBytes;
    }

private:
    const KeepAlive &m_keepAlive;
    qint64 m_next = kKeepAliveBytes;
};

LogSurvey surveyLog(const QString &path, bool lookForN1mm = true, const KeepAlive &keepAlive = {});
// The head of a log only, up to the first segment that holds a field: the outside programs'
// markers of its header, its size and whether it holds a field at all (`fields` counts those
// read). `validUtf8` is left true: only the whole log can tell.
LogSurvey surveyLogHead(const QString &path, bool lookForN1mm = true);
// N1MM Logger+ logs are reshaped for the VK conversions alone.
bool readsN1mmLogs(int iConversion);

// Wraps the device a rewrite writes to (tests put a failing device here).
using OutputWrapper = std::function<std::unique_ptr<QIODevice>(QIODevice &target)>;

// Rewrites the log in place for each program that wrote it and whose rewrite
// applies to the conversion code: N1MM Logger+ (codes 1 and 2), N3FJP's
// Amateur Contact Log (all) and HAMRS (even codes). Each rewrite replaces the
// file atomically (temporary file beside it, then rename), as UTF-8 without a
// byte-order mark, touches only the text between fields and the tags named in
// its rules, and writes its block to the activity log. Returns the rewrites
// done, in order. Throws AppError when the file cannot be read or replaced;
// the file is then as it was.
QList<ForeignProgram> normaliseForeignLog(const QString &path, int iConversion, const LogSurvey &survey,
                                          const OutputWrapper &wrapOutput = {}, const KeepAlive &keepAlive = {});
