// What is hidden in texts, and what is left alone.

#include <gtest/gtest.h>

#include "kit/record/Secrets.h"

namespace plexion_record {
namespace {

TEST(Secrets, HidesPasswordsOfAddressesAndLeavesTheRest) {
  const struct {
    const char* text;
    const char* hidden;
  } kTexts[] = {
      {"http://joe:abc123@host/a?x=1", "http://joe:******@host/a?x=1"},
      {"http://joe@host/a:b@c", "http://joe@host/a:b@c"},
      {"rtsp://a:b@c@host", "rtsp://a:***@host"},  // '@' in a password, against the rules
      {"see \"https://u:pw@h\" and ftp://u2:pw2@h2", "see \"https://u:**@h\" and ftp://u2:***@h2"},
      {"http://host:8080/a@b", "http://host:8080/a@b"},
      {"http://:pw@host", "http://:**@host"},
      {"://", "://"},
      {"a=1&password=&b=2", "a=1&password=&b=2"},
      {"user=joe&passwd=pw&loop=1", "user=joe&passwd=**&loop=1"},
      {"?api_key=k1;X-Auth=k2 keyboard=us author=me",
       "?api_key=**;X-Auth=** keyboard=us author=me"},
      {"vncPassword=p\xC3\xA4ss", "vncPassword=*\xC3\x97**"},  // as many bytes, as many characters
  };
  for (const auto& each : kTexts) {
    Secrets secrets;
    const std::string hidden = secrets.Hide(each.text);
    EXPECT_EQ(hidden, each.hidden);
    // A replay hides what was hidden once more.
    EXPECT_EQ(Secrets().Hide(hidden), hidden);
  }
}

TEST(Secrets, HidesWhatItHasSeenOnceWhereverItAppears) {
  Secrets secrets;
  secrets.Hide("http://joe:a%40bcd@host");
  EXPECT_EQ(secrets.Hide("cannot open with a@bcd, nor a%40bcd"),
            "cannot open with *****, nor *******");
  // Too short to be told from a word.
  secrets.Hide("http://joe:abc@host");
  EXPECT_EQ(secrets.Hide("abc"), "abc");
  secrets.HideAll("whole secret");
  EXPECT_EQ(secrets.Hide("<whole secret>"), "<************>");
}

TEST(Secrets, KnowsTheWordsOfACommandLine) {
  const char* const words[] = {
      "plexion", "--proxyauthentication", "user",       "first",  "--token", "second", "--key-mode",
      "direct",  "--api-key=third",       "--password", "--loop", nullptr};
  Secrets secrets;
  const std::vector<std::string> hidden = secrets.HideWords(12, words);
  EXPECT_EQ(hidden, (std::vector<std::string>{"plexion", "--proxyauthentication", "user", "*****",
                                              "--token", "******", "--key-mode", "direct",
                                              "--api-key=*****", "--password", "--loop", ""}));
}

TEST(Secrets, LearnsTheEnvironment) {
  const char* const variables[] = {"HOME=/home/joe", "http_proxy=http://u:envpw1@h:1",
                                   "MY_SECRET=envpw2", "TOKEN_FILE=/etc/token", nullptr};
  Secrets secrets;
  secrets.LearnEnvironment(variables);
  EXPECT_EQ(secrets.Hide("envpw1 envpw2 /etc/token /home/joe"),
            "****** ****** /etc/token /home/joe");
}

}  // namespace
}  // namespace plexion_record
