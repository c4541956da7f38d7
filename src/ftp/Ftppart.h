#pragma once
// The uploads under way, kept on disk beside the settings. A copy records each STOR the
// server has taken on, before any data goes, and drops the record once the upload has
// ended and its partial file (if it left one) was dealt with. A record whose copy is gone
// (killed, or the machine stopped) names a file that may stand on the server under its
// final name with only part of the data: the next job on that server and user takes the
// record over and deals with the file as a failed upload's, or names it.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct FtpPartialRec {
  std::string host, user, dir, name;  // dir: the server's directory, from the root
  int port = 21;
  std::int64_t sizeBefore = -2;  // what the server held under the name (C_FtpClient's kinds)
  std::int64_t whole = -1;       // the whole file's size on the server, -1 when not known
  bool ascii = false;
  std::string entry;  // the record's file
};

class C_FtpPartials {
 public:
  explicit C_FtpPartials(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Writes the record (synced) and returns its file; empty when it could not be written.
  // Safe from any thread.
  std::string Add(const FtpPartialRec& r);
  void Remove(const std::string& entry);
  // The record stays on disk but nothing of this copy holds it any more: a later job on
  // that server takes it over.
  void Release(const std::string& entry);
  // The records nothing holds for this server, port and user (those of copies that are
  // gone, and those this copy released), made this copy's and held (another copy that
  // looks at the same time gets none of them twice).
  std::vector<FtpPartialRec> ClaimOrphans(const std::string& host, int port, const std::string& user);

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  static const std::string& Me();
  std::string NewName();
  std::filesystem::path dir_;
  std::mutex m_;
  std::set<std::string> held_;  // the records of this copy in use
  int next_ = 0;
};
