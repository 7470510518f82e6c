// What a bundle for a bug report says of a command line, and its shape.
#include <gtest/gtest.h>

#include "host/launcher/commands/Diagnosis.h"
#include "host/launcher/commands/TarFile.h"

namespace plexion_host {
namespace {

using Words = std::vector<std::string>;

TEST(DiagnosisTest, PasswordsAreLeftOutOfOptions) {
  EXPECT_EQ(
      (Words{"plexion", "--proxy", "host:8080", "--proxyauthentication", "(left out)", "--fit",
             "cover", "http://me:***@host/film.mp4", "--proxyAuthentication=(left out)"}),
      WithoutSecrets({"plexion", "--proxy", "host:8080", "--proxyauthentication", "me:secret",
                      "--fit", "cover", "http://me:hidden@host/film.mp4",
                      "--proxyAuthentication=me:secret"}));
  EXPECT_EQ((Words{"--morvelvars", "title=Hello,loop=0,apiToken=(left out)"}),
            WithoutSecrets({"--morvelvars", "title=Hello,loop=0,apiToken=abc"}));
}

TEST(DiagnosisTest, AnArchiveIsBlocksOfHeadersAndBytes) {
  TarFile file(1);
  file.Add("a/b.txt", std::string(513, 'x'));
  const std::string bytes = file.Finish();
  ASSERT_EQ(512U * 5, bytes.size()) << "a header, two blocks of bytes, two that end it";
  EXPECT_EQ("00000001001", bytes.substr(124, 11)) << "513 in octal digits";
  EXPECT_EQ("ustar", bytes.substr(257, 5));
  EXPECT_EQ('x', bytes[512 + 512]);
  EXPECT_EQ('\0', bytes[512 + 513]);
}

}  // namespace
}  // namespace plexion_host
