// The sign-in screens' tests: GoogleTest cases over the application's frame, offscreen, against one sandbox
// service of the whole binary (started before the first test). Commands meant for the daemon go nowhere: the
// message bus named for them does not exist.

#include "app/shell/App.h"
#include "app/shell/Texts.h"

#include "platform/ProgramInfo.h"

#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace vantrel;
    vantrel::testing::TempDirectory folder;
    setenv("VANTREL_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});
    ::testing::InitGoogleTest(&argc, argv);
    app::App application(argc, argv);
    if (!app::installStringTable(QLocale(QLocale::English))) {
        return 1;
    }
    application.applyStyle();
    return RUN_ALL_TESTS();
}
