/*
 * Holds back a ServerTlsStream's reads and writes with a timer that thaw() cancels, half-closes it
 * for a server teardown, and closes it at once for Beast.
 */
#include "sandbox/ServerTlsStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace vantrel::sandbox {

ServerTlsStream::ServerTlsStream(std::unique_ptr<TlsStream> stream)
    : m_stream(std::move(stream))
    , m_thaw(m_stream->get_executor())
{
}

void ServerTlsStream::freeze()
{
    m_frozen = true;
    // A timer set to the farthest time never fires, so held operations resume only when thaw()
    // cancels it.
    m_thaw.expires_at(boost::asio::steady_timer::time_point::max());
}

void ServerTlsStream::thaw()
{
    m_frozen = false;
    m_thaw.cancel();
}

void ServerTlsStream::endSending()
{
    if (!m_stream->socket().is_open()) {
        return;
    }
    ERR_clear_error();
    SSL_shutdown(m_stream->native_handle()); // the socket does not block: sent now, or not at all
    boost::system::error_code ignored;
    m_stream->socket().shutdown(TlsStream::Socket::shutdown_send, ignored);
}

void beast_close_socket(ServerTlsStream& stream)
{
    stream.tls().shutdownAndClose();
}

} // namespace vantrel::sandbox
