#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

// Asks for a file to write with a save picker over parent, run by run (the
// window's modal hook): the name filter ("CSV(*.csv)"), the suffix added to a
// name without one, and the name proposed. Gives the file's absolute path in
// the file system's encoding, or none when the picker was cancelled.
std::optional<std::string> PickSaveFile(QWidget* parent, const std::function<int(QDialog&)>& run,
                                        const QString& title, const QString& filter, const QString& suffix,
                                        const QString& proposed);
