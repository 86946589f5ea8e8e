#pragma once

#include "conversion/ConversionTypes.h"
#include "conversion/LogName.h"
#include "conversion/LogNormaliser.h"
#include "conversion/ParkLookups.h"

#include <QString>

// How the conversion of one log ended. The batch goes on with its next file in
// every case; only a database error (thrown) ends it.
enum class ConversionOutcome {
    Converted,    // output written, tally stored
    NoConversion, // no marker in the name ("Conversion: Unknown")
    InvalidName,  // a marker but no valid park or date in the name; nothing touched
    NoPair,       // no usable paired park ("No Pair Available")
    Cancelled,    // the user cancelled "Confirm Log Conversion"
    Failed        // a file error: "Error processing:" lines; no output, input as it was
};

struct ConversionResult
{
    ConversionOutcome outcome = ConversionOutcome::Failed;
    int iConversion = 0;
    QString outputPath;   // set when converted
    ContactCounts counts; // set when converted
    int iErrorCount = 0;  // park-to-park parks and records that need a manual edit
    QStringList recordErrors;    // one line per record that holds more than one contact
    bool brPromptReview = false; // the setting after this log (errors switch it on)
    QString aParkName;           // the activation park's name without commas
    QString errorMessage;        // the "Error message: " text when failed; the name's problem when invalid
    QList<ForeignProgram> normalised;
};

// Converts one activation log between the WWFF and POTA forms without any
// window: reads the name, reshapes logs of outside programs, looks up the
// paired park, asks for confirmation, writes the converted log into the export
// folder (temporary file, renamed when complete), stores the tally row and
// reports through the activity log, the dialog service, the error list and
// the observer. Runs on the thread that owns the park source's connection.
class LogConverter
{
public:
    LogConverter(ParkPairSource &parks, TallySink &tally, ErrorList &errors, ConversionObserver &observer);

    // inputPath keeps its real case; the export folder is settings.srExportDir.
    ConversionResult convert(const QString &inputPath, const ConversionSettings &settings);

    // Wraps every device the conversion writes to (tests: a device that fails).
    void setOutputWrapper(OutputWrapper wrap) { m_wrapOutput = std::move(wrap); }

private:
    struct Job;
    // The steps of one conversion, in order; each false ends it with job.result as it stands.
    bool nameAllowsConversion(Job &job);
    bool surveyInput(Job &job);
    void findPair(Job &job);
    bool pairAllowsConversion(Job &job);
    bool writeOutput(Job &job);
    void finishConverted(Job &job);
    bool failed(Job &job, const QString &message);

    ParkLookups m_lookups;
    TallySink &m_tally;
    ErrorList &m_errors;
    ConversionObserver &m_observer;
    OutputWrapper m_wrapOutput;
};
