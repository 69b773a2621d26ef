/*
 * Keeps one relay connection ready before a client needs it. open stores the two notices and
 * starts the identity request. The handler's delegate callbacks then record the first identity and
 * call onReady, or, on a disconnect or error, pass the handler to discardRoutingHandler and call
 * onLost. take hands the handler and identity to the caller and drops both notices. close discards
 * the handler with no notice.
 */
#include "ShellCore/WarmRelay.h"

#include "platform/Log.h"

namespace vantrel {

WarmRelay::WarmRelay(PrivateTag, const std::string& serial, const boost::asio::any_io_executor& executor,
                     const TunnelTimings& timings)
    : m_executor(executor)
    , m_handler(std::make_unique<ShellRoutingHandler>(serial, executor))
{
    // Registering as delegate lets the handler's identity, disconnect and error callbacks reach
    // this object; the destructor removes it while the handler is still owned.
    m_handler->addDelegate(this);
    m_handler->setKeepAlive(timings.relayQuietBeforePing, timings.relaySilenceLimit);
}

WarmRelay::~WarmRelay()
{
    if (m_handler) {
        m_handler->removeDelegate(this);
    }
}

std::shared_ptr<WarmRelay> WarmRelay::create(const std::string& serial, const boost::asio::any_io_executor& executor,
                                             const TunnelTimings& timings)
{
    return std::make_shared<WarmRelay>(PrivateTag{}, serial, executor, timings);
}

void WarmRelay::open(Notice onReady, Notice onLost)
{
    m_onReady = std::move(onReady);
    m_onLost = std::move(onLost);
    m_handler->startGetDeviceIdentifier();
}

std::optional<WarmRelay::Taken> WarmRelay::take()
{
    // Without an identity the connection is not ready yet; once taken, the moved-from handler is
    // empty, so a second take returns nothing.
    if (!m_handler || !m_identity) {
        return std::nullopt;
    }
    // The delegate is removed before the handler leaves, so its later callbacks cannot reach this
    // object, which no longer owns it.
    m_handler->removeDelegate(this);
    m_onReady = nullptr;
    m_onLost = nullptr;
    return Taken{std::move(m_handler), *m_identity};
}

void WarmRelay::close()
{
    m_onReady = nullptr;
    m_onLost = nullptr;
    discardRoutingHandler(m_handler, this, m_executor);
}

void WarmRelay::ShellOnIdentityRetrieved(const std::string& identity)
{
    if (m_identity) {
        return; // the relay said it twice: the first stands
    }
    m_identity = identity;
    if (m_onReady) {
        m_onReady();
    }
}

void WarmRelay::ShellOnDisconnectedWithCode(std::int64_t, const std::string& reason, bool)
{
    logFormat("relay connection opened ahead ended: {}", reason);
    lose();
}

void WarmRelay::ShellOnError(const Error& error)
{
    logFormat("relay connection opened ahead failed: {}", error.description);
    lose();
}

void WarmRelay::lose()
{
    discardRoutingHandler(m_handler, this, m_executor);
    // Moving the notice out and clearing both members before calling it means a later disconnect
    // or error runs no notice again.
    const Notice onLost = std::move(m_onLost);
    m_onReady = nullptr;
    m_onLost = nullptr;
    if (onLost) {
        onLost();
    }
}


} // namespace vantrel
