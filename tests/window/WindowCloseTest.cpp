// The ways out of the dialog: the close box, Esc, Enter in a field, the Close
// button.
#include "WindowFixture.h"

#include <QCloseEvent>

TEST_F(WindowFixture, EachWayOutEndsTheDialogAndOnlyEscSkipsTheShutdown)
{
    enum class Way { CloseBox, Esc, EnterInField, CloseButton };
    struct Case {
        Way way;
        const char* name;
        int result;
        bool shutdown;
    };
    const Case cases[] = {
        {Way::CloseBox, "close box", QDialog::Rejected, true},
        {Way::Esc, "Esc", QDialog::Rejected, false},
        {Way::EnterInField, "Enter", QDialog::Accepted, true},
        {Way::CloseButton, "Close button", QDialog::Accepted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWindow();
        window->setResult(-1);
        ConnectToSimulator();
        ASSERT_TRUE(Dlg().IsConnectedFlag());
        ASSERT_TRUE(window->isVisible());

        switch (c.way) {
        case Way::CloseBox:
            EXPECT_TRUE(window->close());
            break;
        case Way::Esc:
            QTest::keyClick(Edit("IDC_DATA"), Qt::Key_Escape);
            break;
        case Way::EnterInField:
            QTest::keyClick(Edit("IDC_DATA"), Qt::Key_Return);
            break;
        case Way::CloseButton:
            Click("IDOK_CLOSE");
            break;
        }
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), c.result);
        EXPECT_EQ(Dlg().IsConnectedFlag(), !c.shutdown);
        EXPECT_EQ(Dlg().IsSessionOpen(), !c.shutdown);
    }
    EXPECT_TRUE(Warnings().empty());
}
