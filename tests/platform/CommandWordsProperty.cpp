// A command line that the suite writes from words (the post-command windows' display, a
// logged command) reads back as the same words: a value with blanks, quotes or backslashes
// stays one argument, whole.
#include <string>
#include <vector>

#include "platform/Process.h"
#include "support/Property.h"

namespace {

// Words of the characters the quoting rules act on, with a few ordinary ones between them.
rc::Gen<std::string> AWord(bool program) {
  const std::string chars = program ? std::string("ab/. \t\\") : std::string("ab/. \t\"\\");
  return rc::gen::container<std::string>(rc::gen::elementOf(chars));
}

std::vector<std::string> Texts(const std::vector<plat::CommandWord>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

}  // namespace

SUITE_PROPERTY(CommandWords, JoinedWordsSplitBackIntoTheSameWords, 500, ()) {
  // The program word takes no backslash escapes and cannot hold a quote, as on the system
  // whose rules these are; an empty one would not name a program.
  std::string program = *AWord(true);
  program.insert(0, "p");
  std::vector<std::string> words{program};
  const auto args = *rc::gen::container<std::vector<std::string>>(AWord(false));
  words.insert(words.end(), args.begin(), args.end());
  const std::string line = plat::JoinCommandWords(words);
  RC_ASSERT(Texts(plat::SplitCommandWords(line)) == words);
}
