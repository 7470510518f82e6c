// Media from addresses: servers and what goes wrong with them, networks that stall, proxies.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "tests/host/media/HttpServer.h"
#include "tests/host/media/MediaFixture.h"

namespace plexion_host::player {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kPicture[] =
    "videotestsrc num-buffers=1 pattern=blue ! video/x-raw,width=64,height=48 ! videoconvert "
    "! pngenc ! filesink location=%";
constexpr char kPictureType[] = "Content-Type: image/png\r\n";
constexpr char kShortVideo[] =
    "videotestsrc num-buffers=6 pattern=blue ! video/x-raw,width=64,height=48,framerate=50/1 "
    "! jpegenc ! matroskamux ! filesink location=%";

/// What the process prints, while this lives.
class StandardOutput {
 public:
  StandardOutput() : before_(dup(1)) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(0, pipe2(ends, O_CLOEXEC));
    read_ = ends[0];
    dup2(ends[1], 1);
    close(ends[1]);
  }
  ~StandardOutput() {
    dup2(before_, 1);
    close(before_);
    close(read_);
  }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  bool WaitFor(const std::string& text) {
    pollfd wait = {read_, POLLIN, 0};
    char buffer[512];
    while (seen_.find(text) == std::string::npos) {
      if (poll(&wait, 1, static_cast<int>(kPatience.count()) * 1000) <= 0) return false;
      const ssize_t got = read(read_, buffer, sizeof buffer);
      if (got <= 0) return false;
      seen_.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

 private:
  const int before_;
  int read_ = -1;
  std::string seen_;
};

class MediaHttpTest : public MediaFixture {
 protected:
  MediaHttpTest() {
    // Where the machine has a proxy of its own, loopback would go through it.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
  }
  void UseProxy(const HttpServer& proxy) {
    parameters_.proxy.Assign("127.0.0.1");
    parameters_.proxyPort = static_cast<unsigned short>(proxy.Port());
  }
  void UpdateProxy(const HttpServer& proxy, const char* user, const char* password) {
    player_->UpdateProxyParameters("127.0.0.1", static_cast<unsigned short>(proxy.Port()), user,
                                   password);
  }
  /// The message with which content ends.
  std::string FailureOf(const std::string& address) {
    return MessageOf(address, [](RecordingWindow& window, PlayerInstance& player) {
      EXPECT_TRUE(window.WaitForEnd());
      EXPECT_NE(kStatusComplete, player.GetStageWindowStatus());
    });
  }
  static HttpServer::Answer Serving(const std::string& body) {
    return [body](const std::string& head) { return HttpServer::ReplyWithRange(head, "", body); };
  }
};

/// Lossy video: blue, more or less.
MATCHER(IsBlue, "") {
  return (arg & 0xFF) > 0xD0 && (arg >> 8 & 0xFF) < 0x30 && (arg >> 16 & 0xFF) < 0x30;
}

TEST_F(MediaHttpTest, PlaysFromAServer) {
  const std::string picture = MediaClips::Read(clips_.Make("blue.png", kPicture));
  HttpServer server(
      [&](const std::string&) { return HttpServer::Reply("200 OK", kPictureType, picture); });
  Play(server.Address("/blue.png"), "duration=1");
  ASSERT_TRUE(window_.WaitFor(kStatusPlaying));
  clock_.RunFor(1000 * kMs);
  EXPECT_THAT(centres_, ElementsAre(0xFF0000FFu));
  EXPECT_EQ(kStatusComplete, player_->GetStageWindowStatus());
}

TEST_F(MediaHttpTest, SaysWhatKeptTheContentFromComing) {
  const std::string picture = MediaClips::Read(clips_.Make("blue.png", kPicture));
  const struct {
    const char* status;
    const char* headers;
    const char* reason;
  } answers[] = {
      {"404 Not Found", "", "the server answers 404 Not Found"},
      {"403 Forbidden", "", "the server answers 403 Forbidden"},
      {"500 Internal Server Error", "", "the server answers 500 Internal Server Error"},
      {"401 Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n",
       "the server wants a user name and a password, as in http://USER:PASSWORD@HOST/..."},
      {"302 Found", "Location: /gone.png\r\n", "the server goes on redirecting"},
  };
  for (const auto& answer : answers) {
    HttpServer server(
        [&](const std::string&) { return HttpServer::Reply(answer.status, answer.headers, ""); });
    EXPECT_THAT(FailureOf(server.Address("/gone.png")),
                AllOf(HasSubstr("gone.png: "), HasSubstr(answer.reason)));
  }
  std::string nobody;
  {
    HttpServer mute([](const std::string&) { return ""; });
    EXPECT_THAT(FailureOf(mute.Address("/gone.png")),
                HasSubstr("does not answer, or ends the connection"));
    nobody = mute.Address("/gone.png");
  }
  EXPECT_THAT(FailureOf(nobody),
              AllOf(HasSubstr("the server cannot be reached: "), HasSubstr("Connection refused")));
  HttpServer halfway([&](const std::string&) {
    std::string reply = HttpServer::Reply("200 OK", kPictureType, picture);
    return reply.substr(0, reply.size() - picture.size() / 2);
  });
  EXPECT_THAT(FailureOf(halfway.Address("/cut.png")),
              HasSubstr("the server ended the connection before the end of the content"));
}

TEST_F(MediaHttpTest, RedirectionsAreFollowedWithTheAddressesUserAndPassword) {
  const std::string picture = MediaClips::Read(clips_.Make("blue.png", kPicture));
  HttpServer server([&](const std::string& head) {
    if (head.find("GET /old.png") == 0) {
      return HttpServer::Reply("302 Found", "Location: /new.png\r\n", "");
    }
    if (head.find("Authorization: Basic bWU6cHc=") == std::string::npos) {
      return HttpServer::Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n",
                               "");
    }
    return HttpServer::ReplyWithRange(head, kPictureType, picture);
  });
  const std::string place = "@127.0.0.1:" + std::to_string(server.Port()) + "/old.png";
  EXPECT_THAT(FailureOf("http://me:no" + place),
              HasSubstr("the server does not accept the address's user name and password"));
  Start("http://me:pw" + place);
  ASSERT_TRUE(window_.WaitFor(kStatusReadyToAnimate)) << window_.EndMessage();
  EXPECT_THAT(server.Heads().back(), HasSubstr("GET /new.png"));
}

TEST_F(MediaHttpTest, AConnectionThatEndsEarlyIsMadeAgainFromThere) {
  const std::string video = MediaClips::Read(clips_.Make("blue.mkv", kShortVideo));
  std::atomic<bool> cut{true};
  HttpServer server([&](const std::string& head) {
    const std::string reply = HttpServer::ReplyWithRange(head, "", video);
    return cut.exchange(false) ? reply.substr(0, reply.size() - video.size() / 2) : reply;
  });
  PlayToEnd(server.Address("/blue.mkv"));
  EXPECT_EQ(kStatusComplete, player_->GetStageWindowStatus());
  EXPECT_THAT(centres_, Each(IsBlue()));
}

TEST_F(MediaHttpTest, AServerThatCannotSendPartsIsAskedAgainForEachPass) {
  const std::string video = MediaClips::Read(clips_.Make("blue.mkv", kShortVideo));
  HttpServer server(
      [&](const std::string&) { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + video; });
  PlayToEnd(server.Address("/blue.mkv"), "loop=3");
  EXPECT_EQ(kStatusComplete, player_->GetStageWindowStatus());
  EXPECT_EQ(3u, server.Heads().size());
  EXPECT_THAT(centres_, Each(IsBlue()));
}

TEST_F(MediaHttpTest, LoadingWaitsForASlowServerAndCanBeStopped) {
  const std::string picture = MediaClips::Read(clips_.Make("blue.png", kPicture));
  std::promise<void> asked;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> requests{0};
  HttpServer server(
      [&](const std::string& head, HttpServer::Peer& peer) {
        if (++requests == 1) asked.set_value();
        released.wait();
        peer.Send(HttpServer::ReplyWithRange(head, kPictureType, picture));
      },
      {});
  Start(server.Address("/blue.png"));
  ASSERT_EQ(std::future_status::ready, asked.get_future().wait_for(kPatience));
  ASSERT_TRUE(player_->Terminate(kStatusComplete));
  EXPECT_TRUE(window_.WaitForEnd()) << "the server still says nothing";
  EXPECT_EQ(kStatusComplete, player_->GetStageWindowStatus());
  release.set_value();
  RecordingWindow window;
  parameters_.notifier = &window;
  PlayerInstance player(nullptr, engines_, clock_);
  ASSERT_TRUE(player.Configure(parameters_));
  ASSERT_TRUE(player.LoadMVX());
  EXPECT_TRUE(window.WaitFor(kStatusReadyToAnimate)) << window.EndMessage();
}

TEST_F(MediaHttpTest, PlayingPausesWhenTheNetworkStallsAndGoesOn) {
  // The framework keeps some megabytes in advance here and there: raw pictures, so that there is
  // more than that on either side of the stall.
  const std::string video = MediaClips::Read(clips_.Make(
      "raw.avi",
      "videotestsrc num-buffers=50 pattern=blue ! video/x-raw,format=I420,width=640,height=360,"
      "framerate=100/1 ! avimux ! filesink location=%"));
  constexpr size_t kFirstPart = 12 * 1024 * 1024;
  ASSERT_GT(video.size(), kFirstPart + 4 * 1024 * 1024);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  HttpServer server(
      [&](const std::string& head, HttpServer::Peer& peer) {
        const std::string reply = HttpServer::ReplyWithRange(head, "", video);
        if (!peer.Send(reply.substr(0, kFirstPart)) || reply.size() <= kFirstPart) return;
        released.wait();
        peer.Send(reply.substr(kFirstPart));
      },
      {});
  bool waited = false;
  bool wentOn = false;
  StageWindowStatus meanwhile = kStatusUnconfigured;
  {
    StandardOutput printed;
    Play(server.Address("/raw.avi"));
    // On a slow machine it can stall before the first picture is there already.
    window_.WaitFor(kStatusPlaying);
    waited = printed.WaitFor("Media: raw.avi: waits for the network");
    meanwhile = player_->GetStageWindowStatus();
    release.set_value();
    wentOn = printed.WaitFor("Media: raw.avi: goes on");
  }
  EXPECT_TRUE(waited);
  EXPECT_EQ(kStatusPlaying, meanwhile);
  EXPECT_TRUE(wentOn);
  ASSERT_TRUE(window_.WaitForEnd());
  EXPECT_EQ(kStatusComplete, player_->GetStageWindowStatus()) << window_.EndMessage();
}

TEST_F(MediaHttpTest, GoesThroughTheProxyWithUserAndPassword) {
  const std::string picture = MediaClips::Read(clips_.Make("blue.png", kPicture));
  HttpServer proxy([&](const std::string& head) {
    if (head.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=") == std::string::npos) {
      return HttpServer::Reply("407 Proxy Authentication Required",
                               "Proxy-Authenticate: Basic realm=\"test\"\r\n", "");
    }
    return HttpServer::Reply("200 OK", kPictureType, picture);
  });
  UseProxy(proxy);
  EXPECT_THAT(FailureOf("http://signs.invalid/blue.png"),
              HasSubstr("the proxy wants --proxyauthentication USER PASSWORD"));
  parameters_.proxyUser.Assign("user");
  parameters_.proxyPassword.Assign("wrong");
  EXPECT_THAT(FailureOf("http://signs.invalid/blue.png"),
              HasSubstr("the proxy may not accept --proxyauthentication"));
  parameters_.proxyPassword.Assign("secret");
  Start("http://signs.invalid/blue.png");
  ASSERT_TRUE(window_.WaitFor(kStatusReadyToAnimate)) << window_.EndMessage();
  ASSERT_FALSE(proxy.Heads().empty());
  EXPECT_THAT(proxy.Heads().back(), HasSubstr("GET http://signs.invalid/blue.png"));
}

TEST_F(MediaHttpTest, TakesTheProxyThatWasUpdatedLast) {
  const std::string picture = MediaClips::Read(clips_.Make("blue.png", kPicture));
  HttpServer proxy(Serving(picture));
  parameters_.notifier = &window_;
  parameters_.contentUrl.Assign("http://signs.invalid/blue.png");
  player_ = std::make_unique<PlayerInstance>(nullptr, engines_, clock_);
  ASSERT_TRUE(player_->Configure(parameters_));
  UpdateProxy(proxy, nullptr, nullptr);
  ASSERT_TRUE(player_->LoadMVX());
  ASSERT_TRUE(window_.WaitFor(kStatusReadyToAnimate)) << window_.EndMessage();
  EXPECT_FALSE(proxy.Heads().empty());
}

TEST_F(MediaHttpTest, AProxyThatIsUpdatedWhilePlayingServesTheNextPassAtTheSameSpeed) {
  // Eighty seconds of video a hundred times as fast; no pass at its own speed would end in time.
  const std::string video = MediaClips::Read(clips_.Make(
      "blue.mkv",
      "videotestsrc num-buffers=4 pattern=blue ! video/x-raw,width=64,height=48,framerate=1/20 "
      "! jpegenc ! matroskamux ! filesink location=%"));
  HttpServer before(Serving(video));
  HttpServer after([&](const std::string& head) {
    return head.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=") == std::string::npos
               ? HttpServer::Reply("407 Proxy Authentication Required",
                                   "Proxy-Authenticate: Basic realm=\"test\"\r\n", "")
               : HttpServer::ReplyWithRange(head, "", video);
  });
  UseProxy(before);
  Play("http://signs.invalid/blue.mkv", "loop=2&speed=100");
  ASSERT_TRUE(window_.WaitFor(kStatusPlaying));
  EXPECT_TRUE(after.Heads().empty());
  UpdateProxy(after, "user", "secret");
  ASSERT_TRUE(window_.WaitForEnd());
  EXPECT_EQ(kStatusComplete, player_->GetStageWindowStatus()) << window_.EndMessage();
  EXPECT_THAT(after.Heads().back(), HasSubstr("GET http://signs.invalid/blue.mkv"));
  EXPECT_THAT(centres_, Each(IsBlue()));
}

}  // namespace
}  // namespace plexion_host::player
