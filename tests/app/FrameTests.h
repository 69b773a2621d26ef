/*
 * Gathers the frame's Qt test objects: one factory per test class is declared here, and frameTests
 * calls each factory once and hands back the owned objects in the order they should run.
 */
#pragma once

#include <QObject>

#include <memory>
#include <vector>

namespace vantrel::testing {

/** Every test class of the frame, in the order they run. */
std::vector<std::unique_ptr<QObject>> frameTests();

std::unique_ptr<QObject> makeNavigationTest();
std::unique_ptr<QObject> makeStatusPanelTest();
std::unique_ptr<QObject> makeViewToolkitTest();
std::unique_ptr<QObject> makeForwardsListTest();
std::unique_ptr<QObject> makeForwardEditorTest();
std::unique_ptr<QObject> makeDesktopTest();

inline std::vector<std::unique_ptr<QObject>> frameTests()
{
    // A vector of unique_ptr because QObject cannot be copied; each push_back takes ownership of
    // the freshly made test.
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makeNavigationTest());
    tests.push_back(makeStatusPanelTest());
    tests.push_back(makeViewToolkitTest());
    tests.push_back(makeForwardsListTest());
    tests.push_back(makeForwardEditorTest());
    tests.push_back(makeDesktopTest());
    return tests;
}

} // namespace vantrel::testing
