// vantrel-linkemu: a network path between a local client and a local server, for the benchmarks, loopback only.
//   vantrel-linkemu --target PORT [--listen PORT] [--delay-ms D] [--rate-mbit R] [--jitter-ms J] [--window-kib W]
// --delay-ms: one-way delay in each direction (the round trip is twice it); --rate-mbit: megabits per second in each
// direction, shared by every connection (0: no limit); --jitter-ms: up to this much more delay per chunk, bytes kept
// in order; --window-kib: bytes a connection may have on the path in each direction (default 4096).
// Prints {"port": N} once listening and serves until SIGINT or SIGTERM. Exit status 2 means bad arguments.

#include "bench/linkemu/LinkEmulator.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <charconv>
#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

using vantrel::bench::LinkEmulator;
using vantrel::bench::LinkProfile;

constexpr const char* kUsage = "usage: vantrel-linkemu --target PORT [--listen PORT] [--delay-ms D] [--rate-mbit R] "
                               "[--jitter-ms J] [--window-kib W]\n";

/** "--name value" pairs of the command line, as numbers; nullopt (after a message) when one is not usable. */
std::optional<std::map<std::string, double>> readOptions(int argc, char** argv)
{
    static const std::map<std::string, double> kDefaults = {{"target", 0},    {"listen", 0},    {"delay-ms", 0},
                                                            {"rate-mbit", 0}, {"jitter-ms", 0}, {"window-kib", 4096}};
    std::map<std::string, double> options = kDefaults;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || !kDefaults.contains(name.substr(2)) || i + 1 >= argc) {
            std::cerr << kUsage;
            return std::nullopt;
        }
        const std::string text = argv[i + 1];
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || value < 0) {
            std::cerr << "vantrel-linkemu: " << name << " needs a non-negative number\n";
            return std::nullopt;
        }
        options[name.substr(2)] = value;
    }
    const auto isPort = [](double value) {
        return value >= 0 && value <= 65535 && value == static_cast<int>(value);
    };
    if (options["target"] < 1 || !isPort(options["target"]) || !isPort(options["listen"])
        || options["window-kib"] < 1) {
        std::cerr << kUsage;
        return std::nullopt;
    }
    return options;
}

std::chrono::microseconds milliseconds(double value)
{
    return std::chrono::microseconds(static_cast<std::int64_t>(value * 1000));
}

} // namespace

int main(int argc, char** argv)
{
    auto options = readOptions(argc, argv);
    if (!options) {
        return 2;
    }
    LinkProfile profile;
    profile.oneWayDelay = milliseconds((*options)["delay-ms"]);
    profile.jitter = milliseconds((*options)["jitter-ms"]);
    profile.bytesPerSecond = (*options)["rate-mbit"] * 1e6 / 8;
    profile.window = static_cast<std::size_t>((*options)["window-kib"] * 1024);

    boost::asio::io_context context;
    try {
        LinkEmulator emulator(context, static_cast<std::uint16_t>((*options)["listen"]),
                              static_cast<std::uint16_t>((*options)["target"]), profile);
        emulator.start();
        boost::asio::signal_set signals(context, SIGINT, SIGTERM);
        signals.async_wait([&context](const boost::system::error_code&, int) { context.stop(); });
        std::cout << "{\"port\": " << emulator.port() << "}" << std::endl;
        context.run();
    } catch (const boost::system::system_error& error) {
        std::cerr << "vantrel-linkemu: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
