#include "app/window/StatusStrip.h"

#include <QFileInfo>

namespace {

// Between the recording and the run when the strip says both.
const QString kPartSeparator = QStringLiteral("  \u00B7  ");

QString NameWithoutFolder(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

}  // namespace

QString StatusStripText(const StatusStripParts& parts)
{
    // A file that runs on keeps its counts in front: a failure of one of its
    // exchanges is said after them, not in their place.
    // A dropped reply tells why the failure that follows it came.
    const QString& said = parts.droppedReply.isEmpty() ? parts.explanation : parts.droppedReply;
    if (!parts.run.isEmpty() && !said.isEmpty()) return parts.run + kPartSeparator + said;
    if (!said.isEmpty()) return said;
    if (!parts.notLogging.isEmpty()) return parts.notLogging;
    if (parts.recording.isEmpty()) return parts.run;
    if (parts.run.isEmpty()) return parts.recording;
    return parts.recording + kPartSeparator + parts.run;
}

QString RunStatusText(const QString& logFileName, const QString& requestFileName,
                      const CRequestRunner::RunCounts& counts)
{
    const QString what = logFileName.isEmpty() ? QStringLiteral("Running %1").arg(NameWithoutFolder(requestFileName))
                                               : QStringLiteral("Logging to %1").arg(NameWithoutFolder(logFileName));
    return QStringLiteral("%1: pass %2, %3 %4, %5 failed")
        .arg(what)
        .arg(counts.passes)
        .arg(counts.exchanges)
        .arg(counts.exchanges == 1 ? QStringLiteral("exchange") : QStringLiteral("exchanges"))
        .arg(counts.failed);
}

QString RecordingStatusText(const QString& csvFileName)
{
    return QStringLiteral("Recording to %1").arg(NameWithoutFolder(csvFileName));
}

QString NotLoggingStatusText(const QString& reason)
{
    return QStringLiteral("Not logging: %1").arg(reason);
}
