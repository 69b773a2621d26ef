// The application's frame tests: QTest classes run one after the other, offscreen, with the shared files and
// preferences in a temporary folder and every outside service pointed at nothing.

#include "tests/app/FrameTests.h"

#include "app/shell/App.h"
#include "app/shell/Texts.h"

#include "platform/ProgramInfo.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TempDirectory.h"

#include <QTest>

#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace vantrel;
    testing::TempDirectory folder;
    testing::isolateFromTheMachine(folder.path());
    setenv("VANTREL_SERVICE_URL", "https://127.0.0.1:9/", 1);
    setenv("VANTREL_RELEASE_URL", "https://127.0.0.1:9/releases/", 1);
    platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});

    app::App application(argc, argv);
    if (!app::installStringTable(QLocale(QLocale::English))) {
        return 1;
    }
    application.applyStyle();
    int failures = 0;
    for (const auto& test : testing::frameTests()) {
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
