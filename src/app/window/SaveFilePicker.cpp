#include "app/window/SaveFilePicker.h"

#include <QFileDialog>
#include <QFileInfo>

#include "app/window/WindowText.h"

std::optional<std::string> PickSaveFile(QWidget* parent, const std::function<int(QDialog&)>& run,
                                        const QString& title, const QString& filter, const QString& suffix,
                                        const QString& proposed)
{
    QFileDialog picker(parent, title);
    picker.setAcceptMode(QFileDialog::AcceptSave);
    picker.setFileMode(QFileDialog::AnyFile);
    picker.setNameFilter(filter);
    picker.setDefaultSuffix(suffix);
    picker.selectFile(proposed);
    if (run(picker) != QDialog::Accepted || picker.selectedFiles().isEmpty()) return std::nullopt;
    return ToFileName(QFileInfo(picker.selectedFiles().first()).absoluteFilePath());
}
