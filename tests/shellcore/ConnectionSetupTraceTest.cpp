// The set-up trace's log text, which the benchmarks read back step by step.

#include "ShellCore/ConnectionSetupTrace.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Every step set here is printed as microseconds after `accepted`, the 10 s origin cancelling out:
// 40 µs gives "relay opening 40". Steps never set, such as `identityKnown`, are missing from the
// text.
TEST(ConnectionSetupTraceTest, StepsReadInMicrosecondsAfterTheAcceptAndUnreachedOnesAreLeftOut)
{
    ConnectionSetupTrace trace;
    trace.accepted = ConnectionSetupTrace::Clock::time_point(10s);
    trace.relay.started = trace.accepted + 40us;
    trace.relay.tcpConnected = trace.accepted + 150us;
    trace.portsCalled = trace.accepted + 1200us;
    trace.firstBytesBack = trace.accepted + 2500us;
    EXPECT_EQ(trace.describe(),
              "relay opening 40, relay TCP 150, ports call 1200, first bytes back 2500 (µs after the accept)");
}

// With `relayOpenedAhead` set, the text starts with the "opened ahead" clause. A step before the
// accept prints negative: -3 ms gives "identity -3000".
TEST(ConnectionSetupTraceTest, ARelayConnectionOpenedAheadShowsItsStepsBeforeTheAccept)
{
    ConnectionSetupTrace trace;
    trace.accepted = ConnectionSetupTrace::Clock::time_point(10s);
    trace.relayOpenedAhead = true;
    trace.relay.identityKnown = trace.accepted - 3ms;
    trace.portsAnswered = trace.accepted + 700us;
    EXPECT_EQ(trace.describe(),
              "relay connection opened ahead; identity -3000, ports answer 700 (µs after the accept)");
}

} // namespace
} // namespace vantrel
