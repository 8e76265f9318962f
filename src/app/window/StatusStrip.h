#pragma once

#include <QString>

#include "batch/RequestRunner.h"

// What the status strip says while the window waits for nothing; each part
// is empty when it has nothing to say. (While the window waits, the strip
// says what for: CWindowWait.)
struct StatusStripParts {
    QString explanation; // the last error's words, until the next action
    QString droppedReply; // the first reply dropped for its transaction id, until the next action
    QString notLogging;  // "Not logging: ..." while the ticked log file is not written
    QString recording;   // "Recording to plant.csv"
    QString run;         // the run under way and its counts (RunStatusText)
};

// One thing at a time, the first there is of: the dropped reply's words, the
// last error's words, the log that is not written, then the recording and
// the run together.
QString StatusStripText(const StatusStripParts& parts);

// "Logging to loop-read-pv.log: pass 12, 24 exchanges, 0 failed" while the
// run's own log file is open (logFileName, its folder left out), else
// "Running loop.txt: pass 1, 1 exchange, 0 failed" (the request file's name).
QString RunStatusText(const QString& logFileName, const QString& requestFileName,
                      const CRequestRunner::RunCounts& counts);

// "Recording to plant.csv" (the file's folder left out).
QString RecordingStatusText(const QString& csvFileName);

// "Not logging: the log file's folder does not exist".
QString NotLoggingStatusText(const QString& reason);
