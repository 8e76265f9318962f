#pragma once

#include "app/ClientView.h"

// The view of console mode: no window, so every call does nothing, reads
// nothing and picks nothing. The dialog's handlers then need no null checks.
class CNullView final : public IClientView {
public:
    bool ReadFields(const DialogFields&) override { return true; }
    void WriteFields(const DialogFields&) override {}
    void EnableControl(int, bool) override {}
    bool IsControlEnabled(int) const override { return false; }
    void WarningBox(const std::string&) override {}
    void FocusControl(int) override {}
    void WaitCursor(bool) override {}
    void SetTimer(int, uint32_t) override {}
    void KillTimer(int) override {}
    void ScrollMessagesToEnd() override {}
    void AddTag(const std::string&) override {}
    void SelectTag(int) override {}
    void ClearTags() override {}
    int SelectedTagIndex() const override { return -1; }
    std::string TagText(int) const override { return std::string(); }
    std::optional<std::string> PickLogFile() override { return std::nullopt; }
    std::optional<std::string> PickRequestFile() override { return std::nullopt; }
    void EndDialog(int) override {}
    void ShowAbout() override {}
};
