#pragma once

// What the dialog's tests share: a gateway simulator on a free loopback port,
// a fixed clock, a recording view, dialogs with short time-outs on them, and
// a folder of the test's own for its files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ClientDlg.h"
#include "gateway/GatewaySimulator.h"
#include "support/FixedClock.h"
#include "support/RecordingView.h"
#include "support/TestFolder.h"

class DialogFixture : public ::testing::Test {
protected:
    // How the fixed clock stamps a text.
    inline static const std::string kStamp = "03/05/2026 07:04:09:08 ";

    void TearDown() override
    {
        if (sim) sim->Stop();
    }

    void StartSimulator(GatewaySimConfig config = {})
    {
        config.port = 0;
        sim = std::make_unique<GatewaySimulator>(config);
        sim->Start();
    }

    // A dialog on the fixed clock with 300 ms time-outs: in window mode on the
    // recording view (initialised), or in console mode.
    std::unique_ptr<CClientDlg> MakeDialog(bool consoleMode = false)
    {
        ClientDlgOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 300;
        options.clock = &clock;
        auto dialog = std::make_unique<CClientDlg>(consoleMode ? nullptr : &view, consoleMode, options);
        if (!consoleMode) dialog->OnInitDialog();
        return dialog;
    }

    // The simulator's address and port typed into the Gateway fields.
    void TypeSimulatorAddress()
    {
        view.text[IDC_IP_ADDRESS] = "127.0.0.1";
        view.text[IDC_PORT] = std::to_string(sim->Port());
    }

    // A path in a folder of the test's own (created; the file is not).
    std::filesystem::path TempPath(const std::string& name) const
    {
        return TestFolder("udpt-dialog") / name;
    }

    FixedClock clock;
    RecordingView view;
    std::unique_ptr<GatewaySimulator> sim;
};
