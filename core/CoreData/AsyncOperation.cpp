/*
 * Runs one work step on the process-wide serial operation queue, with a store context of its own,
 * then posts the completion to the main queue. The factories set one of two announcement modes,
 * notify or indicate; start() uses that flag to bracket the work with show and hide notices.
 * enqueue keeps the operation alive until start runs, and the posted completion keeps it alive
 * until the completion runs. The context exists only while main() runs on the queue's thread, and
 * getThreadManagedObjectContext() throws outside that window.
 */
#include "core/CoreData/AsyncOperation.h"

#include "core/CoreData/CoreDataManager.h"
#include "core/CoreData/ManagedObjectContext.h"
#include "core/dispatch/MainQueue.h"
#include "core/dispatch/NotificationCenter.h"
#include "core/dispatch/SerialQueue.h"

#include "platform/Log.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace vantrel {

AsyncOperation::AsyncOperation(WorkStep work, CompletionStep completion, CoreDataManager& manager)
    : m_work(std::move(work))
    , m_manager(manager)
    , mCompletionBlock(std::move(completion))
{
}

std::shared_ptr<AsyncOperation> AsyncOperation::initWithBlock(WorkStep work, CompletionStep completion, bool indicate,
                                                              CoreDataManager& manager)
{
    // The constructor is private, so std::make_shared cannot reach it; the operation is built with
    // new and handed straight to the shared_ptr.
    std::shared_ptr<AsyncOperation> operation(new AsyncOperation(std::move(work), std::move(completion), manager));
    operation->mShouldIndicate = indicate;
    return operation;
}

std::shared_ptr<AsyncOperation> AsyncOperation::initWithBlock(WorkStep work, CompletionStep completion, bool notify,
                                                              std::string initialText, CoreDataManager& manager)
{
    std::shared_ptr<AsyncOperation> operation(new AsyncOperation(std::move(work), std::move(completion), manager));
    operation->mShouldNotify = notify;
    operation->mInitialText = std::move(initialText);
    return operation;
}

std::shared_ptr<AsyncOperation> AsyncOperation::enqueue()
{
    // shared_from_this needs an owning shared_ptr, and the factories give every operation one;
    // capturing self keeps the operation alive until the queue has run start.
    auto self = shared_from_this();
    SerialQueue::operations().post([self] { self->start(); });
    return self;
}

void AsyncOperation::start()
{
    if (mShouldNotify) {
        notifyOfProgress(0.0F);
        notifyOfInfo(mInitialText);
        notifyOfStart(true);
    }
    if (mShouldIndicate) {
        notifyOfStart(true);
    }
    // A std::exception from the work step is caught here, so the context is still released, the
    // hide notice is still posted and the completion is still scheduled.
    try {
        main();
    } catch (const std::exception& exception) {
        logFormat("A background operation failed: {}", exception.what());
    }
    // The context stays on the thread that made it.
    managedObjectContext.reset();
    if (mShouldNotify) {
        notifyOfStart(false);
    }
    if (mShouldIndicate) {
        notifyOfStart(false);
    }
    if (!mCompletionBlock) {
        return;
    }
    // The captured shared_ptr keeps the operation alive until the completion runs; postIfInstalled
    // returns false when no main queue exists.
    if (!MainQueue::postIfInstalled([self = shared_from_this()] { self->mCompletionBlock(); })) {
        logFormat("A background operation ended without a main queue; its completion is dropped");
    }
}

void AsyncOperation::main()
{
    // A new context is made for each run, bound to the manager's current coordinator (one made
    // anew if the store was found damaged).
    managedObjectContext = std::make_unique<ManagedObjectContext>(m_manager.persistentStoreCoordinator());
    if (m_work) {
        m_work(*this);
    }
}

ManagedObjectContext& AsyncOperation::getThreadManagedObjectContext()
{
    // Null before main and after start's reset, so a call outside the work step fails loudly.
    if (managedObjectContext == nullptr) {
        throw std::logic_error("getThreadManagedObjectContext is for the work step only");
    }
    return *managedObjectContext;
}

void AsyncOperation::updateProgress(float progress)
{
    notifyOfProgress(progress);
}

void AsyncOperation::updateText(const std::string& text)
{
    notifyOfInfo(text);
}

void AsyncOperation::cancel()
{
    // Posts only the hide notice; the queue and the work step are not touched.
    notifyOfStart(false);
}

void AsyncOperation::notifyOfStart(bool started)
{
    NotificationCenter::defaultCenter().post(started ? nShowProgress : nHideProgress);
}

void AsyncOperation::notifyOfProgress(float progress)
{
    NotificationCenter::defaultCenter().post(nSetProgress, progress);
}

void AsyncOperation::notifyOfInfo(const std::string& text)
{
    NotificationCenter::defaultCenter().post(nSetText, text);
}

} // namespace vantrel
