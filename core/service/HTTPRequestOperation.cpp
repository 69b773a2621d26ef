#include "core/service/HTTPRequestOperation.h"

#include "core/dispatch/MainQueue.h"

namespace vantrel {

HTTPRequestOperation::HTTPRequestOperation(http::Client& client, http::Request request, Completion completion)
    : m_client(client)
    , m_request(std::move(request))
    , m_delivery([completion = std::move(completion)](Result<http::Response> outcome) -> std::function<void()> {
        return [completion, outcome = std::move(outcome)]() mutable { completion(std::move(outcome)); };
    })
{
}

HTTPRequestOperation::HTTPRequestOperation(http::Client& client, http::Request request, AnswerCompletion completion)
    : m_client(client)
    , m_request(std::move(request))
    , m_delivery([completion = std::move(completion)](Result<http::Response> outcome) -> std::function<void()> {
        return [completion, answer = DecodedAnswer::decode(outcome)]() mutable { completion(std::move(answer)); };
    })
{
}

void HTTPRequestOperation::start()
{
    if (m_loop) {
        // The exchange completes on the loop itself: the outcome is used right there.
        m_exchange = m_client.send(m_request, *m_loop,
                                   [self = shared_from_this(), deliver = std::move(m_delivery)](
                                       Result<http::Response> outcome) { deliver(std::move(outcome))(); });
        return;
    }
    // The exchange keeps this operation alive until its outcome has been handed to the main queue and used.
    m_exchange = m_client.send(m_request, [self = shared_from_this(), deliver = std::move(m_delivery)](
                                              Result<http::Response> outcome) {
        // An answer that arrives after the program's loop has gone has nobody to go to.
        MainQueue::postIfInstalled([self, task = deliver(std::move(outcome))]() { task(); });
    });
}

void HTTPRequestOperation::cancel()
{
    if (const auto exchange = m_exchange.lock()) {
        m_client.cancel(exchange);
    }
}

} // namespace vantrel
