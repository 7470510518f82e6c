// The launcher's commands for windows.

#include <gmock/gmock.h>

#include "host/base/CommandWords.h"
#include "host/launcher/commands/HostCommand.h"
#include "host/launcher/commands/OperatorShell.h"
#include "host/launcher/commands/WindowTable.h"
#include "host/launcher/ctl/CtlCommand.h"
#include "host/launcher/run/WindowControl.h"
#include "host/shell/CommandTable.h"
#include "tests/host/shell/FakeWindow.h"
#include "tests/host/shell/ShellHost.h"

namespace plexion_host {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

/// Two windows: 1 plays, 2 is still loading.
class Windows final : public IHostWindows {
 public:
  Windows() {
    playing.plane = &plane;
    entries = {{1, "one.mvx", &playing, qx::plexion::kStatusPlaying, false, false},
               {2, "two.mvx", &loading, qx::plexion::kStatusLoading, true, false}};
  }
  void WithWindows(const std::function<void(std::vector<HostWindow>&)>& visit) override {
    visit(entries);
  }
  qx::plexion::IPlexionSets* GetService() override { return nullptr; }
  void RequestQuit() override { quit = true; }

  FakeOutputPlane plane;
  FakeWindow playing;
  FakeWindow loading;
  std::vector<HostWindow> entries;
  bool quit = false;
};

/// Two zones; writes down what it is told.
class Playing final : public PlayControl {
 public:
  bool Next(const std::string& zone, std::string& error) override {
    return Note("next", zone, error);
  }
  bool Previous(const std::string& zone, std::string& error) override {
    return Note("previous", zone, error);
  }
  bool Play(const std::string& what, const std::string& zone, std::string& error) override {
    return Note("play " + what, zone, error);
  }
  bool Pause(const std::string& zone, std::string& error) override {
    return Note("pause", zone, error);
  }
  bool Report(PlayReport& report, std::string&) override {
    report = {"programme", "Bar", "bar.json", {}};
    PlayedZone zone;
    zone.zone = "main";
    zone.next = next;
    zone.content = "a/../b\x01.mvx";
    zone.playlist = "all";
    zone.item = 2;
    zone.items = 5;
    zone.nextInMs = 1500;
    zone.health = {120, 40, 5000};
    zone.window = 7;
    report.zones.push_back(zone);
    PlayedZone other;
    other.zone = "side";
    other.reason = "there is nothing to play";
    report.zones.push_back(other);
    return true;
  }
  std::vector<std::string> calls;
  std::string next = "c.mvx";

 private:
  bool Note(const std::string& call, const std::string& zone, std::string& error) {
    if (!FindZone({"main", "side"}, zone, error)) return false;
    calls.push_back(call + "@" + zone);
    return true;
  }
};

class OperatorCommandsTest : public testing::Test {
 protected:
  OperatorCommandsTest() {
    table_.SetConsole(&TestKernel().GetConsole());
    context_.play = &controls_;
    for (const auto& rules :
         {WindowCommands(), PlayCommands(), SoundCommands(), InputCommands(), LauncherCommands()}) {
      for (const CommandRule& rule : rules) {
        commands_.push_back(std::make_unique<HostCommand>(rule, context_));
        table_.Register(rule.name, commands_.back().get());
      }
    }
  }
  std::string Run(const std::string& line) {
    const CommandTable::Outcome outcome = table_.Run(line);
    return outcome.succeeded ? outcome.output + "OK" : outcome.output + outcome.reason;
  }

  Windows windows_;
  PlayControls controls_;
  CommandContext context_{TestKernel(), windows_};
  std::vector<std::unique_ptr<HostCommand>> commands_;
  CommandTable table_;
};

TEST_F(OperatorCommandsTest, EachActsOnItsWindow) {
  for (const char* line :
       {"move 1 -20 40", "resize 1 320 200", "hide 1", "show 1", "alpha 1 7", "raise 1", "lower 1",
        "pause 1", "play 1", "activate 1", "stop 1", "stop 2"}) {
    EXPECT_EQ(Run(line), "OK") << line;
  }
  EXPECT_THAT(windows_.playing.calls,
              ElementsAre("move -20,40", "resize 320x200 deferred", "visible 0", "visible 1",
                          "alpha 7", "pause", "play", "activate", "terminate 7"));
  EXPECT_THAT(windows_.plane.calls, ElementsAre("above all", "below all"));
  EXPECT_THAT(windows_.loading.calls, ElementsAre("terminate 7"));
  windows_.entries[0].status = qx::plexion::kStatusPaused;
  EXPECT_EQ(Run("resize 1 10 20"), "OK");
  EXPECT_EQ(windows_.playing.calls.back(), "resize 10x20 deferred");
}

TEST_F(OperatorCommandsTest, AResizeIsAnsweredWithWhatBecameOfIt) {
  context_.resizePatience = std::chrono::milliseconds(1);
  const std::pair<std::optional<qx::plexion::StageWindowStatus>, const char*> cases[] = {
      {qx::plexion::kInfoWindowResized, "OK"},
      {qx::plexion::kInfoOutputPlaneResizeFailed,
       "resize: window 1 is not resized: the driver refuses"},
      {qx::plexion::kInfoRenderPlaneResizeFailed,
       "resize: window 1 is not resized: the driver refuses"},
      {qx::plexion::kStatusComplete, "resize: window 1 is not resized: its content has ended"},
      {std::nullopt,
       "resize: window 1 is not resized: its content has not come to the end of a frame in 1 ms"}};
  for (const auto& [outcome, answer] : cases) {
    windows_.playing.resizeOutcome = outcome;
    EXPECT_EQ(Run("resize 1 10 20"), answer);
    EXPECT_EQ(windows_.playing.observer, nullptr);
  }
}

TEST_F(OperatorCommandsTest, SayWhatWasWrongAndWhatWouldBeRight) {
  const std::pair<const char*, const char*> cases[] = {
      {"move 1 2", "move: Y is missing; usage: move N X Y"},
      {"move 1 2 3 4", "move: '4' is one word too many; usage: move N X Y"},
      {"move 1 2 x",
       "move: 'x' is no Y (expected a whole number from -32767 to 32767); usage: move N X Y"},
      {"alpha 1 256",
       "alpha: '256' is no A (expected a whole number from 0 to 255); usage: alpha N A"},
      {"alpha 1 ''", "alpha: '' is no A (expected a whole number from 0 to 255); usage: alpha N A"},
      {"hide 0", "hide: '0' is no N (expected a whole number from 1 to 1000000); usage: hide N"},
      {"hide 99999999999999999999",
       "hide: '99999999999999999999' is no N (expected a whole number from 1 to 1000000); usage: "
       "hide N"},
      {"hide 3", "hide: there is no window 3; there are 1, 2"},
      {"hide 2", "hide: window 2 is not loaded yet"},
      {"pause 2", "pause: window 2 is not loaded yet"},
      {"key ok", "key: there is no input driver"},
      {"click 1 1", "click: there is no input driver"},
      {"snapshot x.png", "snapshot: there is no display to take a picture of"},
      {"quit now", "quit: 'now' is one word too many; usage: quit"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(Run(line), expected);
  // A line that is wrong by itself is told from one that could not be done.
  SoundControl sound;
  context_.sound = &sound;
  const std::pair<const char*, const char*> wrong[] = {
      {"volume 500", "volume: '500' is no volume; expected 0 to 100, or +N or -N"},
      {"volume +500", "volume: '+500' is no volume; expected 0 to 100, or +N or -N"},
      {"volume main 1.5", "volume: '1.5' is no volume; expected 0 to 100, or +N or -N"},
      {"mute main maybe", "mute: 'maybe' is neither on nor off; usage: mute [ZONE|N] [on|off]"},
      {"seek soon", "seek: 'soon' is no moment; expected seconds, M:SS, +S or -S"},
      {"play ''",
       "play: the first word is empty; expected an item, a content, a window's number, or nothing; "
       "'resume ZONE' lets a zone go on"},
      {"pause 0", "pause: '0' is no N (expected a whole number from 1 to 1000000); usage: pause N"},
      {"hide x", "hide: 'x' is no N (expected a whole number from 1 to 1000000); usage: hide N"},
      {"nonsense 'x", "the quote ' at column 10 has no partner"},
  };
  for (const auto& [line, expected] : wrong) {
    const CommandTable::Outcome outcome = table_.Run(line);
    EXPECT_EQ(outcome.reason, expected);
    EXPECT_TRUE(outcome.misused) << line;
  }
  for (const char* line : {"hide 3", "pause 2", "volume far", "next", "snapshot x.png"}) {
    EXPECT_FALSE(table_.Run(line).misused) << line;
  }
  EXPECT_FALSE(windows_.quit);
  windows_.playing.willing = false;
  EXPECT_EQ(Run("pause 1"), "pause: window 1 cannot be paused in 5");
  EXPECT_EQ(Run("move 1 0 0"), "move: the driver refuses");
  windows_.playing.plane = nullptr;
  EXPECT_EQ(Run("move 1 0 0"), "move: window 1 is not on the screen yet");
  windows_.entries.clear();
  EXPECT_EQ(Run("show 1"), "show: there is no window 1; there are no windows");
  EXPECT_EQ(Run("windows"), "there are no windows\nOK");
}

TEST_F(OperatorCommandsTest, ListWindowsWithoutWaitingForALoad) {
  EXPECT_EQ(Run("windows"),
            "no  status  rectangle    order  visible  alpha  active  keys  memory  limit  "
            "graphics  content\n"
            "1   5       640x360-8+9  3      yes      200    yes     no    1000    4000   "
            "50        one.mvx\n"
            "2   2       -            -      -        -      -       yes   1000    4000   "
            "50        two.mvx\nOK");
  windows_.entries[0].content = "http://me:geheim@host/";
  EXPECT_THAT(Run("windows"), HasSubstr("http://me:***@host/\n"));
  windows_.entries[1].content = "two\n3   5";
  EXPECT_THAT(Run("windows"), HasSubstr("50        two\\x0A3   5\nOK")) << "no row of its own";
  // Its status is known without asking, and nothing else of it was asked for.
  EXPECT_EQ(windows_.loading.questions, 0);
}

TEST_F(OperatorCommandsTest, WhatPlaysIsSteeredAndToldOf) {
  EXPECT_EQ(Run("next"), "next: nothing plays now; expected a run that has begun and not ended");
  Playing playing;
  controls_.Set(&playing);
  for (const char* line : {"next", "next side", "previous main", "pause", "pause side", "play",
                           "play menu.mvx", "play 'http://a b' side", "resume", "resume side"}) {
    EXPECT_EQ(Run(line), "OK") << line;
  }
  EXPECT_THAT(playing.calls,
              ElementsAre("next@", "next@side", "previous@main", "pause@", "pause@side", "play @",
                          "play menu.mvx@", "play http://a b@side", "play @", "play @side"));
  EXPECT_EQ(Run("next far"), "next: there is no zone 'far'; expected main, side");
  // A number is a window, as ever; what directs its zone hears of it, and the window from that.
  playing.calls.clear();
  for (const char* line : {"pause 7", "play 7", "resume 7"}) EXPECT_EQ(Run(line), "OK") << line;
  EXPECT_THAT(playing.calls, ElementsAre("pause@main", "play @main", "play @main"));
  EXPECT_THAT(windows_.playing.calls, IsEmpty());
  EXPECT_EQ(Run("pause 1"), "pause: window 1 is on in no zone; 'status' shows what is");
  EXPECT_EQ(Run("status"),
            "programme Bar (bar.json)\n"
            "zone  since  frames  changed    volume  plays                              next\n"
            "main  -      120     0.0 s ago  100     b\\x01.mvx (2 of 5), all            "
            "c.mvx in 1.5 s\n"
            "side  -      0       -          100     nothing: there is nothing to play  -\nOK");
  const std::string json = Run("next --json");
  EXPECT_THAT(json, StartsWith("{\"kind\":\"programme\",\"name\":\"Bar\",\"file\":\"bar.json\""));
  EXPECT_THAT(json, HasSubstr("\"nextInSeconds\":1.5"));
  EXPECT_THAT(
      json,
      HasSubstr("\"health\":{\"frames\":120,\"lastChangeSeconds\":0.04,\"memoryBytes\":5000}"));
  EXPECT_THAT(json, HasSubstr("\"content\":null,\"reason\":\"there is nothing to play\""));
  // The console escapes these in its own way, which JSON does not know.
  playing.next = "\x7f\xc2\x85\xe2\x80\xae";
  EXPECT_THAT(Run("status --json"), HasSubstr("\"next\":\"\\u007f\\u0085\\u202e\""));
  playing.next = "http://me:geheim@host/a.mp4";
  EXPECT_THAT(Run("status --json"), HasSubstr("\"next\":\"http://me:***@host/a.mp4\""));
  EXPECT_THAT(Run("status"), HasSubstr("http://me:***@host/a.mp4 in 1.5 s"));
  EXPECT_EQ(Run("programme"),
            "programme: there is no programme; expected a run of --programme FILE");
  EXPECT_EQ(Run("programme week"),
            "programme: 'week' is no word of it; expected day [YYYY-MM-DD], reload or load FILE");
  EXPECT_EQ(Run("programme load"), "programme: load: FILE is missing; usage: programme load FILE");
  EXPECT_EQ(Run("hide 1 --json"), "hide: '--json' is one word too many; usage: hide N");
  controls_.Set(nullptr);
}

TEST_F(OperatorCommandsTest, WindowsBesideEachOtherArePausedTogether) {
  WindowControl control(windows_);
  controls_.Set(&control);
  EXPECT_EQ(Run("pause"), "OK");
  EXPECT_EQ(Run("play"), "play: nothing is paused");
  windows_.entries[0].status = qx::plexion::kStatusPaused;
  EXPECT_EQ(Run("play"), "OK");
  EXPECT_THAT(windows_.playing.calls, ElementsAre("pause", "play"));
  EXPECT_EQ(Run("pause"), "pause: nothing plays that could be paused");
  EXPECT_THAT(Run("next"), HasSubstr("expected a run of --programme or --signage"));
  EXPECT_THAT(Run("play red.mvx"), HasSubstr("expected a window's number"));
  EXPECT_THAT(Run("status"), HasSubstr("\n2   -      0       -        100     two.mvx"));
  EXPECT_EQ(windows_.loading.questions, 0);
  controls_.Set(nullptr);
}

TEST(CtlCommandTest, WordsReachTheShellAsTheyAre) {
  const std::vector<std::string> words = {"play", "a b", "", "'x' \"y\" \\z", "#1", "\xc3\xa9"};
  std::string line;
  ASSERT_TRUE(QuoteWords(words, line));
  std::vector<std::string> read;
  std::string error;
  ASSERT_TRUE(SplitCommandWords(line, read, error)) << error;
  EXPECT_EQ(words, read);
  EXPECT_FALSE(QuoteWords({"a\nquit"}, line)) << "a second command";
}

TEST_F(OperatorCommandsTest, QuitAsksTheLauncherToEnd) {
  EXPECT_EQ(Run("quit"), "OK");
  EXPECT_TRUE(windows_.quit);
}

TEST_F(OperatorCommandsTest, KeysAndClicksGoTheWayOfAllInput) {
  FakeInput input;
  {
    const MutexLock lock(context_.mutex);
    context_.input = &input;
  }
  EXPECT_EQ(Run("key ok"), "OK");
  EXPECT_EQ(Run("key ok down"), "OK");
  EXPECT_EQ(Run("key ok up"), "OK");
  EXPECT_EQ(Run("click 3 4"), "OK");
  EXPECT_THAT(Run("key nonsense"), StartsWith("key: 'nonsense' is no key (expected a name"));
  EXPECT_THAT(Run("key ok sideways"), HasSubstr("'sideways' is neither down nor up; usage: key "));
  EXPECT_THAT(input.calls, ElementsAre("down 5", "up 5", "down 5", "up 5", "move 3,4", "press 3,4",
                                       "release 3,4"));
}

TEST(OperatorShell, DoesWithoutTheModuleUnlessASocketIsAskedFor) {
  Windows windows;
  LauncherOptions options;
  std::string error;
  EXPECT_TRUE(OperatorShell(TestKernel(), windows).Open(options, error));
  EXPECT_EQ(error, "") << "a shell that nobody wants is not looked for";
  options.pause = true;
  OperatorShell shell(TestKernel(), windows);
  EXPECT_TRUE(shell.Open(options, error));
  EXPECT_THAT(error, StartsWith("module IShell is not available: no library IShell.so"));
  shell.SayGo();
  options.shellSocket = "/tmp/socket";
  EXPECT_FALSE(OperatorShell(TestKernel(), windows).Open(options, error));
}

}  // namespace
}  // namespace plexion_host
