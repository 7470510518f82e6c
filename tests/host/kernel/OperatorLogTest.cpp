// The operator's log: levels, styles, what is left out, and what must never be in it.

#include <gmock/gmock.h>

#include <cstdlib>
#include <thread>

#include "host/kernel/OperatorLog.h"
#include "tests/host/kernel/KernelFixture.h"

namespace plexion_host {
namespace {

using std::chrono::minutes;
using testing::HasSubstr;
using testing::MatchesRegex;
using Style = LogSettings::Style;

class OperatorLogTest : public KernelFixture {
 protected:
  OperatorLog Make(LogLevel level, Style style) {
    return OperatorLog({level, style, false}, [this] { return now_; });
  }
  OperatorLog::Clock::time_point now_ = OperatorLog::Clock::from_time_t(1795428000);
};

TEST_F(OperatorLogTest, EachStyleSaysTheSame) {
  LogRecord record{LogLevel::kWarning,
                   "zone main: skips a \"b\".mvx: it is cut",
                   {{"zone", "main"}, {"content", "a \"b\".mvx"}, {"ms", "8000", true}}};
  EXPECT_THAT(Make(LogLevel::kInfo, Style::kTimed).Line(record),
              MatchesRegex("2026-11-2[34] [0-9:]+ warning zone main: skips .*it is cut\n"));
  EXPECT_EQ(Make(LogLevel::kInfo, Style::kJournal).Line(record), "<4>" + record.text + "\n");
  const std::string json = Make(LogLevel::kInfo, Style::kJson).Line(record);
  EXPECT_THAT(json, MatchesRegex("\\{\"time\":\"2026-11-2[34]T[0-9:]+\\.000[+-][0-9:]+\",\"level\":"
                                 "\"warning\",\"zone\":\"main\".*\\}\n"));
  EXPECT_THAT(json, HasSubstr(R"("content":"a \"b\".mvx","ms":8000,"message":"zone main: skips)"));
  record.text = "it says\n<3>2026-11-23 10:00:00 error fire";
  EXPECT_THAT(Make(LogLevel::kInfo, Style::kTimed).Line(record),
              HasSubstr(" warning it says\n    <3>2026"));
  EXPECT_EQ(Make(LogLevel::kInfo, Style::kJournal).Line(record),
            "<4>it says\n<4>    <3>2026-11-23 10:00:00 error fire\n");
  record.text = "control \x01 and\tline\nend";
  EXPECT_THAT(Make(LogLevel::kInfo, Style::kJson).Line(record),
              HasSubstr(R"("message":"control \\x01 and\tline\nend")"));
}

TEST_F(OperatorLogTest, WhatIsLessUrgentThanAskedIsLeftOut) {
  const LogLevel levels[] = {LogLevel::kError, LogLevel::kWarning, LogLevel::kInfo,
                             LogLevel::kDebug};
  for (const LogLevel asked : levels) {
    for (const LogLevel level : levels) {
      OperatorLog log = Make(asked, Style::kJournal);
      EXPECT_EQ(log.Line({level, "x"}).empty(), level > asked);
    }
  }
  EXPECT_EQ(ReadLogLevel("warning"), LogLevel::kWarning);
  EXPECT_FALSE(ReadLogLevel("warnings"));
}

TEST_F(OperatorLogTest, TheSameTroubleIsSaidOnceAnHourWithItsNumber) {
  OperatorLog log = Make(LogLevel::kInfo, Style::kJournal);
  const LogRecord trouble{LogLevel::kWarning, "skips cut.mvx"};
  EXPECT_EQ(log.Line(trouble), "<4>skips cut.mvx\n");
  for (int i = 0; i < 59; ++i) {
    now_ += minutes(1);
    EXPECT_EQ(log.Line(trouble), "");
  }
  EXPECT_EQ(log.Line({LogLevel::kWarning, "skips other.mvx"}), "<4>skips other.mvx\n");
  now_ += minutes(1);
  EXPECT_EQ(log.Line(trouble), "<4>skips cut.mvx (and 59 times since it was said last)\n");
  now_ -= minutes(600);  // a clock that is put back hides nothing
  EXPECT_EQ(log.Line(trouble), "<4>skips cut.mvx\n");
  EXPECT_NE(log.Line({LogLevel::kInfo, "shows a.mvx"}), "");
  EXPECT_NE(log.Line({LogLevel::kInfo, "shows a.mvx"}), "") << "changes are never left out";
  // However much is said, little of it is remembered, and nothing new is lost.
  for (int i = 0; i < 2000; ++i) {
    EXPECT_NE(log.Line({LogLevel::kError, "trouble " + std::to_string(i)}), "");
  }
}

TEST_F(OperatorLogTest, PasswordsAreNeverInIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://me:geheim@example.org/a.mp4", "https://me:***@example.org/a.mp4"},
      {"'rtsp://u:p@ss:w@host:554/x' stalls", "'rtsp://u:***@host:554/x' stalls"},
      {"http://host/a?token=abc&x=1", "http://host/a?token=***&x=1"},
      {"see http://h/?X-Api_Key=1234 there", "see http://h/?X-Api_Key=*** there"},
      {"two: ftp://a:b@c ftp://d:e@f", "two: ftp://a:***@c ftp://d:***@f"},
      {"proxyPassword=x", "proxyPassword=***"},
      {"http://host:8080/mail@example.org", "http://host:8080/mail@example.org"},
      {"a/b=c d://", "a/b=c d://"},
      {"x://a x://@b c:d@ x://e@f:g", "x://a x://@b c:d@ x://e@f:g"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(WithoutPasswords(text), shown);
  const LogRecord record{LogLevel::kInfo, "shows http://a:b@c/", {{"content", "http://a:b@c/"}}};
  EXPECT_THAT(Make(LogLevel::kInfo, Style::kJson).Line(record), testing::Not(HasSubstr("a:b@")));
  kernel_->GetConsole().Log({LogLevel::kError, "http://a:b@c/: it is cut"});
  EXPECT_EQ(errors_.Read(), "plexion: http://a:***@c/: it is cut\n");
}

TEST_F(OperatorLogTest, ModulesTextsAreAtTheirLevel) {
  const std::pair<const char*, LogLevel> cases[] = {
      {"RED ALERT: IPlexionImpl - no Plexion data directory", LogLevel::kError},
      {"YELLOW ALERT: Resize request failed. Reason: Too Big", LogLevel::kWarning},
      {"Plexion", LogLevel::kDebug},
      {"QXPROFILE: qx/plexion/StageWindowImpl:313: 2ms for {", LogLevel::kDebug},
      {"Media: a.mp4: video/quicktime, 640x360", LogLevel::kDebug},
      {"Media: a.mp4: waits for the network", LogLevel::kWarning},
      {"FPS: 60.0 (a.mvx)", LogLevel::kInfo}};
  for (const auto& [line, level] : cases) EXPECT_EQ(LevelOfModuleText(line), level) << line;
}

TEST_F(OperatorLogTest, ModulesTextsStayAsTheyAreUnlessTheLogTakesThem) {
  Console& console = kernel_->GetConsole();
  const auto say = [this] {
    kernel_->Printf("YELLOW ALERT: ");
    std::thread([this] { kernel_->Printf("RED ALERT: other\n"); }).join();
    kernel_->Printf("%s\nPlexion\n", "a.mvx");
  };
  say();
  EXPECT_EQ(output_.Read(), "YELLOW ALERT: RED ALERT: other\na.mvx\nPlexion\n");
  console.SetLog({LogLevel::kInfo, Style::kJournal, false});
  say();
  EXPECT_EQ(output_.Read(), "YELLOW ALERT: RED ALERT: other\na.mvx\nPlexion\n");
  EXPECT_EQ(errors_.Read(), "");
  console.SetLog({LogLevel::kInfo, Style::kJournal, true});
  say();
  console.PrintPlain("answer\n");
  EXPECT_EQ(errors_.Read(), "<3>RED ALERT: other\n<4>YELLOW ALERT: a.mvx\n") << "whole lines";
  EXPECT_EQ(output_.Read(), "answer\n");
  // A line without an end is kept for a while, and no longer.
  for (int i = 0; i < 20; ++i) kernel_->Printf("%s", std::string(1000, 'x').c_str());
  EXPECT_EQ(errors_.Read(), "<6>" + std::string(17000, 'x') + "\n");
  kernel_->Printf("\n");
}

TEST_F(OperatorLogTest, TheJournalIsKnownByItsStream) {
  struct Restore {
    ~Restore() { unsetenv("JOURNAL_STREAM"); }
  } const restore;
  EXPECT_FALSE(GoesToJournal(STDERR_FILENO));
  setenv("JOURNAL_STREAM", "1:2", 1);
  EXPECT_FALSE(GoesToJournal(STDERR_FILENO)) << "somebody else's, handed down";
}

}  // namespace
}  // namespace plexion_host
