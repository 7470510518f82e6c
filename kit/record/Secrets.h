// What must not get into a recording: finds passwords in texts and writes stars
// in their place.

#ifndef KIT_RECORD_SECRETS_H_
#define KIT_RECORD_SECRETS_H_

#include <string>
#include <string_view>
#include <vector>

namespace plexion_record {

/// Finds secrets in texts:
///
///   - the password of an address, "scheme://user:password@host";
///   - the value of "name=value" whose name speaks of a secret (password,
///   token, key, auth, ...), in
///     variables for content, in addresses and in command lines;
///   - what an option brings that carries one (--proxyauthentication USER
///   PASSWORD);
///   - and whatever was found once, wherever it appears again.
///
/// Each character becomes a star of the same number of bytes, so that a text
/// keeps its length: what the module allocates for it is the same when the
/// recording is replayed. The length of a password can so be read from a
/// recording, the password cannot.
///
/// Thread   one at a time.
class Secrets {
 public:
  /// Shorter ones are hidden where they are recognised, and not elsewhere: they
  /// would be found in half of all words.
  static constexpr size_t kShortestRemembered = 4;

  /// From now on `secret` is hidden everywhere. Also as it stands in an
  /// address, percent-encoded.
  void Remember(std::string_view secret);
  /// The text without its secrets; the same text when it has none.
  std::string Hide(std::string_view text);
  /// A text that is a secret as a whole.
  std::string HideAll(std::string_view secret);
  /// The words of a command line; a secret may be a word of its own behind an
  /// option.
  std::vector<std::string> HideWords(int count, const char* const* words);
  /// Secrets of the process's environment: values of names that speak of one,
  /// passwords in addresses.
  void LearnEnvironment(const char* const* variables);

 private:
  void HideAddresses(std::string& text);
  void HideValues(std::string& text);
  void HideKnown(std::string& text);

  std::vector<std::string> known_;  // the longest first
};

}  // namespace plexion_record

#endif  // KIT_RECORD_SECRETS_H_
