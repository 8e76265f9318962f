#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstddef>
#include <string>

// The window's one text codec: the program keeps its texts as bytes, the
// widgets as characters. Each conversion is named for the kind of text it
// carries.

// Program text: a field, a device tag, a status line, a unit or a facts
// cell; 8-bit Latin-1, one byte to one character (as received and sent).
inline QString FromProgramText(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A character past Latin-1 becomes '?'.
inline std::string ToProgramText(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A file name, in the system's 8-bit file name encoding (QFile::decodeName's,
// read in place: a pane's worth of messages is not copied first).
inline QString FromFileName(const std::string& name)
{
    return QString::fromLocal8Bit(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
}

inline std::string ToFileName(const QString& name)
{
    const QByteArray bytes = QFile::encodeName(name);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Message text: the messages pane and the warning boxes. The messages quote
// file names as they were typed, so they are decoded as file names are and
// a quoted name reads as typed.
inline QString FromMessageText(const std::string& text)
{
    return FromFileName(text);
}
