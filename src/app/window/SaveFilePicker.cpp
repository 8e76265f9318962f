#include "app/window/SaveFilePicker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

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
    QByteArray bytes = QFile::encodeName(QFileInfo(picker.selectedFiles().first()).absoluteFilePath());
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
