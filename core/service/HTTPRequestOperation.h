#pragma once

#include "core/service/DecodedAnswer.h"
#include "core/service/HttpClient.h"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

/**
 * One HTTP request run by the HTTP client, with its outcome delivered on the main queue, or on an event loop of
 * the caller's (runOn). The operation stays alive until its completion has run, whether or not the caller keeps
 * it. Start and cancel from where the outcome is delivered.
 */
class HTTPRequestOperation : public std::enable_shared_from_this<HTTPRequestOperation> {
public:
    /** Receives the answer as it came. */
    using Completion = std::function<void(Result<http::Response>)>;
    /** Receives the answer with its JSON body decoded; the decoding happens before the main queue gets it, so a
     *  large body (a device list of thousands) never holds up the main queue. */
    using AnswerCompletion = std::function<void(DecodedAnswer)>;

    HTTPRequestOperation(http::Client& client, http::Request request, Completion completion);
    HTTPRequestOperation(http::Client& client, http::Request request, AnswerCompletion completion);
    virtual ~HTTPRequestOperation() = default;
    HTTPRequestOperation(const HTTPRequestOperation&) = delete;
    HTTPRequestOperation& operator=(const HTTPRequestOperation&) = delete;

    /**
     * Runs the exchange on loop (an io_context's, run by one thread) and completes there, sparing the trips to the
     * client's thread and the main queue. Call before start.
     */
    void runOn(boost::asio::any_io_executor loop) { m_loop = std::move(loop); }

    /** Sends the request; the completion runs once, on the main queue or the loop given to runOn. */
    virtual void start();
    /** Stops the request: the completion then runs with the cancelled error, unless it has run already. */
    virtual void cancel();

    const http::Request& request() const { return m_request; }

private:
    /** Runs where the outcome arrives; returns the main-queue task that hands it to the completion. */
    using Delivery = std::function<std::function<void()>(Result<http::Response>)>;

    http::Client& m_client;
    http::Request m_request;
    Delivery m_delivery; // moved into the exchange by start
    std::optional<boost::asio::any_io_executor> m_loop;
    // Only to cancel it: the exchange owns this operation (through its completion) until it completes, and a
    // strong reference back would keep both alive forever if its loop went away first.
    std::weak_ptr<http::Exchange> m_exchange;
};

} // namespace vantrel
