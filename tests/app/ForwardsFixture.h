#pragma once

#include "tests/app/Frame.h"

#include "app/UI/Views/Alert.h"
#include "app/forwards/DevicesViewController.h"
#include "app/forwards/PortEditViewController.h"
#include "app/shell/Background.h"
#include "app/shell/ScreenIds.h"

#include "core/CoreData/CoreDataManager.h"
#include "core/CoreData/LocalRESTShellDevice.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vantrel::testing {

/** A stored forward record as the forwards file holds it. */
inline Json forwardRecord(const std::string& key, const std::string& deviceName, const std::string& serial,
                          const std::string& remotePort, const std::string& localPort)
{
    return {{"id", key},
            {"local_port", localPort},
            {"remote_port", remotePort},
            {"is_unrestricted", false},
            {"device", {{"name", deviceName}, {"serial", serial}}}};
}

/** Puts the forwards into the forwards file, as the daemon would. */
inline void storeForwards(const Json& forwards)
{
    QVERIFY(SecureStorage::sharedStorage().setData(forwards).ok());
}

/** Replaces the device cache with these device records. */
inline void cacheDevices(const Json& devices)
{
    ManagedObjectContext& context = CoreDataManager::instance().managedObjectContext();
    QVERIFY(LocalRESTShellDevice::clearInContext(context).ok());
    QVERIFY(LocalRESTShellDevice::devicesFromMessages(devices, context).ok());
    CoreDataManager::saveContext(context);
}

/** "device 0" … with serials "SN-0" …, all online. */
inline Json numberedDevices(int count)
{
    Json devices = Json::array();
    for (int i = 0; i < count; ++i) {
        devices.push_back({{"serial", "SN-" + std::to_string(i)}, {"name", "device " + std::to_string(i)}, {"online", true}});
    }
    return devices;
}

/** Signs the fake world's user in with these allowed ports (nothing: no list) and device limit. */
inline void signInWithPorts(const JsonField& forwardingPorts, const JsonField& deviceLimit = JsonField())
{
    RESTShellUser user;
    user.msgName = "Demo User";
    user.msgEmail = "demo@corvane.test";
    user.msgForwardingPorts = forwardingPorts;
    user.msgDeviceLimit = deviceLimit;
    ShellUserDefaults::sharedInstance().setRESTShellUser(user);
}

/** Lets pool threads finish and the main queue run, moving its clock in small steps, until condition holds. */
inline bool settleUntil(Frame& frame, const std::function<bool()>& condition)
{
    for (int step = 0; step < 400; ++step) {
        app::backgroundThreads().waitForDone();
        frame.queue.advance(std::chrono::milliseconds(5));
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

/** Lets the admin check answer and what it queued run. */
inline void settle(Frame& frame)
{
    app::backgroundThreads().waitForDone();
    frame.queue.runDue();
}

inline app::DevicesViewController& showList(Frame& frame)
{
    auto* list = qobject_cast<app::DevicesViewController*>(frame.windows().goToDefaultController());
    settle(frame);
    return *list;
}

/** The message box of that object name shown over the window, or nullptr. */
inline QMessageBox* shownBox(Frame& frame, const char* objectName = app::kAlertName)
{
    for (auto* box : frame.windows().window().findChildren<QMessageBox*>(QString::fromLatin1(objectName))) {
        if (box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

/** Presses the button of the shown box and lets it close. */
inline void answerBox(Frame& frame, QMessageBox& box, QMessageBox::StandardButton which)
{
    box.button(which)->click();
    settle(frame);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/** The data text of the command the fake daemon got last (101: the complete forwards). */
inline Json lastForwardsSent(Frame& frame)
{
    const IPCCommand& command = frame.world.daemon.commands.back();
    if (integerValueOf(command.code) != IPCCommand::kSetData) {
        return Json();
    }
    return parseJson(textOf(command.data).value_or("")).value_or(Json());
}

} // namespace vantrel::testing
