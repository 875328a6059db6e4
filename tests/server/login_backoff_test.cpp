// The failed-login count per address: kept across connections, forgotten after a quiet
// while, and bounded in size.
#include "remote/exchange_server_backoff.h"

#include <gtest/gtest.h>

namespace {

using exchange::LoginBackoff;
using std::chrono::minutes;

TEST(LoginBackoff, CountsForgetsAndStaysBounded) {
    LoginBackoff b(3, minutes(10));
    const auto t0 = LoginBackoff::Clock::time_point{} + minutes(100);
    EXPECT_EQ(b.failed("a", t0), 1);
    EXPECT_EQ(b.failed("a", t0 + minutes(9)), 2);
    EXPECT_EQ(b.failures("a", t0 + minutes(18)), 2) << "quiet for less than the while";
    EXPECT_EQ(b.failures("a", t0 + minutes(19)), 0);
    EXPECT_EQ(b.failed("a", t0 + minutes(19)), 1) << "counting starts again";
    b.succeeded("a");
    EXPECT_EQ(b.failures("a", t0 + minutes(19)), 0);

    // Full: the address quiet the longest makes room, the others keep their counts.
    b.failed("x", t0);
    b.failed("y", t0 + minutes(1));
    b.failed("y", t0 + minutes(1));
    b.failed("z", t0 + minutes(2));
    b.failed("new", t0 + minutes(3));
    EXPECT_EQ(b.size(), 3U);
    EXPECT_EQ(b.failures("x", t0 + minutes(3)), 0);
    EXPECT_EQ(b.failures("y", t0 + minutes(3)), 2);
    EXPECT_EQ(b.failures("new", t0 + minutes(3)), 1);
}

} // namespace
