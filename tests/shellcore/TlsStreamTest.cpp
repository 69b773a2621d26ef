/*
 * Tests drive `TlsStream` over loopback TCP with `io_context` polled on the test thread. One test
 * closes a stream mid-handshake and checks that a later write fails instead of reaching a new
 * connection that reused its descriptor number. The other test uses two streams with real
 * credentials and small socket buffers. It checks that a 4 MiB write completes only once a reader
 * drains it, and that the bytes arrive unchanged.
 */
#include "ShellCore/TlsStream.h"

#include "core/service/TlsClient.h"
#include "sandbox/TlsCredentials.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vantrel {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

TEST(TlsStream, AClosedStreamNeverTouchesTheDescriptorNumberItHad)
{
    boost::asio::io_context context;
    tcp::acceptor listener(context, {boost::asio::ip::address_v4::loopback(), 0});
    const auto tls = tls::makeClientContext(std::nullopt);
    TlsStream stream(context.get_executor(), tls->native_handle());
    stream.socket().connect(listener.local_endpoint());
    tcp::socket server = listener.accept();

    // The handshake starts (its first flight goes out), then the stream is closed while it waits.
    stream.async_handshake([](const boost::system::error_code&, std::size_t) {});
    // `poll` runs only ready handlers without blocking, so the handshake's first flight is sent.
    // The accepted server socket never answers, leaving the handshake pending.
    context.poll();
    const int oldDescriptor = stream.socket().native_handle();
    stream.shutdownAndClose();
    // Lets any handlers queued by the close run before the descriptor number is taken by another
    // socket.
    context.poll();

    // A new connection now gets the same descriptor number.
    tcp::socket other(context);
    other.connect(listener.local_endpoint());
    tcp::socket otherServer = listener.accept();
    // The rest of the test proves something only if the number really was reused, so it stops here
    // otherwise.
    ASSERT_EQ(other.native_handle(), oldDescriptor);

    boost::system::error_code writeResult;
    stream.async_write_some(boost::asio::buffer(std::string_view("must not leak")),
                            [&](const boost::system::error_code& error, std::size_t) { writeResult = error; });
    // The earlier `poll` calls ran out of work and stopped the context, and it runs nothing more
    // until restarted.
    context.restart();
    context.run_for(std::chrono::milliseconds(200));
    EXPECT_EQ(writeResult, boost::asio::error::bad_descriptor);

    // Non-blocking, so an empty socket yields `would_block` at once instead of hanging the test.
    otherServer.non_blocking(true);
    char received[64];
    boost::system::error_code readError;
    otherServer.read_some(boost::asio::buffer(received), readError);
    EXPECT_EQ(readError, boost::asio::error::would_block) << "nothing may reach the other connection";
}

// A write seals several records and hands them to the socket at once; what the socket cannot take goes out as it
// drains, before anything else, and the write completes only when all of it has gone.
TEST(TlsStream, AWriteTheSocketCannotTakeAtOnceArrivesWholeAndInOrder)
{
    auto credentials = sandbox::TlsCredentials::issue();
    ASSERT_TRUE(credentials);
    asio::ssl::context serverTls(asio::ssl::context::tls_server);
    serverTls.use_certificate_chain(asio::buffer(credentials.value().serverCertificatePem));
    serverTls.use_private_key(asio::buffer(credentials.value().serverKeyPem), asio::ssl::context::pem);
    asio::ssl::context clientTls(asio::ssl::context::tls_client);
    clientTls.add_certificate_authority(asio::buffer(credentials.value().caCertificatePem));
    clientTls.set_verify_mode(asio::ssl::verify_peer);

    asio::io_context context;
    tcp::acceptor listener(context, {asio::ip::address_v4::loopback(), 0});
    TlsStream client(context.get_executor(), clientTls.native_handle());
    TlsStream server(context.get_executor(), serverTls.native_handle(), TlsStream::Role::Server);
    client.socket().connect(listener.local_endpoint());
    // The accepted socket replaces the server stream's own unconnected one.
    server.socket() = listener.accept();
    // Socket buffers of a fixed, small size: the write fills them long before it is done.
    client.socket().set_option(tcp::socket::send_buffer_size(64 * 1024));
    server.socket().set_option(tcp::socket::receive_buffer_size(64 * 1024));

    int handshakes = 0;
    const auto handshaken = [&](const error_code& error, std::size_t) {
        EXPECT_FALSE(error) << error.message();
        ++handshakes;
    };
    client.async_handshake(handshaken);
    server.async_handshake(handshaken);
    // `run_one_for` returns 0 once 5 s pass with nothing run, which ends the loop; the assert then
    // reports the missing handshake.
    while (handshakes < 2 && context.run_one_for(std::chrono::seconds(5)) > 0) {
    }
    ASSERT_EQ(handshakes, 2);

    // The extra 3 bytes keep the length off a power-of-two size.
    std::string sent(4 * 1024 * 1024 + 3, '\0');
    for (std::size_t index = 0; index < sent.size(); ++index) {
        // Each byte depends on its position, so a chunk delivered twice, dropped or out of order
        // changes the comparison.
        sent[index] = static_cast<char>((index * 2654435761U) >> 13);
    }
    std::optional<std::size_t> written;
    asio::async_write(client, asio::buffer(sent), [&](const error_code& error, std::size_t size) {
        EXPECT_FALSE(error) << error.message();
        written = size;
    });
    context.restart(); // the handshakes left it without work, which stops it
    // With no reader posted yet, 100 ms of running cannot finish the write.
    context.run_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(written) << "nobody reads yet: the write cannot have completed";

    std::string received(sent.size(), '\0');
    std::optional<std::size_t> read;
    asio::async_read(server, asio::buffer(received), [&](const error_code& error, std::size_t size) {
        EXPECT_FALSE(error) << error.message();
        read = size;
    });
    context.restart();
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each step waits at most 100 ms, and the whole exchange at most 20 s.
    while ((!written || !read) && std::chrono::steady_clock::now() < giveUpAt) {
        context.run_one_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(written, sent.size());
    // A short or failed read would make the byte comparison meaningless, so the test stops here.
    ASSERT_EQ(read, sent.size());
    EXPECT_TRUE(received == sent) << "the bytes arrive whole and in order";
}

} // namespace
} // namespace vantrel
