#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "app/platform/sntp_client.h"
#include "tests/support/net/loopback_sntp_responder.h"

using Clock = std::chrono::system_clock;
using testnet::LoopbackSntpResponder;
using testnet::SntpAnswer;

namespace {

// Local time of the given calendar day and hour, as the station's clock would show it.
Clock::time_point LocalTime(int year, int month, int day, int hour = 12) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&tm));
}

class SntpTest : public ::testing::Test {
 protected:
  void SetUp() override { responder_.Start(); }

  platform::SntpConfig Config(int timeoutMs = 800) const {
    platform::SntpConfig config;
    config.host = "127.0.0.1";
    config.port = responder_.Port();
    config.timeoutMs = timeoutMs;
    return config;
  }

  LoopbackSntpResponder responder_;
};

TEST_F(SntpTest, DecisionFollowsTheAnsweredDate) {
  struct Case {
    const char* name;
    Clock::time_point time;
    bool expected;
  };
  const Case cases[] = {
      {"1 January 2022, noon", LocalTime(2022, 1, 1), false},
      {"1 January 2022, last minute", LocalTime(2022, 1, 1, 23) + std::chrono::minutes(59), false},
      {"2 January 2022, first hour", LocalTime(2022, 1, 2, 0), true},
      {"2 January 2022, noon", LocalTime(2022, 1, 2), true},
      {"31 December 2021", LocalTime(2021, 12, 31), false},
      {"today", Clock::now(), true},
      {"after the 2036 wrap", LocalTime(2040, 6, 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SntpAnswer answer;
    answer.time = c.time;
    responder_.SetAnswer(answer);
    std::optional<Clock::time_point> answered;
    EXPECT_EQ(platform::TemInternet(Config(), &answered), c.expected);
    ASSERT_TRUE(answered.has_value());
    EXPECT_LT(std::chrono::abs(*answered - c.time), std::chrono::seconds(2));
  }
}

TEST_F(SntpTest, InvalidRepliesAreDiscardedUntilTheTimeout) {
  struct Case {
    const char* name;
    void (*change)(SntpAnswer&);
  };
  const Case cases[] = {
      {"no answer", [](SntpAnswer& a) { a.silent = true; }},
      {"malformed reply", [](SntpAnswer& a) { a.malformed = true; }},
      {"wrong originate", [](SntpAnswer& a) { a.echoOriginate = false; }},
      {"client mode", [](SntpAnswer& a) { a.mode = 3; }},
      {"kiss of death stratum 0", [](SntpAnswer& a) { a.stratum = 0; }},
      {"stratum 16", [](SntpAnswer& a) { a.stratum = 16; }},
      {"unsynchronised", [](SntpAnswer& a) { a.leap = 3; }},
      {"zero transmit time", [](SntpAnswer& a) { a.zeroTransmit = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SntpAnswer answer;
    c.change(answer);
    responder_.SetAnswer(answer);
    int before = responder_.Requests();
    auto start = std::chrono::steady_clock::now();
    auto result = platform::SntpQuery(Config(600));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_GE(elapsed, std::chrono::milliseconds(590));
    EXPECT_EQ(responder_.Requests(), before + 1);
    std::optional<Clock::time_point> answered = Clock::now();
    EXPECT_FALSE(platform::TemInternet(Config(300), &answered));
    EXPECT_FALSE(answered.has_value());
  }
}

TEST_F(SntpTest, StratumAndModeBoundsAccepted) {
  for (int stratum : {1, 15}) {
    for (int mode : {4, 5}) {
      SCOPED_TRACE("stratum " + std::to_string(stratum) + " mode " + std::to_string(mode));
      SntpAnswer answer;
      answer.stratum = static_cast<std::uint8_t>(stratum);
      answer.mode = static_cast<std::uint8_t>(mode);
      responder_.SetAnswer(answer);
      EXPECT_TRUE(platform::SntpQuery(Config()).ok);
    }
  }
}

TEST_F(SntpTest, DefaultTimeoutIsFourSecondsAndNoAnswerIsFalse) {
  EXPECT_EQ(platform::SntpConfig{}.timeoutMs, 4000);
  EXPECT_EQ(platform::SntpConfig{}.port, 123);
  SntpAnswer answer;
  answer.silent = true;
  responder_.SetAnswer(answer);
  auto config = Config();
  config.timeoutMs = platform::SntpConfig{}.timeoutMs;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::TemInternet(config));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3990));
}

TEST(SntpNamesTest, UnresolvableHostOrClosedPortIsFalse) {
  platform::SntpConfig config;
  config.host = "host.invalid";
  config.timeoutMs = 300;
  EXPECT_FALSE(platform::TemInternet(config));
  // Nothing listens on this port: the refusal must not end in a crash or a true result.
  LoopbackSntpResponder closed;
  closed.Start();
  config.host = "127.0.0.1";
  config.port = closed.Port();
  closed.Stop();
  EXPECT_FALSE(platform::TemInternet(config));
}

TEST(NtpTimestampTest, EraRuleDecodesBothSidesOfTheWrap) {
  struct Case {
    const char* name;
    Clock::time_point time;
  };
  const Case cases[] = {
      {"1 January 2022", Clock::from_time_t(1640995200)},
      {"just before the wrap", Clock::from_time_t(2085978495)},
      {"the wrap, 7 February 2036 06:28:16", Clock::from_time_t(2085978496)},
      {"1 January 2040", Clock::from_time_t(2208988800)},
      {"1 January 2100", Clock::from_time_t(4102444800)},
      {"1 January 1970", Clock::from_time_t(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = c.time + std::chrono::milliseconds(250);
    std::uint64_t wire = platform::TimePointToNtp(t);
    EXPECT_EQ(wire, testnet::ToNtpTimestamp(t));
    EXPECT_LT(std::chrono::abs(platform::NtpToTimePoint(wire) - t), std::chrono::microseconds(1));
  }
  // The wrap itself is seconds value 0 of era 1.
  EXPECT_EQ(platform::TimePointToNtp(Clock::from_time_t(2085978496)) >> 32, 0u);
}

}  // namespace
