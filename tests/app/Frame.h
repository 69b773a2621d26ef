#pragma once

#include "tests/app/FakeWorld.h"
#include "tests/app/ManualMainQueue.h"

#include "app/Screens.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Background.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/MainViewController.h"

namespace vantrel::testing {

/** The application's frame over a fake world, on a main queue whose clock the test moves. */
struct Frame {
    /**
     * prepare sets the fake world up before the frame first asks it anything; loadPanel false leaves the status
     * panel's start to the launch.
     */
    explicit Frame(app::ScreenRegistry registry = app::mainScreenRegistry(),
                   const std::function<void(FakeWorld&)>& prepare = {}, bool loadPanel = true)
    {
        if (prepare) {
            prepare(world);
        }
        delegate = std::make_unique<app::AppDelegate>(services, std::move(registry));
        if (loadPanel) {
            panel().viewDidLoad(); // as at launch
        }
        queue.runDue();
    }

    ~Frame()
    {
        // Pool threads may still ask the fake world (the admin check) before it goes.
        app::backgroundThreads().waitForDone();
    }

    app::CRVWindowController& windows() { return delegate->windowController(); }
    app::MainViewController& panel() { return windows().mainViewController(); }
    QString currentScreen() { return windows().currentController() ? windows().currentController()->identifier() : QString(); }

    ManualMainQueue queue;
    ScopedMainQueue installedQueue{queue};
    FakeWorld world;
    app::AppServices services = world.services();
    std::unique_ptr<app::AppDelegate> delegate;
};

} // namespace vantrel::testing
