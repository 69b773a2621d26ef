#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace vantrel::bench {

/** The system buffers of the emulator's sockets, each way. */
constexpr int kEmulatorSocketBuffer = 128 * 1024;

/**
 * Settings of every socket of the emulator: no Nagle delay (the path delays bytes, the emulator must not add its
 * own), and small system buffers, so that what waits between the two ends is bounded by the path's window rather
 * than by loopback buffers that grow to megabytes.
 */
inline void tuneSocket(boost::asio::ip::tcp::socket& socket)
{
    boost::system::error_code ignored;
    socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    socket.set_option(boost::asio::socket_base::receive_buffer_size(kEmulatorSocketBuffer), ignored);
    socket.set_option(boost::asio::socket_base::send_buffer_size(kEmulatorSocketBuffer), ignored);
}

} // namespace vantrel::bench
